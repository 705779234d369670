#pragma once
// The product-data cache: identity bundles of products this build does not
// know, kept in the program's caches folder as "identityInfo-<product ID>.bundle"
// folders. A bundle holds "Resources/IdentityInfo.plist" (the product
// information dictionary) and "Resources/Localizable.plist" (its default
// string table, key -> text). Reads only; filling the cache belongs to the
// software update. Any thread may call; results are owned by the caller.
#include "host/values/value.h"

#include <cstdint>
#include <memory>
#include <string>

struct WBDataBundle {
  std::string path;  // the bundle folder
};
using WBDataBundleRef = std::shared_ptr<const WBDataBundle>;

// The bundle folder of the product, whether or not it exists; empty when no
// caches folder is known.
std::string WBDataCache_CopyBundlePath(uint32_t productID);
// Null for product ID 0 or when nothing exists at the bundle's path.
WBDataBundleRef WBDataCache_GetBundleForProductID(uint32_t productID);
// The dictionary of the bundle's "IdentityInfo" resource; null for product
// ID 0, no bundle, or a resource that is missing or not a dictionary.
wb::Ref<wb::Dictionary> WBDataCache_GetIdentityInfo(uint32_t productID);
// False only when the product's cached bundle asks for a newer program: its
// identity information's "minimumLibConfigVersion" is above the program's
// version, or the bundle has no readable identity information. Product 0,
// products with a built-in name and products without a cached bundle are
// supported.
bool WBDataCache_IsProductIDSupported(uint32_t productID);
// The bundle's localized text for `key`, or the key itself when it has none.
wb::Ref<wb::String> WBDataBundle_CopyLocalizedString(const WBDataBundle& bundle, const char* key);

// Registers the cache as the product-data service of the layers below.
void WBDataCache_RegisterProductDataService();

// The product ID an image name encodes: the integer value of its text before
// the first "-" ("120-2D~deskel" gives 120); 0 for no name or a value below 1.
uint32_t WBDataCache_GetProductIDFromImageName(const char* imageName);
