#pragma once
// What topology discovery asks of the software-update layer, answered by
// that layer: the version builders of a base station's firmware and the
// update feed's firmware questions. The application shell registers them
// at start-up, before discovery starts.
#include "topology/engine/topo_software_update.h"

// The update feed as the software-update utilities serve it: the feed the
// user's settings choose, downloaded, verified and cached by that layer.
class SoftwareUpdateFeed final : public UpdateFeed {
 public:
  uint32_t getFeedFlags(bool synchronous) override;
  bool isFirmwareUpdateAvailable(uint32_t flags, wb::Dictionary* info) override;
  wb::Ref<wb::Dictionary> copyRetiredFirmwareUpdateInfo(uint32_t flags, const wb::Dictionary* info) override;
};

// Registers the version builders and a SoftwareUpdateFeed with topology.
void TopologyUpdateServices_Register();
// Takes both away again (for tests and the shell's shutdown).
void TopologyUpdateServices_Unregister();
