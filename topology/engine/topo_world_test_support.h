#pragma once
// Test code only: what an engine started over the simulated network world
// needs around it: the services the program registers at start-up (its
// version builders, a firmware feed with nothing in it, the disk task
// controllers, the activity back end).
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "host/activity/process_activity.h"
#include "settings/settings_table.h"
#include "testing/network_world/network_world.h"
#include "topology/engine/recording_disk_task_controller.h"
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
  DiskTaskController_RegisterFactory(RecordingDiskTaskController::factory());
  wb::ProcessActivity_SetBackend(activities);
}

inline void UnregisterWorldEngineServices() {
  DiskTaskController_RegisterFactory(nullptr);
  UpdateFeed_Register(nullptr);
  FirmwareVersionService_Register(nullptr);
  wb::ProcessActivity_SetBackend(std::make_shared<wb::ProcessActivityFake>());
  SettingsProtocol_Finalize();
}

}  // namespace topo_testing
