// Flattening the settings dictionary of a level-3 screen on the dual-band
// fixture (filled with the lists a busy device holds), built from a table whose groups list every key of the level
// (some inside the more-value pages of container settings), with the
// more-value pages included as the document asks for them.
#include "bench/settings_filled_screen.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "host/values/xml_plist.h"
#include "settings/settings_flat.h"
#include "settings/settings_screens.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The level's groups: general, Wi-Fi, internet with the DHCP page, the
// lists, and the status rows.
const char kLevel3Groups[] =
    "[{group=general;sections=[{header=generalHeader;settings=[syNm;syNm.summary;basePassword;syVs;sySN;"
    "restartBaseStation;restoreBaseToDefaults;]}{settings=[sySt;problemCodes;problemCodes.ignored;]}]}"
    "{group=wifi;sections=[{settings=[raNm;raNm.summary;wifiPassword;bs5S;"
    "{setting=wifisettings.label;sections=[{settings=[80211Mode.automatic;bs8M;bsRC;radioChannel5GHz;"
    "radioChannel2_4GHz;radioChannel5GHz.automatic;radioChannel2_4GHz.automatic;]}]}"
    "bsGN;bsGN.summary;auNN;auNN.summary;auNP;]}{settings=[connectedClients;connectedClientsData;raSL;]}]}"
    "{group=internet;sections=[{settings=[internet.label;waIP;waRA;waCV;connectionStats;connectionStats.Quality;"
    "{setting=dhcpnat.label;sections=[{settings=[DHCPRange.selector;DRes;DRes.count;]}]}"
    "ipv6config.label;]}]}"
    "{group=other;sections=[{footer=listsFooter;settings=[usrd;usrd.count;fire;fire.count;6fwl;6fwl.count;bsFE;"
    "bsFE.count;tACL;tACL.count;pmTa;pmTa.count;bsBT.count;prnR;prnR.count;ipv6firewall.label;"
    "simplefirewall.label;advanced.label;bsFS;]}]}"
    "{group=profiles;sections=[{settings=[Prof;Prof.summary;]}]}"
    "{group=disk;sections=[{settings=[MaSt;]}]}]";

// The settings table of the bench: level 1 empty, level 3 with every key.
wb::ValuePtr EveryKeyTable() {
  wb::ValuePtr groups;
  wb::ValuePtr table;
  MXPStatus status = CFCreateWithFormat(&groups, kLevel3Groups);
  if (status == kMXPStatus_NoError) {
    status = CFCreateWithFormat(&table, "{baseStation={levels=[{levelId=%igroups=[]}{levelId=%ihasEditMode=%bgroups=%O}]}}",
                                1, 3, 1, groups.get());
  }
  if (status) SettingsScreen_Fail("table", status);
  return table;
}

void BM_Level3_Flatten(benchmark::State& state) {
  BenchSettingsTable table(*EveryKeyTable());
  FilledScreen screen;
  wb::Ref<wb::Dictionary> settings;
  MXPStatus status = SettingsContext_CopyAllSettings(screen.context, &settings);
  if (status) SettingsScreen_Fail("all settings", status);
  wb::Ref<wb::Dictionary> flat;
  for (auto _ : state) {
    flat.reset();
    status = Settings_CopyFlatSettingsDict(settings.get(), true, &flat);
    benchmark::DoNotOptimize(flat);
  }
  if (status) SettingsScreen_Fail("flatten", status);
  state.counters["settings"] = double(flat->count());
  Settings_CopyFlatSettingsDict(settings.get(), false, &flat);
  state.counters["top_level_settings"] = double(flat->count());
}
BENCHMARK(BM_Level3_Flatten)->Unit(benchmark::kMicrosecond);

}  // namespace
