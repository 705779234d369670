// The question dispatcher's own cost: question 5 with one entry and no
// chooser, posted by a worker and answered by AssistantCallbackController,
// timed in turns beside the engine core's question answered inside a bare
// callback (the anchor, as in assistant_bench). Each side runs a batch of
// round trips per turn; the medians and their ratio come out as counters.
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/assistant_callback_controller.h"

#include "bench/paired_timing.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

constexpr int kBatch = 200;

void _Bench_EnsureApplication() {
  static int argc = 1;
  static char name[] = "question_dispatch_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

MXPStatus _Bench_AnswerAtOnce(AssistantCallbackContextRef question, eAssistantCallback, void*) {
  return BSAssistant_CallbackWithFinalResult(question, 0);
}

// A running context with `callback`, and a worker that asks it questions.
struct Asker {
  AssistantContextRef context = nullptr;
  DispatchQueueRef worker = DispatchQueue_CreateSerial("bench worker");
  wb::Ref<wb::Dictionary> choices = wb::Dictionary::create();

  Asker(assistant_callback_t callback, void* refcon) {
    BSAssistant_ContextCreate(&context);
    BSAssistant_SetAssistantCallback(context, callback, refcon);
    BSAssistant_SetToRunningState(context);
    choices->set("Home", wb::MakeNumber(1));
  }
  ~Asker() { BSAssistant_ContextRelease(context); }

  // `kBatch` questions 5, one after the other; false when one is not answered 0.
  bool askBatch() {
    std::atomic<bool> done{false};
    bool ok = true;
    DispatchQueue_Async(worker, [&] {
      for (int i = 0; i < kBatch && ok; ++i) {
        AssistantCallbackContextRef question;
        ok = BSAssistant_CallbackContextCreate(context, &question) == 0 &&
             BSAssistant_CallbackSetParam(question, kBSAssistantCallback_AskUserDictionary, choices.get()) == 0 &&
             BSAssistant_CallbackPerform(question, eAssistantCallback_ChooseFromList) == 0 &&
             BSAssistant_Wait(question) == 0 && BSAssistant_CallbackGetFinalResult(question) == 0;
        BSAssistant_CallbackContextRelease(question);
      }
      done.store(true, std::memory_order_release);
      MainLoop_Post([] {});  // wakes the spinning loop
    });
    while (!done.load(std::memory_order_acquire)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return ok;
  }
};

void BM_ChooseFromOneEntryWithoutAChooser(benchmark::State& state) {
  _Bench_EnsureApplication();
  std::shared_ptr<AssistantCallbackController> controller = AssistantCallbackController::create();
  Asker dispatched(controller->assistantCallback(), controller->assistantCallbackRefcon());
  Asker anchor(_Bench_AnswerAtOnce, nullptr);
  std::vector<double> times, anchors, ratios;
  for (auto _ : state) {
    const double time = PairedTiming_Milliseconds([&] { return dispatched.askBatch(); });
    const double anchorTime = PairedTiming_Milliseconds([&] { return anchor.askBatch(); });
    if (time < 0 || anchorTime < 0) {
      state.SkipWithError("a question was not answered 0");
      return;
    }
    times.push_back(time);
    anchors.push_back(anchorTime);
    ratios.push_back(time / anchorTime);
  }
  state.counters["dispatch_us_per_question"] = PairedTiming_Median(times) * 1000 / kBatch;
  state.counters["anchor_us_per_question"] = PairedTiming_Median(anchors) * 1000 / kBatch;
  state.counters["dispatch_per_anchor"] = PairedTiming_Median(ratios);
  BSAssistant_ForgetCallbacks(dispatched.context);
}
BENCHMARK(BM_ChooseFromOneEntryWithoutAChooser)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
