/*
 * Saves a device's change record as an XML property list in a private folder, and lists the saved
 * files by MAC address. Writing takes the name and address from the device, builds the file name
 * from them, and touches the disk only once the content is ready. Listing works from the file
 * names alone, keeps the newest file for each address, and opens a file only when values from it
 * are asked for. The file name is the link between the two halves, so its builder and its parser
 * must change together. Values also need a reducer, registered beforehand, to turn a file's
 * content into the values listed.
 */
#include "core/platform/config_change_logs.h"

#include "core/log/log.h"
#include "core/platform/config_change_logs_internal.h"
#include "core/text/hex_text.h"
#include "core/text/name_text.h"
#include "core/values/atomic_file_write.h"
#include "core/values/property_list_file.h"
#include "host/folders/app_folders.h"
#include "host/values/xml_plist.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <map>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

using wb::Dictionary;
using wb::Ref;

WB_LOG_CATEGORY_DEFINE(config_change_logs, "config_change_logs", kLogLevelOff, 0);

static constexpr char kFolderName[] = "Configuration";
static constexpr char kAddressOpen[] = " (";
static constexpr char kAddressClose[] = ").xml";
static constexpr size_t kMACDigits = 12;
// A file name's limit, less room for the suffix the atomic writer gives its
// temporary file beside it (".tmp-<pid>-<n>").
static constexpr size_t kMaxFileNameBytes = 255 - 32;
static constexpr mode_t kFolderMode = 0700;
static constexpr int kFileMode = 0600;

static std::atomic<ConfigChangeLogReducer> gReducer{nullptr};

void ConfigChangeLogs_SetCurrentValuesReducer(ConfigChangeLogReducer reducer) {
  // Pairs with the acquire load in _AddValues: whatever was set up before registering is visible
  // to the thread that calls the reducer.
  gReducer.store(reducer, std::memory_order_release);
}

// Creates nothing, so listing leaves the disk as it was. An empty path means that there is no
// support folder, and the listing is then empty.
std::string ConfigChangeLogs::folderPath() {
  const std::string support = wb::AppFolders_PathWithoutCreating(wb::AppFolder::ApplicationSupport);
  return support.empty() ? std::string() : support + "/" + kFolderName;
}

// The device's name as the start of a file name: a "/" or a NUL would make
// it a path and a leading "." a hidden file, so each becomes "_".
static std::string _FileNamePart(std::string_view text) {
  std::string part(text);
  // Replaced byte for byte, so the length stays the same: "a/b" becomes "a_b".
  std::replace_if(part.begin(), part.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
  if (!part.empty() && part[0] == '.') part[0] = '_';
  return part;
}

// "AC/1" with "00:1a:2B:3c:4d:5e" gives "AC_1 (001a2B3c4d5e).xml". Separators are dropped and the
// digits keep their case, which the parser evens out. The result is empty only when the address
// does not hold 12 hex digits.
std::string ConfigChangeLogs_FileName(std::string_view name, std::string_view macAddress) {
  std::string digits;
  for (char c : macAddress) {
    if (HexDigit_Value(c) >= 0) digits += c;
  }
  // The listing knows a device by 12 digits: another count would make a
  // file it never lists.
  if (digits.size() != kMACDigits) return std::string();
  const std::string tail = kAddressOpen + digits + kAddressClose;
  std::string part = _FileNamePart(name);
  // The tail takes 2 + 12 + 5 = 19 bytes of the 223, which leaves 204 for the name. Only the name
  // is cut, because the parser needs the address and extension whole.
  const size_t room = kMaxFileNameBytes - tail.size();
  if (part.size() > room) part.resize(UTF8_TruncatedLength(part.data(), part.size(), room));
  return part + tail;
}

// Reads one text property by its four-character code. On success the text is not empty; on failure
// outText is left alone and the reason is already logged.
static MXPStatus _CopyText(const ConfigChangeLogDevice& device, const char* code, std::string* outText) {
  wb::ValuePtr value;
  MXPStatus status = device.copyPropertyByCode(FourCharCode_FromText(code, 4), &value);
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: cannot read %s: %d\n", code, status);
    return status;
  }
  // A successful read can still bring no value, another kind or empty text; each gets its own
  // status.
  if (!value) status = kMXPStatus_NoMemory;
  else if (!value->isString()) status = kMXPStatus_WrongKind;
  else if (value->asString()->empty()) status = kMXPStatus_EmptyOrForbidden;
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: unusable %s: %d\n", code, status);
    return status;
  }
  *outText = value->asString()->str();
  return kMXPStatus_NoError;
}

