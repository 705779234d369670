// Preparing the dual-band fixture for a write, as a device that keeps
// profiles and a restore profile, and collecting what the write sends.
#include "core/values/cflz.h"
#include "device/basestation/time_zone.h"
#include "host/values/xml_plist.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds a new model for each caller, so changes made by one benchmark do not reach another. Any
// failing step returns null and drops the half-built model, which is why callers must test the
// result before use.
std::unique_ptr<BaseStation> ProfileModel() {
  // A static setting rather than one of this model, made before the model exists so that it is
  // already in place for Prepare and the profiles added below.
  BaseStation::SetDefaultProfileName("Profile 1");
  auto model = wb::testing::ModelFromFixture("basestation_dualband", false);
  if (!model) return nullptr;
  // Both features go in before Prepare, so that it runs on a model that already has them; the two
  // named profiles are added only once it has succeeded.
  model->AddFeature(MXPCode("Prof"));
  model->AddFeature(MXPCode("rsPr"));
  if (model->Prepare(true) != kMXPStatus_NoError) return nullptr;
  for (const char* name : {"Home", "Away"}) {
    if (model->AddProfile(name, nullptr) != kMXPStatus_NoError) return nullptr;
  }
  return model;
}

void BM_PrepareAndCollectDirtyProperties(benchmark::State& state) {
  auto model = ProfileModel();
  if (!model) {
    state.SkipWithError("fixture model failed");
    return;
  }
  // One changed setting, made once outside the timing. Each iteration then prepares and collects
  // again on the same model.
  model->SetPropertyStringForCode(MXPCode("syNm"), "Bench", eWhichValue_Current);
  wb::Ref<wb::Dictionary> dirty = wb::Dictionary::create();
  for (auto _ : state) {
    // The order matters: preparing comes first, and the || keeps the collection from running when
    // it fails.
    if (model->PrepareSettingsForWrite() != kMXPStatus_NoError ||
        model->CopyDirtyProperties(dirty.get()) != kMXPStatus_NoError) {
      state.SkipWithError("operation failed");
      break;
    }
    benchmark::DoNotOptimize(dirty->count());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PrepareAndCollectDirtyProperties)->Unit(benchmark::kMicrosecond);

// Preparation happens once before the loop, so only the collection is timed. Unlike the benchmark
// above, no setting is changed by hand here, so the two do not start from quite the same model.
void BM_CopyDirtyProperties(benchmark::State& state) {
  auto model = ProfileModel();
  if (!model || model->PrepareSettingsForWrite() != kMXPStatus_NoError) {
    state.SkipWithError("fixture model failed");
    return;
  }
  wb::Ref<wb::Dictionary> dirty = wb::Dictionary::create();
  for (auto _ : state) {
    if (model->CopyDirtyProperties(dirty.get()) != kMXPStatus_NoError) {
      state.SkipWithError("operation failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CopyDirtyProperties)->Unit(benchmark::kMicrosecond);

// The anchor: the profile list of the same model in the device's form
// (an XML property list, then compressed), built afresh each time.
void BM_ProfilesInDeviceForm(benchmark::State& state) {
  auto model = ProfileModel();
  wb::Ref<wb::Dictionary> profiles;
  // Evaluated left to right: the null test guards the calls after it, and the profiles are copied
  // only after a successful preparation.
  if (!model || model->PrepareSettingsForWrite() != kMXPStatus_NoError ||
      model->CopyProfiles(&profiles) != kMXPStatus_NoError) {
    state.SkipWithError("fixture model failed");
    return;
  }
  for (auto _ : state) {
    // Both buffers start empty in each iteration, so their allocation and growth are timed. The
    // XML must stay alive until the compressor has read it.
    std::vector<uint8_t> xml, block;
    if (wb::PropertyList_WriteXML(*profiles, &xml) != kMXPStatus_NoError ||
        CFLZ_Compress(xml.data(), xml.size(), &block, nullptr) != kMXPStatus_NoError) {
      state.SkipWithError("operation failed");
      break;
    }
    benchmark::DoNotOptimize(block.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ProfilesInDeviceForm)->Unit(benchmark::kMicrosecond);

}  // namespace
