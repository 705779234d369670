// The device model on the dual-band fixture: reads by code, by radio key
// path (the placeholder resolved to the 2.4 GHz radio, and a given index),
// typed reads, a nested write, and Prepare.
#include "testing/fixtures/basestation_fixture_model.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// One model serves the whole program, so what the write and Prepare benchmarks do to it carries
// over to those that run later. Only the load benchmark works on a model of its own.
BaseStation& Model() {
  static const std::unique_ptr<BaseStation> model = wb::testing::ModelFromFixture("basestation_dualband");
  return *model;
}

// Times one operation per iteration and stops at the first status other than success; the break is
// needed because SkipWithError does not leave the loop itself. The operation is a template
// parameter, so the lambda is called directly, without the cost of a std::function.
template <class Operation>
void Run(benchmark::State& state, Operation operation) {
  for (auto _ : state) {
    if (operation(Model()) != kMXPStatus_NoError) {
      state.SkipWithError("operation failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Results go to namespace-scope variables, which lets the read lambdas stay free of captures. Each
// read overwrites the one before, and nothing looks at the value.
wb::Value* gValue = nullptr;
int32_t gNumber = 0;

void BM_ReadByCode(benchmark::State& state) {
  Run(state, [](BaseStation& m) { return m.GetPropertyForCode(MXPCode("syNm"), &gValue, eWhichValue_Current); });
}
BENCHMARK(BM_ReadByCode);

void BM_ReadIntByCode(benchmark::State& state) {
  Run(state, [](BaseStation& m) { return m.GetPropertyIntForCode(MXPCode("syWV"), &gNumber, eWhichValue_Current); });
}
BENCHMARK(BM_ReadIntByCode);

void BM_ReadByRadioPlaceholder(benchmark::State& state) {
  Run(state, [](BaseStation& m) { return m.GetPropertyCFInternal("WiFi.radios.[*].raCh", &gValue, eWhichValue_Current); });
}
BENCHMARK(BM_ReadByRadioPlaceholder);

void BM_ReadIntByRadioIndex(benchmark::State& state) {
  Run(state, [](BaseStation& m) { return m.GetPropertyInt("WiFi.radios.[1].raCh", &gNumber, eWhichValue_Current); });
}
BENCHMARK(BM_ReadIntByRadioIndex);

void BM_ReadGuestRecord(benchmark::State& state) {
  Run(state, [](BaseStation& m) {
    return m.GetPropertyCFInternal("WiFi.radios.[*].vaps.[*].raNm", &gValue, eWhichValue_Current);
  });
}
BENCHMARK(BM_ReadGuestRecord);

void BM_WriteRadioChannel(benchmark::State& state) {
  int channel = 0;
  Run(state, [&](BaseStation& m) {
    // The remainder runs from 0 to 10, so the channels written are 1, 2 and so on to 11, then 1
    // again. Consecutive writes therefore never repeat a value.
    return m.SetPropertyInt("WiFi.radios.[1].raCh", 1 + (channel++ % 11), eWhichValue_Current);
  });
}
BENCHMARK(BM_WriteRadioChannel);

void BM_Prepare(benchmark::State& state) {
  Run(state, [](BaseStation& m) { return m.Prepare(true); });
}
BENCHMARK(BM_Prepare);

void BM_LoadFixtureAndPrepare(benchmark::State& state) {
  Run(state, [](BaseStation&) {
    // A new model for each iteration, so its construction and destruction are timed with the load.
    // The shared model passed in is ignored.
    BaseStation model;
    return wb::testing::LoadFixtureIntoModel("basestation_dualband", &model, true, nullptr);
  });
}
BENCHMARK(BM_LoadFixtureAndPrepare);

}  // namespace
