// The presentation value of every key of a level-3 screen on the dual-band
// fixture, with lists, problems, firewall entries and profiles filled in:
// the value read (raw read and presentation) beside its anchor, the raw
// read alone, which holds the device reads. "beyond_ms" is the median over
// the pairs of what one sweep of value reads takes beyond the sweep of raw
// reads; "raw_per_value" the median of the raw sweep's time divided by the
// value sweep's (1 is as fast as the raw reads). The presentation alone,
// over raw values read once before, is timed too.
#include "bench/paired_timing.h"
#include "bench/settings_screen.h"
#include "core/values/cf_build_format.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <benchmark/benchmark.h>

#include <string_view>
#include <utility>
#include <vector>

namespace {

// The keys of the level, as the settings table lists them.
const std::vector<const char*> kLevelKeys = {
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

MXPStatus ScreenDelegate(void*, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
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
void FillDevice(BSRef target) {
  BSSetDefaultProfileName("Home");
  for (MXPPropertyCode feature : {MXPCode("Prof"), MXPCode("ip6F"), MXPCode("ip6N"), MXPCode("DRes"), MXPCode("MSto"), MXPCode("sOnc"),
                                  MXPCode("nMBR"), MXPCode("FrWl"), MXPCode("DisF"), MXPCode("tACL"), MXPCode("UsDb"),
                                  MXPCode("MuPr")}) {
    target->model->AddFeature(feature);
  }
  MXPStatus status = target->model->Prepare(true);
  if (status) SettingsScreen_Fail("prepare", status);
  const std::pair<const char*, const char*> values[] = {
      {"sySN", " C02X1 ;"},
      {"raSL", "{a=[{ssid=one;}]b=[{ssid=two;}{ssid=three;}]}"},
      {"prnR", "[{name=printer;}]"},
      {"MaSt", "[{info={}builtin=1;partitions=[{name=Data;users=2;}]}]"},
      {"auNN", ";"},
      {"auNP", ";"},
      {"6fwl", "{entries=[{hosts=[fe80::1;]}]}"},
      {"sySt", "{problems=[{code=waNL;}{code=raNN;}{code=zzzz;}]}"},
      {"syIg", "{problems=[{code=waNL;}]}"},
      {"DRes", "{dhcpReservations=[{ip=10.0.1.20;}{ip=10.0.1.21;}]}"},
      {"fire", "{entries=[{hosts=[10.0.1.30;]}{hosts=[10.0.1.31;]}]}"},
      {"bsFE", "[{hosts=[10.0.1.30;]}{hosts=[10.0.1.31;]}]"},
      {"usrd", "{users=[{name=a;}{name=b;}]}"},
      {"pmTa", "[{port=80;}]"},
  };
  for (const auto& [path, format] : values) {
    wb::ValuePtr value;
    status = CFCreateWithFormat(&value, format);
    if (status == kMXPStatus_NoError) status = BSSetPropertyCF(target, path, value.get());
    if (status) SettingsScreen_Fail(path, status);
  }
  wb::ValuePtr access;
  status = CFCreateWithFormat(
      &access, "{entries=[{description=NoAccess;wirelessAccessTimes=[%s]}{description=Kids;wirelessAccessTimes=[%s%s]}]}",
      "days=mtwtfss;t=0-0", "days=m-w-f--;t=480-1020", "t=600-660");
  if (status == kMXPStatus_NoError) status = BSSetPropertyCF(target, "tACL", access.get());
  if (status) SettingsScreen_Fail("tACL", status);
  int32_t away = -1;
  if ((status = BSAddProfile(target, "Away", &away))) SettingsScreen_Fail("profile", status);
}

struct FilledScreen : SettingsScreen {
  FilledScreen() : SettingsScreen(ScreenDelegate) { FillDevice(target); }
};

// One sweep of the keys through `read`; the number of keys shown.
template <class Read>
size_t Sweep(FilledScreen& screen, Read read) {
  size_t shown = 0;
  for (const char* key : kLevelKeys) {
    wb::ValuePtr value;
    if (read(screen.context, key, &value) == kMXPStatus_NoError) ++shown;
    benchmark::DoNotOptimize(value);
  }
  return shown;
}

void Report(benchmark::State& state, size_t shown) {
  state.SetItemsProcessed(int64_t(state.iterations() * kLevelKeys.size()));
  state.counters["keys"] = double(kLevelKeys.size());
  state.counters["shown"] = double(shown);
}

void BM_Level3_RawReads(benchmark::State& state) {
  FilledScreen screen;
  size_t shown = 0;
  for (auto _ : state) shown = Sweep(screen, SettingsContext_CopyRawValueForSettingKey);
  Report(state, shown);
}
BENCHMARK(BM_Level3_RawReads)->Unit(benchmark::kMicrosecond);

void BM_Level3_ValueReads(benchmark::State& state) {
  FilledScreen screen;
  size_t shown = 0;
  for (auto _ : state) shown = Sweep(screen, SettingsContext_CopyValueForSettingKey);
  Report(state, shown);
}
BENCHMARK(BM_Level3_ValueReads)->Unit(benchmark::kMicrosecond);

// The presentation alone, over the raw values the keys have.
void BM_Level3_PresentationOnly(benchmark::State& state) {
  FilledScreen screen;
  std::vector<std::pair<const char*, wb::ValuePtr>> raws;
  for (const char* key : kLevelKeys) {
    wb::ValuePtr raw;
    if (SettingsContext_CopyRawValueForSettingKey(screen.context, key, &raw) == kMXPStatus_NoError) {
      raws.emplace_back(key, std::move(raw));
    }
  }
  size_t shown = 0;
  for (auto _ : state) {
    shown = 0;
    for (const auto& [key, raw] : raws) {
      wb::ValuePtr value;
      if (SettingsContext_CopyPresentationValue(screen.context, key, raw.get(), &value) == kMXPStatus_NoError) ++shown;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * raws.size()));
  state.counters["raw_values"] = double(raws.size());
  state.counters["shown"] = double(shown);
}
BENCHMARK(BM_Level3_PresentationOnly)->Unit(benchmark::kMicrosecond);

// Value reads and raw reads in turns, so that a shared machine's load falls
// on both alike.
void BM_Level3_ValueReadsBesideRawReads(benchmark::State& state) {
  FilledScreen screen;
  std::vector<double> ratios, values, raws, beyond;
  auto timed = [&screen](auto read) { return PairedTiming_Milliseconds([&] { return Sweep(screen, read) > 0; }); };
  for (auto _ : state) {
    const bool rawFirst = ratios.size() % 2 == 1;
    const double r1 = rawFirst ? timed(SettingsContext_CopyRawValueForSettingKey) : 0;
    const double v = timed(SettingsContext_CopyValueForSettingKey);
    const double r = rawFirst ? r1 : timed(SettingsContext_CopyRawValueForSettingKey);
    if (v < 0 || r < 0) {
      state.SkipWithError("nothing shown");
      break;
    }
    values.push_back(v);
    raws.push_back(r);
    beyond.push_back(v - r);
    ratios.push_back(r / v);
  }
  state.counters["raw_per_value"] = PairedTiming_Median(ratios);
  state.counters["beyond_ms"] = PairedTiming_Median(beyond);
  state.counters["value_ms"] = PairedTiming_Median(values);
  state.counters["raw_ms"] = PairedTiming_Median(raws);
}
BENCHMARK(BM_Level3_ValueReadsBesideRawReads)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

}  // namespace
