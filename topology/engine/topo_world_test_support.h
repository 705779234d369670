#pragma once
// Test code only: what an engine started over the simulated network world
// needs around it: the services the program registers at start-up (its
// version builders, a firmware feed with nothing in it, the disk task
// controllers, the activity back end) and the host's wired network.
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "host/activity/process_activity.h"
#include "settings/settings_table.h"
#include "testing/network_world/network_world.h"
#include "topology/engine/topo_disk_task_controller.h"
#include "topology/engine/topo_software_update.h"
#include "update/software_update_utilities.h"

#include <memory>
#include <string>

namespace topo_testing {

// A feed that offers no firmware and knows none retired.
class EmptyFeed final : public UpdateFeed {
 public:
  uint32_t getFeedFlags(bool) override { return 0; }
  bool isFirmwareUpdateAvailable(uint32_t, wb::Dictionary*) override { return false; }
  wb::Ref<wb::Dictionary> copyRetiredFirmwareUpdateInfo(uint32_t, const wb::Dictionary*) override { return nullptr; }
};

inline void RegisterWorldEngineServices(const std::shared_ptr<wb::ProcessActivityFake>& activities) {
  static const FirmwareVersionService versionBuilders = {SoftwareUpdateUtilities_CopyDeviceVersionInfo,
                                                         SoftwareUpdateUtilities_CopyRecordVersionInfo};
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Finalize();
  SettingsProtocol_Initialize();
  FirmwareVersionService_Register(&versionBuilders);
  UpdateFeed_Register(std::make_shared<EmptyFeed>());
  DiskTaskController_RegisterFactory(DiskTaskController_interim::factory());
  wb::ProcessActivity_SetBackend(activities);
}

inline void UnregisterWorldEngineServices() {
  DiskTaskController_RegisterFactory(nullptr);
  UpdateFeed_Register(nullptr);
  FirmwareVersionService_Register(nullptr);
  wb::ProcessActivity_SetBackend(std::make_shared<wb::ProcessActivityFake>());
  SettingsProtocol_Finalize();
}

// The host on a wired network at 10.77.1.20 whose router, 10.77.1.1, has
// the hardware address `routerMAC`.
inline void AddHostWiredNetwork(wb::testing::NetworkWorld& world, const std::string& routerMAC) {
  auto store = world.wifi().store;
  store->addService("wired", "en0", wb::kNetConfigType_Ethernet);
  wb::Ref<wb::Dictionary> state = wb::Dictionary::create();
  wb::Ref<wb::Array> addresses = wb::Array::create();
  addresses->append(wb::MakeString("10.77.1.20"));
  state->set(wb::kNetConfigKey_Addresses, addresses);
  state->set(wb::kNetConfigKey_NetworkSignature,
             wb::MakeString("IPv4.Router=10.77.1.1;IPv4.RouterHardwareAddress=" + routerMAC));
  store->setValue(wb::NetConfigKey_ServiceState("wired", wb::kNetConfigEntity_IPv4), state);
  store->commitChanges();
}

}  // namespace topo_testing
