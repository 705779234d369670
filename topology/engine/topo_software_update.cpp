/*
 * Keeps two process-wide registrations and forwards questions to them: a table of version-building
 * functions behind an atomic pointer, and a shared update feed behind a mutex. A builder also
 * answers null when the registered table leaves its function out.
 */
#include "topology/engine/topo_software_update.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<const FirmwareVersionService*> gVersionService{nullptr};
std::mutex gFeedLock;
std::shared_ptr<UpdateFeed> gFeed;  // guarded by gFeedLock

}  // namespace

void FirmwareVersionService_Register(const FirmwareVersionService* service) {
  // Pairs with the acquire loads in the two builders: a thread that sees the pointer also sees the
  // table as it was filled in before registration.
  gVersionService.store(service, std::memory_order_release);
}

wb::Ref<wb::Dictionary> FirmwareVersionService_CopyDeviceVersionInfo(const wb::Dictionary* record) {
  const FirmwareVersionService* service = gVersionService.load(std::memory_order_acquire);
  return service && service->copyDeviceVersionInfo ? service->copyDeviceVersionInfo(record) : nullptr;
}

wb::Ref<wb::Dictionary> FirmwareVersionService_CopyRecordVersionInfo(BSRef device) {
  const FirmwareVersionService* service = gVersionService.load(std::memory_order_acquire);
  return service && service->copyRecordVersionInfo ? service->copyRecordVersionInfo(device) : nullptr;
}

void UpdateFeed_Register(std::shared_ptr<UpdateFeed> feed) {
  std::lock_guard<std::mutex> guard(gFeedLock);
  gFeed = std::move(feed);
}

std::shared_ptr<UpdateFeed> UpdateFeed_Get() {
  std::lock_guard<std::mutex> guard(gFeedLock);
  // The copy made under the lock keeps the feed alive for the caller even if another one is
  // registered meanwhile.
  return gFeed;
}
