#pragma once
// What the product-data cache (the software-update layer, above this one)
// offers the layers below it: the localized names and the identity
// information of products this build does not know. The update layer
// registers its implementation at start-up; until then, and in programs
// without it, every product has no cached data. Any thread may call.
#include "host/values/value.h"

#include <cstdint>

struct ProductDataService {
  // The string `key` of the default string table of the product's cached
  // bundle, or null (no bundle, no such key).
  wb::Ref<wb::String> (*copyBundleString)(uint32_t productID, const char* key);
  // The product's identity-information dictionary, or null.
  wb::Ref<wb::Dictionary> (*copyIdentityInfo)(uint32_t productID);
  // False only when this program is too old for the product's cached bundle.
  bool (*isProductIDSupported)(uint32_t productID);
};

// `service` (may be null to unregister) must live until it is replaced.
void ProductDataService_Register(const ProductDataService* service);

// Null-safe forwarders: null when nothing is registered.
wb::Ref<wb::String> ProductDataService_CopyBundleString(uint32_t productID, const char* key);
wb::Ref<wb::Dictionary> ProductDataService_CopyIdentityInfo(uint32_t productID);
// True when nothing is registered: without cached bundles every product is supported.
bool ProductDataService_IsProductIDSupported(uint32_t productID);
