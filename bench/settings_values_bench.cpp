// The raw read of every setting key a level-3 settings screen lists, on the
// dual-band fixture after a read, while editing.
#include "bench/settings_screen.h"
#include "settings/settings_values.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The keys of a level 3, as the settings table lists them: those whose
// applicability asks nothing of the device's configuration, and those for
// which the device's applicability rules (or settings they depend on) are
// evaluated.
const std::vector<const char*> kPlainKeys = {
    "syNm", "syNm.summary", "basePassword", "raNm.summary", "bsGN.summary", "waIP", "waRA", "syPW", "bsIC",
    "usrd.count", "DRes.count", "restartBaseStation", "restoreBaseToDefaults", "advanced.label", "internet.label",
    "wifisettings.label", "connectedClients", "connectionStats.Quality", "syVs", "sySt", "problemCodes", "raMA",
    "bs5M", "bs2M", "raCh", "80211Mode5GHz", "radioChannel5GHz", "radioChannel2_4GHz.automatic",
    "filesharing.label", "addClientWithWPS", "diskArchive", "DiagsAndUsageTitle", "renewDHCPLease", "bsFS",
};
const std::vector<const char*> kDeviceAskingKeys = {
    "raNm", "wifiPassword", "WiFi.radios.[0].raNm", "laIP", "bs5S", "80211Mode.automatic", "DHCPRange.selector",
    "DHCPGuestRange.selector", "raNm.choose",
};

MXPStatus ScreenDelegate(void*, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
  const wb::Value* key = params->get(kSettingsCallbackParamKey_SettingKey);
  if (key->asString()->view().starts_with("connectionStats.")) {
    *outValue = wb::MakeNumber(70);
    return kMXPStatus_NoError;
  }
  return kMXPStatus_NotFound;
}

void ReadKeys(benchmark::State& state, const std::vector<const char*>& keys) {
  SettingsScreen screen(ScreenDelegate);
  size_t shown = 0;
  for (auto _ : state) {
    shown = 0;
    for (const char* key : keys) {
      wb::ValuePtr value;
      if (SettingsContext_CopyRawValueForSettingKey(screen.context, key, &value) == kMXPStatus_NoError) ++shown;
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * keys.size()));
  state.counters["keys"] = double(keys.size());
  state.counters["shown"] = double(shown);
  state.counters["per_key_us"] =
      benchmark::Counter(double(keys.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_RawReadLevel3_NoDeviceApplicability(benchmark::State& state) { ReadKeys(state, kPlainKeys); }
void BM_RawReadLevel3_DeviceApplicability(benchmark::State& state) { ReadKeys(state, kDeviceAskingKeys); }
std::vector<const char*> _AllKeys() {
  std::vector<const char*> keys = kPlainKeys;
  keys.insert(keys.end(), kDeviceAskingKeys.begin(), kDeviceAskingKeys.end());
  return keys;
}
void BM_RawReadLevel3_AllKeys(benchmark::State& state) { ReadKeys(state, _AllKeys()); }
// One key at a time, labelled with the key.
void BM_RawReadLevel3_PerKey(benchmark::State& state) {
  const char* key = _AllKeys()[size_t(state.range(0))];
  state.SetLabel(key);
  ReadKeys(state, {key});
}

BENCHMARK(BM_RawReadLevel3_NoDeviceApplicability);
BENCHMARK(BM_RawReadLevel3_DeviceApplicability);
BENCHMARK(BM_RawReadLevel3_AllKeys);
BENCHMARK(BM_RawReadLevel3_PerKey)->DenseRange(0, 42);

}  // namespace
