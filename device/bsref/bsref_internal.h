#pragma once
// The handle's record, for the device operations over a handle.
#include "device/bsref/bsref.h"
#include "core/log/log.h"

#include <mutex>
#include <string>

WB_LOG_CATEGORY_EXTERN(basestation_api);

struct BSRefRecord {
  uint32_t flags = 0;
  BaseStation* model = nullptr;
  // The client and the monitoring channel change under ioLock: BSCancelIO
  // reaches them from another thread.
  std::mutex ioLock;
  MXPClientRef client = nullptr;
  bool clientCancelled = false;  // the next operation takes a fresh client
  MXPMonitoringClientRef monitor = nullptr;
};

// Where and how a device operation reaches the device: the handle's client
// (BSCopyClientForOperation), the connection address and the model's password.
struct BSDeviceLink {
  MXPClientRef client = nullptr;
  std::string address;
  std::string password;
};
MXPStatus BSCopyDeviceLink(BSRef ref, BSDeviceLink* outLink);

// A handle with the parts the flags name; on failure nothing is handed out.
MXPStatus BSRefCreate(uint32_t flags, BSRef* outRef);

// After a profile switch of a device without "wiPL": the legacy radio
// settings are those of the new profile, so a pending "WiFi" edit (made in
// the profile left, and already kept in it) is dropped before "WiFi" is
// rebuilt from them; else it would shadow the new radio settings and go
// back into them before the next write.
MXPStatus BSRebuildWiFiAfterProfileSwitch(BSRef ref);

// One of the 31 radio settings that devices without "wiPL" keep at the top level.
bool BSIsLegacyRadioCode(MXPPropertyCode code);
