#pragma once
// Configuration change logs: one XML property-list file per base station in
// the program's application-support folder ("Configuration/<name> (<hex
// digits of the MAC address>).xml", the name made a safe file name), holding
// the history of the settings this computer wrote to it. ConfigChangeLogs writes a base station's file and lists the
// files, newest per base station. The change-log content comes from the
// device layer, which registers its part at start-up. Any thread may call;
// the calls block on the file system. Returned values belong to the caller.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <string>

// What a change log needs of one device handle; the device layer adapts its
// handle to it.
class ConfigChangeLogDevice {
 public:
  virtual ~ConfigChangeLogDevice() = default;
  // The property's current value (pending change, else as read, else default).
  virtual MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const = 0;
  // Adds the device's change record to a change-log dictionary.
  virtual MXPStatus appendConfigChangeLog(wb::Dictionary* log) const = 0;
};

// Reduces a change-log dictionary to its newest settings; nullptr when the
// result cannot be made.
using ConfigChangeLogReducer = wb::Ref<wb::Dictionary> (*)(const wb::Dictionary& log);
// The device layer registers its reducer at start-up; until then listings
// carry no values.
void ConfigChangeLogs_SetCurrentValuesReducer(ConfigChangeLogReducer reducer);

class ConfigChangeLogs {
 public:
  // Writes the base station's file, replacing an earlier one atomically; the
  // file is readable by the user alone (0600), in a folder that is too (0700).
  // Statuses: kMXPStatus_BadArgument without a device; the device's status
  // when "syNm" or "raMA" cannot be read or the change record cannot be
  // built; kMXPStatus_NoMemory for a missing name or address,
  // kMXPStatus_WrongKind for one that is not text, kMXPStatus_EmptyOrForbidden
  // for an empty one; kMXPStatus_UnusableValue for an address without
  // exactly 12 hex digits (the listing would never show its file);
  // kMXPStatus_NoMemory when the log cannot be written as a
  // property list; the folder's or the write's error (see AppFolders_CopyPath,
  // AtomicFile_Write).
  static MXPStatus writeConfigChangeLog(const ConfigChangeLogDevice* device);

  // MAC address text ("00:1A:...") -> entry {"device", "path", "macAddress"}.
  static wb::Ref<wb::Dictionary> configChangeLogFiles();
  // The same; each entry also carries every current value of its file
  // (`includeAllKeys`), or those of `keys` the file has. Never fails: an
  // unreadable folder or file gives fewer entries, an unreadable property
  // list an entry without values. Values never replace the entry's own keys.
  static wb::Ref<wb::Dictionary> configChangeLogFilesIncludingAllKeysOrSpecificKeys(bool includeAllKeys,
                                                                                  const wb::Array* keys);

  // The folder of the files (not created).
  static std::string folderPath();
};
