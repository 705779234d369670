/*
 * Keeps one process-wide pointer to a table of functions and forwards each request to it. The
 * release store in the registration pairs with the acquire load in the request, so a thread that
 * sees the pointer also sees the table's contents.
 */
#include "device/basestation/settings_override_service.h"

#include <atomic>

static std::atomic<const SettingsOverrideService*> gSettingsOverrideService{nullptr};

void SettingsOverrideService_Register(const SettingsOverrideService* service) {
  gSettingsOverrideService.store(service, std::memory_order_release);
}

wb::Ref<wb::Dictionary> SettingsOverrideService_CopyChangedValues(const wb::Dictionary* retiredInfo,
                                                                  const wb::Dictionary* original,
                                                                  const wb::Dictionary* pending) {
  const SettingsOverrideService* service = gSettingsOverrideService.load(std::memory_order_acquire);
  // The pointer is loaded once, so the check and the call use the same table even if another
  // thread registers a new one in between.
  if (!service || !service->copyChangedValues) return nullptr;
  return service->copyChangedValues(retiredInfo, original, pending);
}
