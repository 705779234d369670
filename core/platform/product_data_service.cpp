/*
 * Holds one process-wide pointer to a table of functions and forwards each query through it. Every
 * forwarder loads the pointer once and falls back to a default when the table or the needed entry
 * is null.
 */
#include "core/platform/product_data_service.h"

#include <atomic>

static std::atomic<const ProductDataService*> gProductDataService{nullptr};

void ProductDataService_Register(const ProductDataService* service) {
  // Release pairs with the acquire loads below, so a thread that sees the pointer also sees the
  // table's fields filled in before registration.
  gProductDataService.store(service, std::memory_order_release);
}

wb::Ref<wb::String> ProductDataService_CopyBundleString(uint32_t productID, const char* key) {
  const ProductDataService* service = gProductDataService.load(std::memory_order_acquire);
  if (!service || !service->copyBundleString || !key) return nullptr;
  return service->copyBundleString(productID, key);
}

wb::Ref<wb::Dictionary> ProductDataService_CopyIdentityInfo(uint32_t productID) {
  const ProductDataService* service = gProductDataService.load(std::memory_order_acquire);
  if (!service || !service->copyIdentityInfo) return nullptr;
  return service->copyIdentityInfo(productID);
}

bool ProductDataService_IsProductIDSupported(uint32_t productID) {
  const ProductDataService* service = gProductDataService.load(std::memory_order_acquire);
  // Without an answer the product counts as supported, unlike the null results above.
  if (!service || !service->isProductIDSupported) return true;
  return service->isProductIDSupported(productID);
}
