// The setup assistant's window: from controllerWithParametersDelegate to the
// first painted window (the window controller, its view controller over
// scripted engine fronts, the machine's start and the first page), beside
// building the same compiled forms and painting them without the
// controllers, timed in turns on the offscreen platform.
#include "setup/assistant/assistant_window_controller.h"
#include "testing/assistant_script/scripted_assistant_machine.h"
#include "ui_AssistantNSViewController.h"
#include "ui_WaveboxAssistantController.h"

#include "paired_timing.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "assistant_window_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

class _IgnoringDelegate : public WaveboxAssistantControllerDelegate {
 public:
  void waveboxAssistantCompleteResult(WaveboxAssistantController*, MXPStatus) override {}
};

bool _OpenAndPaintAssistant(const wb::Dictionary* params, ScriptedHostNetwork* network) {
  static _IgnoringDelegate delegate;
  AssistantViewControllerServices services;
  services.fronts = [](AssistantCallbackUIDelegate*) { return std::make_unique<ScriptedEngineFronts>(); };
  services.network = network;
  std::unique_ptr<WaveboxAssistantController> window =
      WaveboxAssistantController::controllerWithParametersDelegate(params, &delegate, nullptr, std::move(services));
  if (!window) return false;
  const QImage painted = window->grab().toImage();
  return !painted.isNull();
}

bool _BuildAndPaintForms() {
  QWidget window;
  Ui::WaveboxAssistantController windowForm;
  windowForm.setupUi(&window);
  auto* content = new QWidget(&window);
  Ui::AssistantNSViewController contentForm;
  contentForm.setupUi(content);
  window.resize(content->size());
  window.show();
  const QImage painted = window.grab().toImage();
  return !painted.isNull();
}

void BM_AssistantWindowBesideItsForms(benchmark::State& state) {
  _Bench_EnsureApplication();
  ScriptedHostNetwork network;
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  params->set(kWaveboxAssistantParam_DeviceMACAddr, wb::MakeString("02:81:00:00:00:01"));
  PairedTimingTurns turns;
  for (auto _ : state) {
    const double assistant = PairedTiming_Milliseconds([&] { return _OpenAndPaintAssistant(params.get(), &network); });
    const double forms = PairedTiming_Milliseconds(_BuildAndPaintForms);
    if (assistant < 0 || forms < 0) {
      state.SkipWithError("a side failed");
      break;
    }
    turns.add(assistant, forms);
    QCoreApplication::processEvents();  // what either side posted goes before the next turn
  }
  state.counters["window_per_forms"] = turns.ratioMedian();
  state.counters["window_ms"] = turns.timeMedian();
  state.counters["forms_ms"] = turns.anchorMedian();
}
BENCHMARK(BM_AssistantWindowBesideItsForms)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
