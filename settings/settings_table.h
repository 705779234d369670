#pragma once
// The settings table: the static description, shipped as a resource, of the
// groups, sections and settings each kind of device shows at each settings
// level. It is loaded once per process and kept as one immutable value;
// every settings context retains it, so releasing the process-wide
// reference leaves existing contexts their table. Any thread may call.
#include "device/mxp/mxp_types.h"
#include "host/values/value.h"

#include <cstdint>

struct SettingsContext;
using SettingsContextRef = SettingsContext*;

// The file in the resource folder (LocString_SetResourceFolder) that holds
// the table.
inline constexpr char kSettingsTable_ResourceFile[] = "Settings_Table.plist";

enum SettingsDeviceKind : uint32_t {
  kSettingsDeviceKind_BaseStation = 1,
  kSettingsDeviceKind_Internet = 2,
  kSettingsDeviceKind_Network = 3,
  kSettingsDeviceKind_NonVantoRouter = 4,
  kSettingsDeviceKind_Connection = 5,
};

// A kind's name selects its top-level entry of the table.
struct SettingsDeviceKindName {
  const char* name;
  SettingsDeviceKind kind;
};
inline constexpr SettingsDeviceKindName kSettingsDeviceKindNames[] = {
    {"baseStation", kSettingsDeviceKind_BaseStation}, {"internet", kSettingsDeviceKind_Internet},
    {"network", kSettingsDeviceKind_Network},         {"nonVantoRouter", kSettingsDeviceKind_NonVantoRouter},
    {"connection", kSettingsDeviceKind_Connection},
};

enum SettingsGroupId : uint32_t {
  kSettingsGroup_None = 0,  // a name that is not in the group table
  kSettingsGroup_Connection = 1,
  kSettingsGroup_Internet = 2,
  kSettingsGroup_General = 3,
  kSettingsGroup_WiFi = 4,
  kSettingsGroup_Syslog = 5,
  kSettingsGroup_Audio = 6,
  kSettingsGroup_Disk = 7,
  kSettingsGroup_Printers = 8,
  kSettingsGroup_Status = 9,
  kSettingsGroup_Actions = 10,
  kSettingsGroup_Profiles = 11,
  kSettingsGroup_Other = 12,
};

// Group names, in the order in which a name is matched (exactly) to its id.
struct SettingsGroupName {
  const char* name;
  SettingsGroupId group;
};
inline constexpr SettingsGroupName kSettingsGroupNames[] = {
    {"connection", kSettingsGroup_Connection}, {"internet", kSettingsGroup_Internet},
    {"general", kSettingsGroup_General},       {"wifi", kSettingsGroup_WiFi},
    {"audio", kSettingsGroup_Audio},           {"syslog", kSettingsGroup_Syslog},
    {"disk", kSettingsGroup_Disk},             {"printers", kSettingsGroup_Printers},
    {"status", kSettingsGroup_Status},         {"actions", kSettingsGroup_Actions},
    {"profiles", kSettingsGroup_Profiles},     {"other", kSettingsGroup_Other},
};

// The device feature a group needs before it is shown (0: none); a group
// without a row needs none.
struct SettingsGroupFeature {
  SettingsGroupId group;
  MXPPropertyCode feature;
};
inline constexpr SettingsGroupFeature kSettingsGroupFeatures[] = {
    {kSettingsGroup_Internet, 0},        {kSettingsGroup_General, 0},  {kSettingsGroup_WiFi, 0},
    {kSettingsGroup_Audio, MXPCode("sOnc")}, {kSettingsGroup_Disk, MXPCode("MSto")}, {kSettingsGroup_Printers, 0},
    {kSettingsGroup_Status, 0},          {kSettingsGroup_Actions, 0},  {kSettingsGroup_Profiles, 0},
    {kSettingsGroup_Other, 0},
};

// Loads the table from the resource folder unless it is loaded already. A
// missing or undecodable file leaves it absent and logs one error line;
// creating a settings context then fails with kMXPStatus_NotInitialized.
void SettingsProtocol_Initialize();
// Drops the process-wide table; a later SettingsProtocol_Initialize reads
// the file again.
void SettingsProtocol_Finalize();
// The process-wide table, or null while it is not loaded.
wb::Ref<wb::Dictionary> SettingsProtocol_CopyTable();

// The level of the context's device kind whose "levelId" is `level`,
// borrowed from the context's table; null when there is none. The levels
// are searched in order and the first match wins; an element that is no
// dictionary, or has no integer "levelId", ends the search.
const wb::Dictionary* SettingsTable_GetLevelDict(SettingsContextRef context, uint32_t level);
// The same over a table and a device kind.
const wb::Dictionary* SettingsTable_FindLevel(const wb::Dictionary* table, uint32_t deviceKind, uint32_t level);
