/*
 * Finds cached product bundles on disk, reads their property lists and decides whether the running
 * program is new enough for a product. A lookup goes from product ID to path, then to an existence
 * check, then to reading one resource. No bundle content is kept between calls, so each call sees
 * the disk as it is then. Registration hands three of these functions to the lower layers as a
 * table.
 */
#include "update/wb_data_cache.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/product_data_service.h"
#include "core/values/property_list_file.h"
#include "host/folders/app_folders.h"
#include "update/software_update_utilities.h"

#include <sys/stat.h>

WB_LOG_CATEGORY_DEFINE(data_cache, "data_cache", kLogLevelOff, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;

// Null covers a missing file, a failed parse and a root that is not a dictionary. In the last case
// the logged status can be that of success.
static Ref<Dictionary> _WBDataBundle_ReadResource(const WBDataBundle& bundle, const char* name) {
  std::string path = bundle.path + "/Resources/" + name + ".plist";
  wb::ValuePtr value;
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &value);
  if (status != kMXPStatus_NoError || !value || !value->asDictionary()) {
    WB_LOG(data_cache, kLogLevelInfo, "### bundle resource %s unreadable: %d\n", name, status);
    return nullptr;
  }
  // The result needs a reference of its own, because the local value gives up its reference on
  // return.
  return Ref<Dictionary>::retain(value->asDictionary());
}

std::string WBDataCache_CopyBundlePath(uint32_t productID) {
  std::string caches = wb::AppFolders_PathWithoutCreating(wb::AppFolder::Caches);
  if (caches.empty()) return std::string();
  return caches + "/identityInfo-" + std::to_string(productID) + ".bundle";
}

WBDataBundleRef WBDataCache_GetBundleForProductID(uint32_t productID) {
  if (productID == 0) return nullptr;
  std::string path = WBDataCache_CopyBundlePath(productID);
  if (path.empty()) return nullptr;
  WB_LOG(data_cache, kLogLevelTrace, "Checking for cache file: %s\n", path.c_str());
  struct stat info;
  // This asks only whether something exists at the path. A damaged bundle still counts as found
  // and shows up later, when a resource read gives null.
  if (stat(path.c_str(), &info) != 0) return nullptr;
  return std::make_shared<const WBDataBundle>(WBDataBundle{path});
}

Ref<Dictionary> WBDataCache_GetIdentityInfo(uint32_t productID) {
  WBDataBundleRef bundle = WBDataCache_GetBundleForProductID(productID);
  return bundle ? _WBDataBundle_ReadResource(*bundle, "IdentityInfo") : nullptr;
}

bool WBDataCache_IsProductIDSupported(uint32_t productID) {
  // The built-in name is asked before the disk, so a cached bundle cannot make a product
  // unsupported that the program already knows.
  if (productID == 0 || !LocString_SettingValueName("syWV", productID)->empty()) return true;
  WBDataBundleRef bundle = WBDataCache_GetBundleForProductID(productID);
  if (!bundle) return true;
  Ref<Dictionary> info = _WBDataBundle_ReadResource(*bundle, "IdentityInfo");
  // An existing bundle without readable identity is refused, whereas a product with no bundle at
  // all was accepted above.
  if (!info) {
    WB_LOG(data_cache, kLogLevelNotice, "### product %u: cached bundle without identity information\n", productID);
    return false;
  }
  const wb::Value* minimum = info->get("minimumLibConfigVersion");
  if (!minimum) return true;
  const String* text = minimum->asString();
  // Only a minimum strictly newer than the program refuses the product. With program 7.7, a
  // minimum of "7.8" compares as 1 and is refused, while "7.7.0" compares as 0 and passes. A
  // minimum that is not text or does not parse also passes. The log below may use the text because
  // a missing one always counts as supported.
  const bool supported =
      !text ||
      SoftwareUpdateUtilities_CompareVersions(text->str().c_str(), SoftwareUpdateUtilities_ProgramVersion()) != 1;
  if (!supported) {
    WB_LOG(data_cache, kLogLevelNotice, "### product %u needs program version %s or later\n", productID,
           text->str().c_str());
  }
  return supported;
}

Ref<String> WBDataBundle_CopyLocalizedString(const WBDataBundle& bundle, const char* key) {
  if (!key) return String::create("");
  Ref<Dictionary> strings = _WBDataBundle_ReadResource(bundle, "Localizable");
  const wb::Value* text = strings ? strings->get(key) : nullptr;
  // The string belongs to the dictionary read here, so it is retained to outlive it.
  if (text && text->asString()) return Ref<String>::retain(const_cast<String*>(text->asString()));
  return String::create(key);
}

// Null here means no bundle, which a caller can tell apart from a bundle without the text, where
// the key itself comes back.
static Ref<String> _WBDataCache_CopyBundleString(uint32_t productID, const char* key) {
  WBDataBundleRef bundle = WBDataCache_GetBundleForProductID(productID);
  return bundle ? WBDataBundle_CopyLocalizedString(*bundle, key) : nullptr;
}

void WBDataCache_RegisterProductDataService() {
  // The table is static because its address is handed over and must stay valid after this function
  // returns.
  static const ProductDataService service{_WBDataCache_CopyBundleString, WBDataCache_GetIdentityInfo,
                                          WBDataCache_IsProductIDSupported};
  ProductDataService_Register(&service);
}

uint32_t WBDataCache_GetProductIDFromImageName(const char* imageName) {
  WB_LOG(data_cache, kLogLevelTrace, "image name %s\n", imageName ? imageName : "(null)");
  if (!imageName) return 0;
  // The integer value of the first part, as a decimal text reads: leading
  // blanks, a sign, then digits up to the first other character; clamped.
  const char* p = imageName;
  while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamping after each digit keeps the next step within 64 bits however long the text is:
    // "99999999999" ends as 2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  // "-120" and a name with no leading digits, such as "D120", both give 0, the value the lookups
  // above treat as no product.
  if (negative || value < 1) return 0;
  return (uint32_t)value;
}
