#pragma once
// What topology discovery uses of the software-update layer, which sits
// beside it and is not linked here: the builders of a base station's
// firmware version information, and the update feed's firmware questions.
// The application shell registers both at start-up
// (TopologyUpdateServices_Register); with nothing registered the builders
// answer none and the feed offers nothing. Any thread may call;
// registration happens before discovery starts.
#include "device/bsref/bsref.h"
#include "host/values/value.h"

#include <cstdint>
#include <memory>

// The version builders ({"productID", "currentVersion",
// "currentSourceVersion"}, new and mutable).
struct FirmwareVersionService {
  // From a browse record's TXT data; null without a record.
  wb::Ref<wb::Dictionary> (*copyDeviceVersionInfo)(const wb::Dictionary* record);
  // From a device's settings as last read; null before they were read.
  wb::Ref<wb::Dictionary> (*copyRecordVersionInfo)(BSRef device);
};

// `service` (null unregisters) must live until it is replaced.
void FirmwareVersionService_Register(const FirmwareVersionService* service);
// Null when nothing is registered.
wb::Ref<wb::Dictionary> FirmwareVersionService_CopyDeviceVersionInfo(const wb::Dictionary* record);
wb::Ref<wb::Dictionary> FirmwareVersionService_CopyRecordVersionInfo(BSRef device);

// The update feed as firmware checks ask it. Flags select the feed and how
// it is fetched (the software-update layer's flag set).
class UpdateFeed {
 public:
  virtual ~UpdateFeed() = default;
  // The flags of the feed the user's settings choose; `synchronous` false
  // refreshes a stale feed in the background.
  virtual uint32_t getFeedFlags(bool synchronous) = 0;
  // True when the feed has firmware newer than `info` describes; the newest
  // entry's fields ("version" among them) are then written into `info`.
  virtual bool isFirmwareUpdateAvailable(uint32_t flags, wb::Dictionary* info) = 0;
  // The retired-firmware record the device matches, or null.
  virtual wb::Ref<wb::Dictionary> copyRetiredFirmwareUpdateInfo(uint32_t flags, const wb::Dictionary* info) = 0;
};

// Null unregisters. The feed is held until it is replaced.
void UpdateFeed_Register(std::shared_ptr<UpdateFeed> feed);
// The registered feed, or null.
std::shared_ptr<UpdateFeed> UpdateFeed_Get();