// The application-support folder and its "Configuration" folder, each made
// when missing. The logs hold a device's settings, so their folder is
// private to the user however it was made.
static MXPStatus _MakeFolder(std::string* outPath) {
  std::string support;
  MXPStatus status = wb::AppFolders_CopyPath(wb::AppFolder::ApplicationSupport, &support);
  if (status != kMXPStatus_NoError) return status;
  *outPath = support + "/" + kFolderName;
  // Trying mkdir first, instead of testing for the folder, leaves no gap in which another process
  // could create it between test and call.
  if (mkdir(outPath->c_str(), kFolderMode) == 0) return kMXPStatus_NoError;
  if (errno != EEXIST) return errno;
  struct stat info;
  if (stat(outPath->c_str(), &info) != 0) return errno;
  // mkdir also reports EEXIST for a plain file of that name, which cannot hold the logs.
  if (!S_ISDIR(info.st_mode)) return kMXPStatus_WrongKind;
  // The mask takes in the set-id and sticky bits, so 0755 and 02700 both count as different and
  // are set to 0700. A folder that already matches needs no chmod.
  if ((info.st_mode & 07777) != kFolderMode && chmod(outPath->c_str(), kFolderMode) != 0) return errno;
  return kMXPStatus_NoError;
}

// The device is read and the log turned into bytes before the folder is made, so a failure in
// those steps leaves the disk unchanged. The same name and address give the same path, so a later
// log replaces the earlier one; a renamed device gets a second file, and the listing picks the
// newer.
MXPStatus ConfigChangeLogs::writeConfigChangeLog(const ConfigChangeLogDevice* device) {
  if (!device) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: no device\n");
    return kMXPStatus_BadArgument;
  }
  std::string name, macAddress;
  MXPStatus status = _CopyText(*device, "syNm", &name);
  if (status == kMXPStatus_NoError) status = _CopyText(*device, "raMA", &macAddress);
  if (status != kMXPStatus_NoError) return status;
  const std::string fileName = ConfigChangeLogs_FileName(name, macAddress);
  if (fileName.empty()) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: the MAC address does not give 12 hex digits\n");
    return kMXPStatus_UnusableValue;
  }

  Ref<Dictionary> log = Dictionary::create();
  status = device->appendConfigChangeLog(log.get());
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: change record: %d\n", status);
    return status;
  }
  std::vector<uint8_t> bytes;
  if (wb::PropertyList_WriteXML(*log, &bytes) != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: not writable as a property list\n");
    return kMXPStatus_NoMemory;
  }
  std::string folder;
  if ((status = _MakeFolder(&folder)) != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log: folder: %d\n", status);
    return status;
  }
  const std::string path = folder + "/" + fileName;
  status = AtomicFile_Write(path.c_str(), bytes, kFileMode);
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_change_logs, kLogLevelError, "### write change log \"%s\": %d\n", path.c_str(), status);
  } else {
    WB_LOG(config_change_logs, kLogLevelInfo, "wrote change log \"%s\" (%zu bytes)\n", path.c_str(), bytes.size());
  }
  return status;
}

// Gives only device, path and address for each entry, so it needs no reducer and opens no log.
Ref<Dictionary> ConfigChangeLogs::configChangeLogFiles() {
  return configChangeLogFilesIncludingAllKeysOrSpecificKeys(false, nullptr);
}

// "<device> (<12 hex digits>).xml"; the device name may itself hold " (".
bool ConfigChangeLogs_ParseFileName(std::string_view fileName, ConfigChangeLogFileName* out) {
  const size_t closeLength = sizeof(kAddressClose) - 1;
  const size_t openLength = sizeof(kAddressOpen) - 1;
  // The length test must come first: the sizes are unsigned, and a shorter name would make the
  // subtraction below wrap around.
  if (fileName.size() < openLength + kMACDigits + closeLength ||
      fileName.substr(fileName.size() - closeLength) != kAddressClose)
    return false;
  // Searching from the end keeps a name such as "Base (2)" whole. In "Base (2) (001A2B3C4D5E).xml"
  // the last " (" is at 8, and 8 + 2 + 12 + 5 is the full length of 27, so exactly 12 characters
  // stand between the parentheses.
  const size_t open = fileName.rfind(kAddressOpen);
  if (open == std::string_view::npos || open + openLength + kMACDigits + closeLength != fileName.size()) return false;
  const std::string_view digits = fileName.substr(open + openLength, kMACDigits);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return HexDigit_Value(c) >= 0; })) return false;
  // Written only after every check has passed, so a refused name leaves out unchanged.
  out->device = std::string(fileName.substr(0, open));
  out->macAddress.clear();
  for (size_t i = 0; i < kMACDigits; ++i) {
    // A colon goes before digits 2, 4, 6, 8 and 10: "001a2b3c4d5e" becomes "00:1A:2B:3C:4D:5E".
    // With upper case, files that differ only in digit case share one key in the listing.
    if (i > 0 && i % 2 == 0) out->macAddress += ':';
    out->macAddress += static_cast<char>(std::toupper(static_cast<unsigned char>(digits[i])));
  }
  return true;
}

