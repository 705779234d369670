/*
 * Saves a topology as a keyed archive in a file named after the interface and the network hash,
 * and loads it back. TopoArchive_CopyFilePath() builds the path that the write and read functions
 * take. Writing checks the tree, encodes it and replaces the file atomically; reading decodes the
 * bytes, checks the version and puts the result through the same tree check before handing it out.
 * No state is kept here between calls, but encoding stamps the network hash into the caller's live
 * nodes.
 */
#include "topology/engine/topo_archive.h"

#include "core/log/log.h"
#include "core/values/atomic_file_write.h"
#include "host/folders/app_folders.h"
#include "host/runtime/clock.h"
#include "host/values/keyed_archive.h"
#include "topology/nodes/topo_node_archive.h"
#include "topology/nodes/topo_tree.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

WB_LOG_CATEGORY_DEFINE(topo_archive, "topo_archive", kLogLevelNotice, 0);

namespace {

constexpr char kSubfolder[] = "Vanto/Wavebox";
constexpr char kSavedTopos[] = "SavedTopos";
constexpr size_t kMaxInterfaceNameBytes = 15;
// One first try and 100 repeats, each after a pause of 10 microseconds, so a move that keeps
// failing gives up after about a millisecond of requested sleep.
constexpr int kMoveAttempts = 101;

// The classes "currentTopoInfo" may hold.
const wb::ArchiveClasses kTopoInfoClasses = {wb::kArchiveClass_Array, wb::kArchiveClass_Dictionary, kTopoNodeClass,
                                             wb::kArchiveClass_String, wb::kArchiveClass_Date};

// Null nodes are left out. The others are stored as objects, because a station also hangs in the
// internet node's tree and the check after loading compares pointers: map and tree must give back
// the same object.
wb::ArchiveItem StationsItem(const TopoStationsByMAC& stations) {
  std::vector<wb::ArchiveEntry> entries;
  for (const auto& [mac, node] : stations) {
    if (node) entries.push_back({mac, wb::ArchiveItem::FromObject(node)});
  }
  return wb::ArchiveItem::FromEntries(std::move(entries));
}

// A missing item gives an empty map, and an entry of another class is skipped. If a base station
// skipped this way is still in the tree, the tree check in TopoArchive_Decode() refuses the
// archive.
TopoStationsByMAC StationsOf(const wb::ArchiveItem* item) {
  TopoStationsByMAC stations;
  if (!item) return stations;
  for (const auto& [mac, entry] : item->entries) {
    if (auto node = entry.objectAs<TopoWaveboxDeviceNode>()) stations[mac] = node;
  }
  return stations;
}

// The text under `key` of a dictionary item, whether it came back as
// entries or as one property-list dictionary.
std::string TextIn(const wb::ArchiveItem* item, const char* key) {
  const wb::Value* value = nullptr;
  if (item && item->kind == wb::ArchiveItem::Kind::Dictionary) {
    const wb::ArchiveItem* entry = item->find(key);
    value = entry ? entry->value.get() : nullptr;
  } else if (item && item->value && item->value->asDictionary()) {
    value = item->value->asDictionary()->get(key);
  }
  // Whatever is missing on the way ends as an empty string, so callers cannot tell an absent text
  // from an empty one. That suits the display name, which is not written when empty.
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? text->str() : std::string();
}

// The name becomes part of a file name. A slash would lead into another folder, and a zero byte
// would end the path early once it is used as a C string. The placeholder passes before the other
// rules are looked at.
bool InterfaceNameIsSafe(const std::string& name) {
  if (name == kTopoPlaceholderInterface) return true;
  return !name.empty() && name.size() <= kMaxInterfaceNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// mkpath() also makes missing parent folders and reports success if the folder is already there.
bool MakeFolder(const std::string& path) { return QDir().mkpath(QString::fromStdString(path)); }

}  // namespace

bool TopoArchive_CopyBasePath(std::string* outPath) {
  std::string support;
  // An empty path is refused even when the call succeeds, since the folder would otherwise end up
  // directly under the root.
  if (wb::AppFolders_CopyPath(wb::AppFolder::ApplicationSupport, &support) != kMXPStatus_NoError || support.empty()) {
    WB_LOG(topo_archive, kLogLevelError, "### no application support folder for saved topologies\n");
    return false;
  }
  *outPath = support + "/" + kSubfolder;
  return true;
}

// An empty result means the name was refused. The hash is padded to eight digits, so interface
// "en0" with hash 0x1A2B gives "Topo-nIfc=en0,nHsh=00001A2B.plist"; the buffer of nine holds the
// digits and the closing zero.
std::string TopoArchive_FileName(const std::string& interfaceName, uint32_t networkHash) {
  if (!InterfaceNameIsSafe(interfaceName)) {
    WB_LOG(topo_archive, kLogLevelError, "### interface name unfit for a file name, topology not saved\n");
    return {};
  }
  char hash[9];
  std::snprintf(hash, sizeof(hash), "%08" PRIX32, networkHash);
  return "Topo-nIfc=" + interfaceName + ",nHsh=" + hash + ".plist";
}

bool TopoArchive_CopyFilePath(const std::string& interfaceName, uint32_t networkHash, std::string* outPath) {
  const std::string name = TopoArchive_FileName(interfaceName, networkHash);
  std::string base;
  // The name is judged first, so an unfit one leaves no folder behind.
  if (name.empty() || !TopoArchive_CopyBasePath(&base)) return false;
  const std::string folder = base + "/" + kSavedTopos;
  if (!MakeFolder(folder)) {
    WB_LOG(topo_archive, kLogLevelError, "### cannot make the saved topologies folder '%s'\n", folder.c_str());
    return false;
  }
  *outPath = folder + "/" + name;
  WB_LOG(topo_archive, kLogLevelTrace, "current topo archive path = '%s'\n", outPath->c_str());
  return true;
}

// The copied map serves as a checklist: each station met on the walk strikes out its own entry. A
// station met again finds no entry, and neither does one the map lacks or holds as a different
// object. With A and B in the map, the walk A, B, A fails at its third step. Entries left at the
// end are stations the tree does not reach. Without a map or an internet node there is nothing to
// compare, and the topology counts as valid.
bool TopoArchive_IsTopoInfoValid(const TopoInfo& info) {
  if (!info.baseStationNodes || !info.internetNode) return true;
  TopoStationsByMAC remaining = *info.baseStationNodes;
  bool valid = true;
  enumerateTopoFromNodeWithOptionsUsingBlock(info.internetNode, kTopoEnumerate_ParentsFirst,
                                             [&](const TopoNodePtr& node, bool* stop) {
    auto station = std::dynamic_pointer_cast<TopoWaveboxDeviceNode>(node);
    if (!station) return;
    auto found = remaining.find(station->deviceIdentifier());
    if (found != remaining.end() && found->second == station) {
      remaining.erase(found);
      return;
    }
    WB_LOG(topo_archive, kLogLevelWarning, "visted node %s twice, likely a circular tree\n",
           station->deviceIdentifier().c_str());
    valid = false;
    *stop = true;
  });
  if (valid && !remaining.empty()) {
    WB_LOG(topo_archive, kLogLevelWarning, "didn't find some nodes when enumerating the tree: %zu\n", remaining.size());
    valid = false;
  }
  return valid;
}

MXPStatus TopoArchive_Encode(const TopoInfo& info, uint32_t networkHash, const std::string& networkIdentifier,
                             double nowSince2001, std::vector<uint8_t>* out) {
  wb::KeyedArchiver archiver;
  // Set before any node is encoded. The nodes are changed although `info` is const, and the stamp
  // stays even if writing the file fails later.
  archiver.setWillEncodeObject([networkHash](const wb::KeyedCodable& object) {
    // The stamp is the one field a save writes into the live nodes.
    if (auto* node = dynamic_cast<const TopoNode*>(&object)) const_cast<TopoNode*>(node)->setLastArchiveFileHash(networkHash);
  });
  archiver.encodeInt64("archiveVersion", kTopoArchiveVersion);
  // This is the time of encoding; the entry of the same name inside "currentTopoInfo" is the
  // topology's own creation time, and that one is read back.
  archiver.encodeValue("createTime", wb::Date::create(nowSince2001).get());
  std::vector<wb::ArchiveEntry> topo;
  topo.push_back({"createTime", wb::ArchiveItem::FromValue(wb::Date::create(info.createTime))});
  std::vector<wb::ArchiveEntry> interfaceInfo;
  interfaceInfo.push_back({"interfaceName", wb::ArchiveItem::FromValue(wb::String::create(info.interfaceName))});
  if (!info.displayName.empty()) {
    interfaceInfo.push_back({"displayName", wb::ArchiveItem::FromValue(wb::String::create(info.displayName))});
  }
  topo.push_back({"interfaceInfo", wb::ArchiveItem::FromEntries(std::move(interfaceInfo))});
  // An unset map leaves its key out and so comes back unset, not empty. The difference matters to
  // the tree check, which passes an unset map but compares an empty one with the tree.
  if (info.baseStationNodes) topo.push_back({"baseStationNodes", StationsItem(*info.baseStationNodes)});
  topo.push_back({"primaryBaseStationNodes", StationsItem(info.primaryBaseStationNodes)});
  topo.push_back({"gatewayDeviceNodes", StationsItem(info.gatewayDeviceNodes)});
  if (info.internetNode) topo.push_back({"internetNode", wb::ArchiveItem::FromObject(info.internetNode)});
  archiver.encodeItem("currentTopoInfo", wb::ArchiveItem::FromEntries(std::move(topo)));
  if (!networkIdentifier.empty()) archiver.encodeValue("networkIdentifier", wb::String::create(networkIdentifier).get());
  return archiver.finish(out);
}

MXPStatus TopoArchive_Decode(std::span<const uint8_t> bytes, TopoInfo* out) {
  std::unique_ptr<wb::KeyedUnarchiver> coder;
  MXPStatus status = wb::KeyedUnarchiver::Create(bytes, &TopoNode_ArchiveRegistry(), &coder);
  if (status != kMXPStatus_NoError) return status;
  WB_LOG(topo_archive, kLogLevelVerbose, "ready to unarchive\n");
  // A missing version reads as -1 and is turned away like a foreign one. Decoding is still
  // finished on that path, but its status is dropped in favour of Unsupported.
  if (coder->decodeInt64("archiveVersion", -1) != kTopoArchiveVersion) {
    TopoNode_FinishDecoding(*coder);
    WB_LOG(topo_archive, kLogLevelWarning, "### topo archive of another version, not loading\n");
    return kMXPStatus_Unsupported;
  }
  const wb::ArchiveItem topo = coder->decodeItem("currentTopoInfo", kTopoInfoClasses);
  // The status has to be looked at before the decoded item is used, since a failure found here
  // rejects the whole archive.
  status = TopoNode_FinishDecoding(*coder);
  if (status != kMXPStatus_NoError) return status;
  if (topo.kind != wb::ArchiveItem::Kind::Dictionary) {
    WB_LOG(topo_archive, kLogLevelWarning, "### topo archive without a topology, not loading\n");
    return kMXPStatus_Malformed;
  }
  // Filled locally and moved out at the very end, so a failed load leaves the caller's `*out` as
  // it was.
  TopoInfo info;
  if (const wb::ArchiveItem* created = topo.find("createTime"); created && created->value && created->value->asDate()) {
    info.createTime = created->value->asDate()->secondsSince2001();
  }
  if (const wb::ArchiveItem* interfaceInfo = topo.find("interfaceInfo")) {
    info.interfaceName = TextIn(interfaceInfo, "interfaceName");
    info.displayName = TextIn(interfaceInfo, "displayName");
  }
  if (const wb::ArchiveItem* stations = topo.find("baseStationNodes")) info.baseStationNodes = StationsOf(stations);
  info.primaryBaseStationNodes = StationsOf(topo.find("primaryBaseStationNodes"));
  info.gatewayDeviceNodes = StationsOf(topo.find("gatewayDeviceNodes"));
  if (const wb::ArchiveItem* internet = topo.find("internetNode")) info.internetNode = internet->objectAs<TopoInternetNode>();
  if (!TopoArchive_IsTopoInfoValid(info)) {
    WB_LOG(topo_archive, kLogLevelWarning, "### TOPO ARCHIVE IS MALFORMED - NOT LOADING\n");
    return kMXPStatus_Malformed;
  }
  WB_LOG(topo_archive, kLogLevelVerbose, "topo archive is good, using\n");
  *out = std::move(info);
  return kMXPStatus_NoError;
}

MXPStatus TopoArchive_Write(const std::string& path, const TopoInfo& info, uint32_t networkHash,
                            const std::string& networkIdentifier, double nowSince2001) {
  // Only remembered at this point, because an invalid tree is still encoded and written, under
  // another name.
  const bool valid = TopoArchive_IsTopoInfoValid(info);
  std::vector<uint8_t> bytes;
  MXPStatus status = TopoArchive_Encode(info, networkHash, networkIdentifier, nowSince2001, &bytes);
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_archive, kLogLevelError, "### encoding the topology failed: %#m\n", status);
    return status;
  }
  // A load would refuse an invalid tree, so it must not replace the last
  // good file; it goes beside it for whoever looks into the fault.
  const std::string target = valid ? path : path + ".malformed";
  status = AtomicFile_Write(target.c_str(), bytes);
  // An invalid tree is reported as Malformed even if its file was written well; the write status
  // then appears just in the log.
  if (!valid) {
    WB_LOG(topo_archive, kLogLevelError, "### _currentTopoInfo IS MALFORMED, written to '%s' (%#m)\n", target.c_str(),
           status);
    return kMXPStatus_Malformed;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_archive, kLogLevelError, "### writing the topology to '%s' failed: %#m\n", path.c_str(), status);
    return status;
  }
  WB_LOG(topo_archive, kLogLevelVerbose, "archive written ok\n");
  return kMXPStatus_NoError;
}

