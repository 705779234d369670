// Reading every derived setting that has accessors on the dual-band fixture,
// each at the default radio's path when it is kept per radio, else by code:
// one iteration is the whole sweep. Also one radio accessor and the channel
// list alone.
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_info.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

BaseStation& Model() {
  static const std::unique_ptr<BaseStation> model = wb::testing::ModelFromFixture("basestation_dualband");
  return *model;
}

// The paths are built once, in the order of the accessor table, and the strings live until the
// program ends. The sweep can therefore pass their c_str() pointers without building any text,
// apart from the very first pass, which also fills the list.
const std::vector<std::string>& DerivedPaths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const auto& row : BaseStation::DerivedAccessors()) {
      const std::string code = BSCodeText(row.code);
      out.push_back(BaseStation::IsRadioSettingCode(row.code) ? BaseStation::RadioPathForIndex(-1) + code : code);
    }
    return out;
  }();
  return paths;
}

void BM_ReadEveryDerivedSetting(benchmark::State& state) {
  BaseStation& model = Model();
  int64_t answered = 0;
  for (auto _ : state) {
    for (const std::string& path : DerivedPaths()) {
      wb::Value* value = nullptr;
      // A read that fails is left out of the count and does not end the sweep, so the time covers
      // failing reads as well.
      if (model.GetPropertyCFInternal(path.c_str(), &value, eWhichValue_Current) == kMXPStatus_NoError) ++answered;
      benchmark::DoNotOptimize(value);
    }
  }
  state.counters["settings"] = static_cast<double>(DerivedPaths().size());
  // Brought back to one sweep: 120 answers over 3 iterations report 40. A figure below "settings"
  // means that some derived settings gave no value on this fixture.
  state.counters["answered"] =
      benchmark::Counter(static_cast<double>(answered) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * DerivedPaths().size()));
}
BENCHMARK(BM_ReadEveryDerivedSetting)->Unit(benchmark::kMicrosecond);

void BM_ReadSecurityMode(benchmark::State& state) {
  BaseStation& model = Model();
  for (auto _ : state) {
    wb::Value* value = nullptr;
    // The status is what is kept from being optimized away. The path names radio 1 outright, so no
    // default radio has to be chosen.
    benchmark::DoNotOptimize(model.GetPropertyCFInternal("WiFi.radios.[1].bsSM", &value, eWhichValue_Current));
  }
}
BENCHMARK(BM_ReadSecurityMode);

void BM_ChannelList(benchmark::State& state) {
  BaseStation& model = Model();
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts with an empty reference and letting go of
    // the finished list is part of the time.
    wb::Ref<wb::Array> list;
    benchmark::DoNotOptimize(PropertyInfo_CopyAllowedValues(&model, "WiFi.radios.[1].raCh", &list, true));
  }
}
BENCHMARK(BM_ChannelList);

}  // namespace