static std::vector<std::string> _FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir) {
    // A missing folder is the normal state before the first log is written, so it is not logged as
    // an error.
    if (errno != ENOENT) WB_LOG(config_change_logs, kLogLevelError, "### list change logs: folder: %d\n", errno);
    return names;
  }
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());  // the same listing order on every run
  return names;
}

// Adds a file's reduced values to its entry. A failure adds nothing, and the caller still lists
// the file with its basic fields.
static void _AddValues(const std::string& path, bool includeAllKeys, const wb::Array* keys, Dictionary* entry) {
  // Loaded once, so the pointer tested is the one called even if another is registered meanwhile.
  ConfigChangeLogReducer reducer = gReducer.load(std::memory_order_acquire);
  if (!reducer) {
    WB_LOG(config_change_logs, kLogLevelError, "### list change logs: no reducer registered\n");
    return;
  }
  wb::ValuePtr content;
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &content);
  if (status != kMXPStatus_NoError || !content || !content->isDictionary()) {
    WB_LOG(config_change_logs, kLogLevelError, "### list change logs: unreadable \"%s\": %d\n", path.c_str(), status);
    return;
  }
  Ref<Dictionary> values = reducer(*content->asDictionary());
  if (!values) return;
  auto add = [&](const wb::ValuePtr& key, const wb::ValuePtr& value) {
    // Keys already present win, so a value named "path" or "device" in the file cannot replace the
    // listing's own field.
    if (!entry->get(*key)) entry->set(key, value);
  };
  if (includeAllKeys) {
    for (const Dictionary::Entry& item : values->entries()) add(item.key, item.value);
  } else if (keys) {
    for (const wb::ValuePtr& key : keys->items()) {
      // Requested keys that the file lacks are left out. get returns a bare pointer, so the entry
      // takes a reference of its own.
      if (wb::Value* value = values->get(*key)) add(key, wb::ValuePtr::retain(value));
    }
  }
}

Ref<Dictionary> ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(bool includeAllKeys,
                                                                                   const wb::Array* keys) {
  Ref<Dictionary> listing = Dictionary::create();
  const std::string folder = folderPath();
  std::map<std::string, timespec> dates;  // MAC address -> modification date of its entry's file
  for (const std::string& fileName : _FolderEntries(folder)) {
    ConfigChangeLogFileName file;
    // Passes over ".", ".." and whatever else in the folder is not named like a log.
    if (!ConfigChangeLogs_ParseFileName(fileName, &file)) continue;
    const std::string path = folder + "/" + fileName;
    struct stat info;
    // Skips a file removed since the folder was read, and a folder that happens to have a log's
    // name.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const timespec date = info.st_mtim;
    auto known = dates.find(file.macAddress);
    // Seconds are compared first, then nanoseconds. On equal dates the file already listed stays,
    // which is the first in sorted order.
    if (known != dates.end() && (date.tv_sec < known->second.tv_sec ||
                                 (date.tv_sec == known->second.tv_sec && date.tv_nsec <= known->second.tv_nsec)))
      continue;
    // Recorded before the content is read, so a newer file that proves unreadable still takes the
    // place of an older readable one.
    dates[file.macAddress] = date;

    Ref<Dictionary> entry = Dictionary::create();
    entry->set("device", wb::MakeString(file.device));
    entry->set("path", wb::MakeString(path));
    entry->set("macAddress", wb::MakeString(file.macAddress));
    // An empty key list counts as asking for no values, so the file is not opened.
    if (includeAllKeys || (keys && !keys->empty())) _AddValues(path, includeAllKeys, keys, entry.get());
    listing->set(file.macAddress, entry);
  }
  return listing;
}
