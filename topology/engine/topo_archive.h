#pragma once
// The saved topology of each interface and network: the file's place and
// name, its keyed-archive form, the check that a topology is a tree holding
// each registered base station once, and moving every saved topology aside.
// The engine calls these on its queue only, so a save never overlaps a load.
#include "host/status.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The interface of a topology whose interface is not chosen yet.
inline constexpr char kTopoPlaceholderInterface[] = "INITIAL-DEFAULT-NETWORK-PLACEHOLDER";
// The version written and the only one read.
inline constexpr int64_t kTopoArchiveVersion = 9;

using TopoStationsByMAC = std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>>;

// The current topology: its interface and the nodes by base-station MAC
// address. A topology read without "baseStationNodes" has none (which is
// not an empty table).
struct TopoInfo {
  double createTime = 0;  // seconds since 2001
  std::string interfaceName;
  std::string displayName;
  std::optional<TopoStationsByMAC> baseStationNodes;
  TopoStationsByMAC primaryBaseStationNodes;
  TopoStationsByMAC gatewayDeviceNodes;
  std::shared_ptr<TopoInternetNode> internetNode;
};

// "<application support>/Vanto/Wavebox"; false when there is none.
bool TopoArchive_CopyBasePath(std::string* outPath);
// "Topo-nIfc=<interface>,nHsh=<8 upper-case hex digits>.plist", or empty
// (one log line) for an interface name that could leave the folder: one
// with "/", "." or "..", or over 15 bytes. The placeholder is allowed.
std::string TopoArchive_FileName(const std::string& interfaceName, uint32_t networkHash);
// The file's full path in "SavedTopos", whose folders are made first;
// false (no path) when the name is refused or a folder cannot be made.
bool TopoArchive_CopyFilePath(const std::string& interfaceName, uint32_t networkHash, std::string* outPath);

// A tree from "internetNode" that reaches every entry of "baseStationNodes"
// once, by its own MAC. Without either key a topology is valid.
bool TopoArchive_IsTopoInfoValid(const TopoInfo& info);

// The archive's bytes: the version, the time of writing, the topology with
// every node stamped with `networkHash`, and the network's signature when
// known.
MXPStatus TopoArchive_Encode(const TopoInfo& info, uint32_t networkHash, const std::string& networkIdentifier,
                             double nowSince2001, std::vector<uint8_t>* out);
// The topology of an archive; kMXPStatus_Unsupported for another version,
// kMXPStatus_Malformed for a damaged archive, one whose topology is no tree
// or is invalid (one log line each).
MXPStatus TopoArchive_Decode(std::span<const uint8_t> bytes, TopoInfo* out);

// Saves the topology to `path` in one step (a failed write keeps the
// previous file). An invalid topology never replaces the saved file: it is
// written beside it as "<path>.malformed" for diagnosis, and the answer is
// kMXPStatus_Malformed.
MXPStatus TopoArchive_Write(const std::string& path, const TopoInfo& info, uint32_t networkHash,
                            const std::string& networkIdentifier, double nowSince2001);
// Reads the topology of `path`: kMXPStatus_NotFound when there is no file.
MXPStatus TopoArchive_Read(const std::string& path, TopoInfo* out);

// Renames "<basePath>/SavedTopos" to "SavedTopos-<seconds since 1970, six
// decimals>", trying at most 101 times 10 microseconds apart with a fresh
// time. `rename` (::rename by default) is for tests. kMXPStatus_NotFound
// when there is nothing to move.
using TopoArchive_RenameFunction = std::function<int(const char* from, const char* to)>;
MXPStatus TopoArchive_MoveSavedTopos(const std::string& basePath, const TopoArchive_RenameFunction& rename = {});
