/*
 * Answers questions about a base station by asking the setup controller its node holds. Each
 * method runs its question on the main thread and waits for it, so the locals captured by
 * reference are filled in before the method returns.
 */
#include "topology/engine/topo_station_reads.h"

#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/nodes/topo_wavebox_device_node.h"

namespace {

class ControllerReader final : public TopoStationReader {
 public:
  MXPStatus copyValueForBSSetting(const TopoWaveboxDeviceNode& node, MXPPropertyCode code,
                                  wb::ValuePtr* outValue) override {
    MXPStatus status = kMXPStatus_NotInitialized;
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      // A node without a controller keeps the initial status, so the caller gets
      // kMXPStatus_NotInitialized and outValue is not written.
      if (auto controller = node.config()) status = controller->copyValueForBSSetting(outValue, code);
    });
    return status;
  }
  MXPStatus copyValueForSettingPath(const TopoWaveboxDeviceNode& node, const char* path,
                                    wb::ValuePtr* outValue) override {
    MXPStatus status = kMXPStatus_NotInitialized;
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      if (auto controller = node.config()) status = controller->copyValueForSettingPath(outValue, path);
    });
    return status;
  }
  bool hasMXPFeature(const TopoWaveboxDeviceNode& node, MXPPropertyCode code) override {
    bool has = false;
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      if (auto controller = node.config()) has = controller->hasMXPFeature(code);
    });
    return has;
  }
};

}  // namespace

TopoStationReader& TopoStationReader_SetupControllers() {
  // Built on first use, which C++ makes thread-safe, and shared by every caller; the reader has no
  // state of its own.
  static ControllerReader reader;
  return reader;
}
