#pragma once
// The level-3 screen of the dual-band fixture as the settings benchmarks
// time it: the keys the settings table lists for the level, a delegate for
// the values the device model does not hold, and the lists a busy device
// holds filled in.
#include "bench/settings_screen.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/busy_basestation.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The keys of the level, as the settings table lists them.
inline const std::vector<const char*> kLevelKeys = {
    "syNm", "syNm.summary", "basePassword", "syVs", "sySt", "sySN", "problemCodes", "problemCodes.ignored",
    "raNm", "raNm.summary", "wifiPassword", "bs5S", "80211Mode.automatic", "bs8M", "bsRC", "radioChannel5GHz",
    "radioChannel2_4GHz", "radioChannel5GHz.automatic", "radioChannel2_4GHz.automatic", "bsGN", "bsGN.summary",
    "restartBaseStation", "restoreBaseToDefaults", "internet.label", "advanced.label", "waIP", "waRA", "waCV",
    "connectionStats", "connectionStats.Quality", "connectedClients", "connectedClientsData", "usrd", "usrd.count",
    "DRes", "DRes.count", "fire", "fire.count", "6fwl", "6fwl.count", "bsFE", "bsFE.count", "tACL", "tACL.count",
    "pmTa", "pmTa.count", "bsBT.count", "prnR", "prnR.count", "Prof", "Prof.summary", "MaSt", "raSL", "auNN",
    "auNN.summary", "auNP", "bsFS", "ipv6config.label", "ipv6firewall.label", "simplefirewall.label",
    "DHCPRange.selector",
};

inline MXPStatus ScreenDelegate(void*, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
  const std::string_view key = params->get(kSettingsCallbackParamKey_SettingKey)->asString()->view();
  if (key.starts_with("connectionStats")) {
    *outValue = wb::MakeNumber(70);
    return kMXPStatus_NoError;
  }
  if (key == "connectedClients") {
    return CFCreateWithFormat(outValue, "{00:11:22:33:44:a1={name=one;}00:11:22:33:44:a2={name=two;}}");
  }
  return kMXPStatus_NotFound;
}

// The fixture with the lists a busy device holds.
inline void FillDevice(BSRef target) {
  if (MXPStatus status = wb::testing::FillBusyBaseStation(target)) SettingsScreen_Fail("busy device", status);
}

struct FilledScreen : SettingsScreen {
  FilledScreen() : SettingsScreen(ScreenDelegate) { FillDevice(target); }
};


// A resource folder of the run's own holding `table` as the settings table,
// beside the program's string tables; the previous folder comes back at the end.
class BenchSettingsTable {
 public:
  explicit BenchSettingsTable(const wb::Value& table) {
    wb::Ref<wb::String> previous = LocString_CopyResourceFolder();
    if (!previous) SettingsScreen_Fail("resource folder", kMXPStatus_NotFound);
    m_previous = previous->str();
    std::string pattern = (std::filesystem::temp_directory_path() / "settings-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) SettingsScreen_Fail("temporary folder", kMXPStatus_NotFound);
    m_folder = pattern;
    std::filesystem::create_directory_symlink(std::filesystem::absolute(m_previous) / "strings", m_folder / "strings");
    std::vector<uint8_t> bytes;
    const MXPStatus status = PropertyList_WriteXML(table, &bytes);
    if (status) SettingsScreen_Fail("table", status);
    std::ofstream(m_folder / kSettingsTable_ResourceFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    LocString_SetResourceFolder(m_folder.c_str());
    SettingsProtocol_Finalize();
  }
  ~BenchSettingsTable() {
    SettingsProtocol_Finalize();
    LocString_SetResourceFolder(m_previous.c_str());
    std::filesystem::remove_all(m_folder);
  }
  BenchSettingsTable(const BenchSettingsTable&) = delete;
  BenchSettingsTable& operator=(const BenchSettingsTable&) = delete;

 private:
  std::string m_previous;
  std::filesystem::path m_folder;
};