MXPStatus TopoArchive_Read(const std::string& path, TopoInfo* out) {
  QFile file(QString::fromStdString(path));
  // Any failure to open the file comes back as NotFound, not just a missing file.
  if (!file.open(QIODevice::ReadOnly)) {
    WB_LOG(topo_archive, kLogLevelInfo, "topo archive file not found\n");
    return kMXPStatus_NotFound;
  }
  // The span passed on below does not own its bytes, so this array has to live until decoding
  // returns.
  const QByteArray bytes = file.readAll();
  return TopoArchive_Decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                     static_cast<size_t>(bytes.size())),
                            out);
}

// Renames the whole folder to a name beside it that ends in the current time, for example
// "-12.500000" for 12.5 seconds. An empty `rename` means the standard function.
MXPStatus TopoArchive_MoveSavedTopos(const std::string& basePath, const TopoArchive_RenameFunction& rename) {
  const std::string from = basePath + "/" + kSavedTopos;
  if (!QDir(QString::fromStdString(from)).exists()) return kMXPStatus_NotFound;
  int error = 0;
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    // The suffix has six decimals, that is microseconds, so the pause gives the next try a
    // different name.
    if (attempt > 0) Clock_SleepFor(std::chrono::microseconds(10));
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "-%f", Clock_WallSecondsSinceUnix());
    const std::string to = from + suffix;
    const int result = rename ? rename(from.c_str(), to.c_str()) : std::rename(from.c_str(), to.c_str());
    if (result == 0) return kMXPStatus_NoError;
    // A passed-in function may fail without setting errno; EIO then keeps the returned error from
    // being 0. After the last try, the latest error is the one returned.
    error = errno ? errno : EIO;
  }
  WB_LOG(topo_archive, kLogLevelError, "### moving the saved topologies aside failed: %#m\n", error);
  return error;
}
