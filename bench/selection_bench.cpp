// The main road's costs in the topology view controller, each timed in turns
// beside its anchor:
// - from a click on a read base station to its summary popover shown, beside
//   showing a bare popover with one label at the same place (aim: 30 ms at
//   most);
// - from Edit on that base station (read from a simulated dual-band base
//   station on loopback) to its settings document's data loaded, beside
//   making a document on the same kind of controller until its data loads
//   (aim: 150 ms at most).
// The medians and their ratios come out as counters.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "bench/bench_simulated_controller.h"
#include "bench/paired_timing.h"
#include "core/platform/localized_strings.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"
#include "host/prefs/preferences.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_tree.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The platform is set before the application is built, because Qt picks its platform plugin in the
// constructor. QApplication keeps references to argc and argv, so all three are static, and the
// application is never deleted. Later calls find it already made.
void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "selection_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// False when `done` did not come within 10 s.
bool _Bench_SpinUntilOrGiveUp(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so work that is already done costs no event pass.
  // processEvents with a 5 ms limit returns as soon as nothing is pending, so the loop polls
  // without sleeping and adds little to a timed wait. The limit is tested only between passes, so
  // one long handler can overrun it.
  while (!done()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The controller's password set, as a stored one would be, and one read of the simulator.
bool _Bench_Read(const std::shared_ptr<WBSetupController>& controller, const wb::testing::SimulatedDevice& device) {
  BSRef ref = controller->bsRef();
  if (!ref || BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(device.sim.password()).get()) != 0) return false;
  auto end = std::make_shared<BenchReadEnd>();
  // Added before the read starts, so that an early end is not missed.
  controller->setupDelegates().add(end);
  // The conditions run in order: a read that fails to start is not waited for, and the status is
  // looked at only once done has been seen.
  const bool read = controller->readAllPropertiesFromBaseAsync() == 0 &&
                    _Bench_SpinUntilOrGiveUp([&] { return end->done.load(std::memory_order_acquire); }) &&
                    end->status == 0;
  controller->setupDelegates().remove(end.get());
  return read;
}

// A controller aimed at the simulator and read once.
std::shared_ptr<WBSetupController> _Bench_ReadController(const wb::testing::SimulatedDevice& device) {
  std::shared_ptr<WBSetupController> controller = Bench_SimulatorController(device);
  return controller && _Bench_Read(controller, device) ? controller : nullptr;
}

// Takes the front of the open documents, so it finds the right one only when no other was open
// before. Null when none is open or the front one is not a WBDocument.
WBDocument* _Bench_OpenDocument() {
  const auto open = WBDocumentServices_Shared().documents();
  return open.empty() ? nullptr : dynamic_cast<WBDocument*>(open.front());
}

// Closing may leave objects to deleteLater, and processEvents alone does not carry out such
// deletions here, so they are sent explicitly. Otherwise they could pile up or fall into a later
// timed turn.
void _Bench_CloseDocuments() {
  WBDocumentController::sharedDocumentController().closeAll();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window's controller over one read base station of the simulator.
struct Picture {
  // Members are destroyed in reverse order, so the folder and the notification center must stay
  // declared before the preferences built on them.
  QTemporaryDir prefsFolder;
  wb::NotificationCenter center;
  std::unique_ptr<wb::Preferences> prefs;
  WaveboxUtilityDeskelAppDelegate appDelegate;
  std::unique_ptr<WBTopologyViewController> controller;
  std::shared_ptr<TopoInternetNode> internet;
  std::shared_ptr<TopoWaveboxDeviceNode> node;
  std::shared_ptr<WBSetupController> setup;
  NetTopoWaveboxDeviceLayer* layer = nullptr;

  // The node's own controller aimed at the simulator and read, as discovery leaves it.
  bool make(const wb::testing::SimulatedDevice& device) {
    prefs = std::make_unique<wb::Preferences>(prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                              &center);
    WaveboxUtilityDeskelAppDelegate_Install(&appDelegate);
    controller = std::make_unique<WBTopologyViewController>();
    controller->resize(760, 560);
    WBTopologyViewController::SetupOptions options;
    options.prefs = prefs.get();
    // Discovery is replaced by a function that does nothing, so the nodes come from the two calls
    // below.
    options.startDiscovery = [](TopoDiscovery*) {};
    controller->setup(&appDelegate, options);
    controller->show();
    internet = TopoInternetNode::create();
    controller->topoManager()->topologyNodeWasAddedTreeRoot(internet, internet);
    node = TopoWaveboxDeviceNode::create();
    wb::testing::SimBrowseRecordFields fields;
    // The fixture must hold "syWV" as a number, since neither the lookup nor the conversion is
    // checked.
    fields.product = static_cast<int32_t>(device.properties->get("syWV")->asNumber()->int64Value());
    node->setInfo(wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields).get());
    setup = node->config();
    if (!setup || !_Bench_Read(setup, device)) return false;
    // The read above went straight through the setup controller, so the node's read and discovery
    // states are set by hand.
    node->setConfigReadStatus(kTopoConfigRead_OK);
    node->setDiscoveryStatus(kTopoDiscovery_Complete);
    attachChildDeviceToParentWithConnectionMedium(node, internet, kTopoConnectionMedium_Ethernet);
    controller->topoManager()->topologyNodeWasAddedTreeRoot(node, internet);
    // The layer is taken from the node's context after the node joins the tree; a context of
    // another type gives null, and make fails.
    layer = dynamic_cast<NetTopoWaveboxDeviceLayer*>(node->context());
    return layer != nullptr;
  }
  // Documents close while the view controller and the delegate still exist, then the view
  // controller goes, and last the installed pointer is cleared before the appDelegate member it
  // points to is destroyed.
  ~Picture() {
    _Bench_CloseDocuments();
    controller.reset();
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
  }
  // Calls the view controller's handler directly with a default event, so the timing leaves out
  // Qt's delivery of a mouse event.
  void click(TopoLayer* target) {
    NetTopoMouseEvent event;
    controller->mouseDownInTopoView(controller->topoView(), event, target);
  }
};

// On false the skip error is already set, so callers just return.
bool _Bench_Start(benchmark::State& state, wb::testing::SimulatedDevice& device) {
  _Bench_EnsureApplication();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  WBDocumentServices_RegisterDocumentLayer();
  WBSmallSummaryPopover_Register();
  if (device.init("basestation_dualband") != 0) {
    state.SkipWithError("no simulated device");
    return false;
  }
  return true;
}

void BM_ClickUntilTheSummaryPopoverShows(benchmark::State& state) {
  // Declared before the picture, so that the simulator outlives the controllers that talk to it.
  wb::testing::SimulatedDevice device;
  if (!_Bench_Start(state, device)) return;
  Picture picture;
  if (!picture.make(device)) return state.SkipWithError("no picture");
  const QRect anchorRect(300, 200, 60, 60);
  PairedTimingTurns turns;
  // The library's own time covers both sides and the clean-up between them; only the counters tell
  // the sides apart.
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] {
      picture.click(picture.layer);
      WBPopover* popover = picture.controller->popover();
      if (popover == nullptr || !popover->isShown() || picture.controller->ssvc() == nullptr) return false;
      QCoreApplication::processEvents();  // its first paint
      return true;
    });
    // A click on the root layer, outside the timed part, ends the selection so that the next turn
    // starts afresh. Pending deletions are then sent before the anchor's clock starts.
    picture.click(picture.controller->topoView()->topoRootLayer());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Held outside the lambda so that destroying the popover is not timed.
    std::unique_ptr<WBPopover> bare;
    const double anchor = PairedTiming_Milliseconds([&] {
      bare = std::make_unique<WBPopover>(picture.controller.get());
      bare->setContentWidget(new QLabel(QStringLiteral("Bench Base")));
      bare->showRelativeToRectOfViewPreferredEdge(anchorRect, picture.controller->topoView()->viewport());
      QCoreApplication::processEvents();
      return bare->isShown();
    });
    bare.reset();
    if (time < 0 || anchor < 0) return state.SkipWithError("no popover");
    turns.add(time, anchor);
  }
  state.counters["click_ms"] = turns.timeMedian();
  state.counters["bare_popover_ms"] = turns.anchorMedian();
  // The median of each turn's ratio, not the quotient of the two medians: times 10, 20, 30 beside
  // anchors 10, 5, 20 give ratios 1, 4, 1.5 and so 1.5, while the medians give 20 / 10 = 2.
  state.counters["click_per_bare"] = turns.ratioMedian();
}
// With 30 turns the median is the element at index 30 / 2 = 15, the 16th smallest.
BENCHMARK(BM_ClickUntilTheSummaryPopoverShows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_EditUntilTheDocumentsDataLoads(benchmark::State& state) {
  wb::testing::SimulatedDevice device;
  if (!_Bench_Start(state, device)) return;
  Picture picture;
  if (!picture.make(device)) return state.SkipWithError("no picture");
  // A second controller, read beforehand, keeps the anchor's document off the node's own
  // controller and its read out of the timing.
  std::shared_ptr<WBSetupController> anchorController = _Bench_ReadController(device);
  if (!anchorController) return state.SkipWithError("no anchor controller");
  PairedTimingTurns turns;
  for (auto _ : state) {
    picture.click(picture.layer);
    // A leftover document could be the front one and be timed in place of the new one, perhaps
    // with its data already loaded.
    if (!WBDocumentServices_Shared().documents().empty()) return state.SkipWithError("a document stayed open");
    const double time = PairedTiming_Milliseconds([&] {
      picture.controller->showBaseStationInfoInSeparateWindowWithDevice(picture.layer);
      WBDocument* document = _Bench_OpenDocument();
      // A missing document or a wait past the limit makes the time -1, which ends the benchmark
      // below before it can enter the medians.
      return document != nullptr && _Bench_SpinUntilOrGiveUp([&] { return document->dataIsLoaded(); });
    });
    // Closed before the anchor runs, so that the two documents are not open together.
    _Bench_CloseDocuments();
    std::unique_ptr<WBDocument> bare;
    const double anchor = PairedTiming_Milliseconds([&] {
      bare = std::make_unique<WBDocument>();
      bare->setDisplayedAsASheet(false);
      bare->setSetupController(anchorController);
      bare->showDocument(nullptr);
      return _Bench_SpinUntilOrGiveUp([&] { return bare->dataIsLoaded(); });
    });
    bare.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (time < 0 || anchor < 0) return state.SkipWithError("no data");
    turns.add(time, anchor);
  }
  state.counters["edit_ms"] = turns.timeMedian();
  state.counters["bare_document_ms"] = turns.anchorMedian();
  state.counters["edit_per_bare"] = turns.ratioMedian();
  anchorController->closeAllConnections(true);
}
BENCHMARK(BM_EditUntilTheDocumentsDataLoads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
