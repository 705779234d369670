// The summary model's load with 20 connected clients (aim: 5 ms at most),
// timed in turns beside its anchor, the controller's client rows alone; and
// a 32 MiB image updated from a loopback server into the simulated base
// station (download with its signature, verification, upload; the second's
// pause before the upload is not counted, aim: 1 s at most), beside its
// two halves: the verified download alone and the upload alone. Medians and
// ratios come out as counters. The feed's keys are a test key; the image
// cache lives in a folder of the run's own.
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/summary_test_controller.h"
#include "document/models/wb_summary_model.h"
#include "settings/settings_setting_keys.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"
#include "testing/http_server/http_test_server.h"
#include "testing/http_server/test_signing_key.h"
#include "update/firmware_images.h"
#include "update/mxp_software_update_keys.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace summary_test;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "summary_firmware_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  // The firmware cache folder of the run, never the user's.
  static QTemporaryDir* data = [] {
    auto* folder = new QTemporaryDir();
    setenv("XDG_DATA_HOME", folder->path().toUtf8().constData(), 1);
    return folder;
  }();
  (void)app;
  (void)data;
}

wb::Ref<wb::Dictionary> _Bench_Field(const char* label, wb::ValuePtr value, int64_t uiType = 1) {
  return Dict({{kSettingsSettingKey_LabelKey, Text(label)},
               {kSettingsSettingKey_Value, value},
               {kSettingsSettingKey_UIType, Int(uiType)}});
}

void BM_SummaryModelLoadWith20Clients(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  auto controller = std::make_shared<SummaryController>();
  BSRef device = nullptr;
  if (BSCreateWithRecord(&device, Dict({{"syWV", Int(120)}, {"syVs", Text("7.9.1")}}).get()) != 0) {
    return state.SkipWithError("no device handle");
  }
  controller->setDeviceHandle(device);
  controller->setValueForCode('syVs', Text("7.9.1"));
  controller->setValueForCode('syWV', Int(120));
  controller->setValueForKey("problemCodes", Problems({"waNI", "opNW"}));
  wb::Ref<wb::Array> list = wb::Array::create();
  for (int i = 0; i < 20; ++i) {
    const std::string mac = "02:00:00:00:00:" + std::to_string(10 + i);
    list->append(Dict({{kSettingsSettingKey_Value, Text(i % 5 == 0 ? "Guest" : "")},
                       {"subPropertyInfo", Dict({{"macAddr", Text(mac.c_str())}})}}));
    controller->rows[mac] = List({_Bench_Field("connectedClient.name", Text(("Client " + std::to_string(i)).c_str())),
                                  _Bench_Field("connectedClient.ipaddress", Text("10.0.1.50")),
                                  _Bench_Field("connectedClient.hwaddress", Text(mac.c_str())),
                                  _Bench_Field("connectionStats.Quality", Int(3), 2),
                                  _Bench_Field("RSSI", Int(-60)), _Bench_Field("DataRate", Int(144))});
  }
  controller->rows["connectedClientList"] = list;
  PairedTimingTurns turns;
  size_t nodes = 0;
  for (auto _ : state) {
    auto model = std::make_unique<WBSummaryModel>();
    model->setSetupController(controller);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      nodes = model->connectedDeviceTree().size();
      return nodes == 20;
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::Ref<wb::Dictionary> info = Dict({{"subPropID", Text("connectedClientList")}});
      size_t rows = 0;
      for (const wb::ValuePtr& entry : *controller->possibleValuesForSubproperty(info.get(), false)) {
        const wb::Value* sub = entry->asDictionary()->get("subPropertyInfo");
        rows += controller->possibleValuesForSubproperty(sub->asDictionary(), false)->count();
      }
      benchmark::DoNotOptimize(rows);
      return rows == 120;
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["rows_ms"] = turns.anchorMedian();
  state.counters["load_per_rows"] = turns.ratioMedian();
  controller->setDeviceHandle(nullptr);
  BSRelease(device);
}
BENCHMARK(BM_SummaryModelLoadWith20Clients)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t kImageSize = 32u << 20;

// A loopback server with the image and its signature by a test key the
// feed trusts, and a device that keeps its update running (no progress read
// ends it), so that it never restarts between uploads.
struct UpdateWorld {
  wb::testing_support::HTTPTestServer server;
  wb::testing::SimulatedDevice device{[] {
    wb::testing::SimConfig config;
    config.firmwareProgress = {"0/1"};
    return config;
  }()};
  std::vector<uint8_t> image = wb::testing::MakeFirmwareImage(106, 70903, kImageSize);
  wb::Ref<wb::Dictionary> entry;
  bool ready = false;

  UpdateWorld() {
    const auto& key = wb::testing_support::TestSigningKey::Shared(0);
    MXPSoftwareUpdate_SetKeyTable({key.publicKeyDER()});
    server.setRoute("/fw.basebinary", wb::testing_support::HTTPTestRoute::Body(image));
    server.setRoute("/fw.basebinary.signature", wb::testing_support::HTTPTestRoute::Body(key.sign(image)));
    entry = Dict({{"productID", Int(106)},
                  {"version", Text("7.9.3")},
                  {"location", Text(server.url("/fw.basebinary").c_str())},
                  {"internal", wb::Boolean::get(true)}});
    ready = server.isRunning() && device.init("basestation_wipl", {"afup"}) == kMXPStatus_NoError;
  }
  bool download(wb::Ref<wb::Data>* data) {
    return SoftwareUpdateUtilities_CopyFirmwareFile(entry.get(), false, nullptr, nullptr, data) == 0 && *data &&
           (*data)->size() == kImageSize;
  }
  bool upload(const uint8_t* bytes, size_t size) { return BSUploadFirmware(device.ref, bytes, size) == 0; }
};

void BM_UpdateFromLoopback32MiB(benchmark::State& state) {
  _Bench_EnsureApplication();
  UpdateWorld world;
  if (!world.ready) return state.SkipWithError("no server or simulated device");
  std::vector<double> updates, downloads, uploads;
  for (auto _ : state) {
    const double update = PairedTiming_Milliseconds([&] {
      wb::Ref<wb::Data> data;
      return world.download(&data) && world.upload(data->bytes(), data->size());
    });
    const double download = PairedTiming_Milliseconds([&] {
      wb::Ref<wb::Data> data;
      return world.download(&data);
    });
    const double upload = PairedTiming_Milliseconds([&] { return world.upload(world.image.data(), world.image.size()); });
    if (update < 0 || download < 0 || upload < 0) return state.SkipWithError("an update failed");
    updates.push_back(update);
    downloads.push_back(download);
    uploads.push_back(upload);
  }
  state.counters["update_ms"] = PairedTiming_Median(updates);
  state.counters["download_verify_ms"] = PairedTiming_Median(downloads);
  state.counters["upload_ms"] = PairedTiming_Median(uploads);
  state.counters["update_per_halves"] =
      PairedTiming_Median(updates) / (PairedTiming_Median(downloads) + PairedTiming_Median(uploads));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_UpdateFromLoopback32MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
