// On the dual-band fixture: whether each setting of the default list applies
// (one iteration asks for every code, each at the default radio's path when
// it is kept per radio), and every allowed-values list the descriptor table
// names, with and without the hidden values.
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_info.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// The fixture is loaded on the first call and kept until the program ends. Each benchmark takes
// its reference before the timed loop, so loading never counts as iteration time, and all of them
// ask the same model.
BaseStation& Model() {
  static const std::unique_ptr<BaseStation> model = wb::testing::ModelFromFixture("basestation_dualband");
  return *model;
}

// A per-radio code needs a radio in front of it: index -1 asks for the default radio's prefix, and
// the code is appended with nothing between, so the prefix has to bring its own trailing
// separator. Other codes are their own path.
std::string PathOf(MXPPropertyCode code) {
  const std::string text = BSCodeText(code);
  return BaseStation::IsRadioSettingCode(code) ? BaseStation::RadioPathForIndex(-1) + text : text;
}

const std::vector<std::string>& DefaultPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (MXPPropertyCode code : PropertyInfo_DefaultPropertyCodes()) out.push_back(PathOf(code));
    return out;
  }();
  return paths;
}

// Keeps the setting's path, not the list's name, because the lookup is by setting. Rows without a
// list name are skipped, and two rows naming the same list give two entries, so a shared list is
// built once per setting.
const std::vector<std::string>& ListPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const PropertyInfo& row : PropertyInfoTable()) {
      if (row.allowedValuesName) out.push_back(PathOf(row.code));
    }
    return out;
  }();
  return paths;
}

void BM_SettingAppliesForEveryDefaultCode(benchmark::State& state) {
  BaseStation& model = Model();
  int64_t applying = 0;
  for (auto _ : state) {
    for (const std::string& path : DefaultPaths()) applying += model.SettingApplies(path.c_str()) ? 1 : 0;
  }
  state.counters["settings"] = static_cast<double>(DefaultPaths().size());
  // The total covers the whole run, so it is divided back to one sweep: 400 applying over 10
  // iterations reports 40.
  state.counters["applying"] = static_cast<double>(applying) / static_cast<double>(state.iterations());
  // The rate flag gives calls per second and the inversion gives time per call. With 100 paths and
  // 50 iterations in 0.01 s, 5000 calls make 500000 per second, inverted to 0.000002 s, or 2
  // microseconds.
  state.counters["per_call_us"] = benchmark::Counter(static_cast<double>(DefaultPaths().size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * DefaultPaths().size()));
}
BENCHMARK(BM_SettingAppliesForEveryDefaultCode)->Unit(benchmark::kMicrosecond);

// One setting with a rule (reads the configuration) and one without.
void BM_SettingAppliesOne(benchmark::State& state) {
  BaseStation& model = Model();
  const char* path = state.range(0) == 0 ? "WiFi.radios.[*].bsSK" : "syNm";
  for (auto _ : state) benchmark::DoNotOptimize(model.SettingApplies(path));
}
BENCHMARK(BM_SettingAppliesOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EveryAllowedValuesList(benchmark::State& state) {
  BaseStation& model = Model();
  const bool includeAll = state.range(0) != 0;
  int64_t built = 0;
  for (auto _ : state) {
    for (const std::string& path : ListPaths()) {
      // A fresh reference for each path, so that the check below sees this call's list and not one
      // left by the path before.
      wb::Ref<wb::Array> list;
      // Success with no list is not counted, so "built" can stay below "lists" without the
      // benchmark failing.
      if (PropertyInfo_CopyAllowedValues(&model, path.c_str(), &list, includeAll) == kMXPStatus_NoError && list) {
        ++built;
      }
      benchmark::DoNotOptimize(list);
    }
  }
  state.counters["lists"] = static_cast<double>(ListPaths().size());
  state.counters["built"] = static_cast<double>(built) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ListPaths().size()));
}
BENCHMARK(BM_EveryAllowedValuesList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
