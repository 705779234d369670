#pragma once
// What the benchmarks over a simulated base station on loopback share: the
// end of a read as a setup delegate sees it, a setup controller aimed at
// the simulator with its password known (as a stored one would be), and a
// spin of the main loop until a condition holds.
#include "device/bsref/bsref_internal.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "setup/controllers/wb_setup_controller.h"
#include "testing/basestation_sim/simulated_device.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <functional>
#include <memory>

// The end of a read.
class BenchReadEnd final : public SetupUIDelegate {
 public:
  std::atomic<bool> done{false};
  MXPStatus status = 0;
  bool implements(Operation operation) const override { return operation == Operation::ProgressUpdated; }
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus result, const wb::Dictionary*,
                                                        WBSetupController*) override {
    if (selector != eBSConfigurationProgressSelector_ReadComplete) return;
    status = result;
    done.store(true, std::memory_order_release);
  }
};

inline void Bench_SpinUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// A controller aimed at the simulator, its password known; null on failure.
inline std::shared_ptr<WBSetupController> Bench_SimulatorController(const wb::testing::SimulatedDevice& device) {
  std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
  if (!controller) return nullptr;
  wb::testing::SimBrowseRecordFields fields;
  fields.product = static_cast<int32_t>(device.properties->get("syWV")->asNumber()->int64Value());
  controller->setHailnetRecord(wb::testing::SimDevice_CopyBrowseRecord(device.sim.address(), fields).get());
  BSRef ref = controller->bsRef();
  if (!ref || BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(device.sim.password()).get()) != 0) return nullptr;
  return controller;
}
