// The Network tab's costs, each timed in turns beside its anchor:
// - loading 256 timed-access entries into a new access-control model, as
//   the timed-access sheet does (each entry and its rules made, observed
//   and validated), beside the setup controller's copy of the same "tACL"
//   value alone (aim: 10 ms at most);
// - a selective import of a whole exported file of the dual-band fixture
//   (opened, its lists counted, the choice sheet made and answered with
//   every row on, the file's settings imported into the device handle and
//   the panes told), beside the device model alone opening the same bytes
//   and importing its settings (aim: 20 ms at most).
// The medians and their ratios come out as counters.
#include "bench/bench_fixture_controller.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_config_file.h"
#include "document/models/wb_access_control_model.h"
#include "document/window/wb_config_import_export_session.h"
#include "document/window/wb_document.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "network_pane_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

wb::Ref<wb::Dictionary> _Bench_Reservations(int count) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (int index = 0; index < count; ++index) {
    wb::Ref<wb::Dictionary> reservation = wb::Dictionary::create();
    reservation->set("description", wb::MakeString("host " + std::to_string(index)));
    reservation->set("type", wb::MakeNumber(2));
    reservation->set("macAddress", wb::MakeString("00:11:22:33:44:55"));
    reservation->set("ipv4Address", wb::MakeString("10.0.1." + std::to_string(10 + index)));
    list->append(reservation);
  }
  wb::Ref<wb::Dictionary> dres = wb::Dictionary::create();
  dres->set("dhcpReservations", list);
  return dres;
}

wb::Ref<wb::Dictionary> _Bench_AccessControl(int count) {
  wb::Ref<wb::Array> entries = wb::Array::create();
  for (int index = 0; index < count; ++index) {
    char mac[18];
    std::snprintf(mac, sizeof(mac), "00:11:22:33:%02x:%02x", (index >> 8) & 0xff, index & 0xff);
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("macAddress", wb::MakeString(index == 0 ? "00:00:00:00:00:00" : mac));
    entry->set("description", wb::MakeString(index == 0 ? "NoAccess" : "client " + std::to_string(index)));
    entry->set("expiryTime", wb::MakeNumber(-1));
    wb::Ref<wb::Array> times = wb::Array::create();
    times->append(wb::MakeString(index == 0 ? "days=-------;t=0-0" : "days=mtwtf--;t=9-17"));
    times->append(wb::MakeString("days=-----ss;t=10:30-22"));
    entry->set("wirelessAccessTimes", times);
    entries->append(entry);
  }
  wb::Ref<wb::Dictionary> acl = wb::Dictionary::create();
  acl->set("entries", entries);
  return acl;
}

void BM_LoadOf256AccessControlEntries(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(120);
  if (!controller) return state.SkipWithError("no controller over the fixture");
  BSAddFeature(controller->bsRef(), MXPCode("tACL"));
  if (BSSetPropertyCFOrig(controller->bsRef(), "tACL", _Bench_AccessControl(256).get()) != 0) {
    return state.SkipWithError("tACL");
  }
  PairedTimingTurns turns;
  for (auto _ : state) {
    // As the timed-access sheet does: a new model, loaded once.
    auto model = std::make_unique<WBAccessControlModel>();
    model->setSetupController(controller);
    const double time = PairedTiming_Milliseconds([&] {
      model->loadData();
      return model->entries().size() == 256 && model->isValid();
    });
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
    const double anchor = PairedTiming_Milliseconds([&] {
      wb::ValuePtr value;
      const bool copied = controller->copyValueForBSSetting(&value, MXPCode("tACL")) == 0 && value;
      benchmark::DoNotOptimize(value);
      return copied;
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("a load failed");
    turns.add(time, anchor);
    QCoreApplication::processEvents();  // the records the load replaced go
  }
  state.counters["load_ms"] = turns.timeMedian();
  state.counters["copy_ms"] = turns.anchorMedian();
  state.counters["load_per_copy"] = turns.ratioMedian();
  controller->closeAllConnections(true);
}
BENCHMARK(BM_LoadOf256AccessControlEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectiveImportOfAFullDeviceFile(benchmark::State& state) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  std::shared_ptr<WBSetupController> controller = Bench_MakeFixtureController(120);
  if (!controller) return state.SkipWithError("no controller over the fixture");
  BSRef device = controller->bsRef();
  BSAddFeature(device, MXPCode("DRes"));
  if (BSSetPropertyCFOrig(device, "DRes", _Bench_Reservations(32).get()) != 0) return state.SkipWithError("DRes");
  auto document = std::make_unique<WBDocument>();
  document->setDisplayedAsASheet(false);
  document->setSetupController(controller);
  QTemporaryDir folder;
  const QString path = folder.filePath("full.baseconfig");
  if (document->exportConfigurationToPath(path, false) != 0) return state.SkipWithError("no export");
  std::vector<uint8_t> bytes;
  if (BSCopyConfigFileData(device, false, &bytes) != 0) return state.SkipWithError("no file bytes");

  PairedTimingTurns turns;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      document->importConfigurationFileAtPath(path);
      WBSelectiveImportController* sheet = document->selectiveImportController();
      if (!sheet) return false;
      sheet->okPressed();
      return !WBConfigImportExportSession::hasSharedInstance();
    });
    const double anchor = PairedTiming_Milliseconds([&] {
      BSRef file = nullptr;
      if (BSCreateFromConfigFileData(&file, bytes.data(), bytes.size()) != 0) return false;
      wb::Ref<wb::Dictionary> settings;
      const bool imported = BSCopySupportedSettings(file, &settings) == 0 &&
                            BSImportFromDictionary(device, settings.get(), settings.get(), 1) == 0;
      BSRelease(file);
      return imported;
    });
    if (time < 0 || anchor < 0) return state.SkipWithError("an import failed");
    turns.add(time, anchor);
    QCoreApplication::processEvents();
  }
  state.counters["import_ms"] = turns.timeMedian();
  state.counters["model_import_ms"] = turns.anchorMedian();
  state.counters["import_per_model_import"] = turns.ratioMedian();
  document.reset();
  controller->closeAllConnections(true);
}
BENCHMARK(BM_SelectiveImportOfAFullDeviceFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
