/*
 * Decides which product bundles the update feed offers are worth fetching, then installs them into
 * the product-data cache. The feed walk compares each listed version with the cached one,
 * downloads an archive with its signature and hands it to the save step. That step unpacks into a
 * hidden folder beside the bundle and exchanges the two, so readers find either the old bundle or
 * the new one and not a half-written mix. The cache folder on disk is the state these functions
 * share: the version check reads what an earlier install left there. A refresh notification goes
 * out after a successful install during the feed walk.
 */
#include "update/data_cache_install.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/zip_archive.h"
#include "core/values/atomic_file_write.h"
#include "core/values/cf_typed_value.h"
#include "core/values/property_list_file.h"
#include "host/notify/notification_center.h"
#include "update/software_update_feed.h"
#include "update/software_update_utilities.h"
#include "update/wb_data_cache.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <stdio.h>

// The product-data cache logs in one category, defined by its readers.
WB_LOG_CATEGORY_EXTERN(data_cache);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace fs = std::filesystem;

namespace {

// A product counts as built in when the program's own strings hold a name for it.
bool _IsBuiltInProduct(uint32_t productID) { return !LocString_SettingValueName("syWV", productID)->empty(); }

// Drops one trailing slash first, so a folder entry yields its own name: "Resources/" gives
// "Resources" and "Resources/._a" gives "._a".
std::string_view _LastComponent(std::string_view name) {
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  const size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The "__DESKELOS" test looks at the start of the full name and so covers everything below that
// folder; the other two look at the last component at whatever depth it stands.
bool _IsSkippedName(std::string_view name) {
  const std::string_view last = _LastComponent(name);
  return last.starts_with("._") || name.starts_with("__DESKELOS") || last == ".DS_Store";
}

// An entry name that could write outside the folder fails the archive.
bool _IsSafeName(std::string_view name) {
  // The empty test must come before front(), and it also lets _Unpack call back() on the name.
  if (name.empty() || name.front() == '/') return false;
  // Refuses two dots anywhere in the name, not just as a whole component, so "Resources/..hidden"
  // fails too.
  if (name.find("..") != std::string_view::npos) return false;
  // A NUL would cut the path short once it is passed on as a C string, so the file written would
  // not be the one named.
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  return true;
}

// The inflated size the entry's central header declares.
uint64_t _DeclaredSize(const ZipArchive& archive) {
  // The field is little-endian: bytes 00 01 00 00 give 256. Each byte is widened to 64 bits before
  // its shift, so a high top byte cannot reach the sign bit of an int.
  const uint8_t* field = archive.currentHeader + 24;
  return uint64_t{field[0]} | uint64_t{field[1]} << 8 | uint64_t{field[2]} << 16 | uint64_t{field[3]} << 24;
}

// Keeps the result in the same parent folder, which the later rename relies on. For
// "identityInfo-121.bundle" it gives ".identityInfo-121.bundle.tmp-" followed by 16 hex digits.
std::string _UniqueSibling(const std::string& path) {
  std::random_device random;
  char suffix[32];
  // The suffix takes 5 characters plus two groups of 8 hex digits, 21 in all, and fits the buffer
  // with its terminator.
  snprintf(suffix, sizeof suffix, ".tmp-%08x%08x", random(), random());
  const fs::path target(path);
  return (target.parent_path() / ("." + target.filename().string() + suffix)).string();
}

// Unpacks the archive into `folder` (new); false on any failure.
bool _Unpack(const wb::Data& archiveData, const std::string& folder) {
  ZipArchive archive;
  MXPStatus status = ZipArchive_Open(archiveData.bytes(), archiveData.size(), &archive);
  // Opening does not select an entry; this step moves to the first one. A status other than
  // success here, the end of the entries included, counts as failure.
  if (status == kMXPStatus_NoError) status = ZipArchive_NextEntry(&archive);
  if (status != kMXPStatus_NoError) {
    WB_LOG(data_cache, kLogLevelError, "### archive does not open: %d\n", status);
    return false;
  }
  uint64_t total = 0;
  for (;;) {
    const char* nameBytes = nullptr;
    size_t nameLength = 0;
    if (ZipArchive_GetEntryName(&archive, &nameBytes, &nameLength) != kMXPStatus_NoError || !nameBytes) return false;
    const std::string_view name(nameBytes, nameLength);
    // Checked before the skip test, so an unsafe name fails the archive even when its entry would
    // have been skipped.
    if (!_IsSafeName(name)) {
      WB_LOG(data_cache, kLogLevelError, "### archive entry with an unsafe name refused\n");
      return false;
    }
    WB_LOG(data_cache, kLogLevelTrace, "filename: %.*s\n", static_cast<int>(nameLength), nameBytes);
    const std::string path = folder + "/" + std::string(name);
    std::error_code error;
    // Skipped entries are neither extracted nor counted towards the total size.
    if (_IsSkippedName(name)) {
      // not part of the bundle
    } else if (name.back() == '/') {
      // The error code is tested and not the return value, which is false when the folder already
      // exists.
      fs::create_directories(path, error);
      if (error) return false;
    } else {
      const uint64_t declared = _DeclaredSize(archive);
      // Added before the check, so the entry at hand counts: four entries of 64 MiB just fit the
      // 256 MiB cap, and one more byte fails. The sum cannot wrap, because the loop ends as soon
      // as it passes the cap.
      total += declared;
      if (declared > kDataCache_MaximumEntryBytes || total > kDataCache_MaximumArchiveBytes) {
        WB_LOG(data_cache, kLogLevelError, "### archive entry over the size caps\n");
        return false;
      }
      const uint8_t* bytes = nullptr;
      size_t length = 0;
      std::unique_ptr<uint8_t[]> buffer;
      status = ZipArchive_ExtractEntry(&archive, &bytes, &length, &buffer);
      // The caps were applied to the declared size, so the extracted length has to match it for
      // them to mean anything.
      if (status != kMXPStatus_NoError || length != declared) {
        WB_LOG(data_cache, kLogLevelError, "### archive entry does not extract: %d\n", status);
        return false;
      }
      // An archive need not list its folders; a file's parents are made here when no folder entry
      // came before it.
      fs::create_directories(fs::path(path).parent_path(), error);
      // A folder error is turned into a status so that it shares the log line and the exit with a
      // failed write.
      status = error ? kMXPStatus_ConversionFailed : AtomicFile_Write(path.c_str(), {bytes, length});
      WB_LOG(data_cache, kLogLevelTrace, "Wrote archived file at path: %s with err: %d\n", path.c_str(),
             status);
      if (status != kMXPStatus_NoError) return false;
    }
    status = ZipArchive_NextEntry(&archive);
    // Running past the last entry is the one way this loop ends in success.
    if (status == kMXPStatus_OutOfRange) return true;
    if (status != kMXPStatus_NoError) return false;
  }
}

// Copies the text into outText and frees the buffer the typed read allocated. A missing key is
// reported as kMXPStatus_NoMemory, the status the feed walk gives for missing values, and outText
// is left untouched on failure.
MXPStatus _ReadEntryText(const Value* entry, const char* key, std::string* outText) {
  char* text = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(entry, &text, "%ks:utf8", key);
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return status;
  outText->assign(text);
  free(text);
  return kMXPStatus_NoError;
}

}  // namespace

// Reads the plist from disk on each call. A missing bundle, an unreadable plist and a version that
// is not a string all give the same empty result.
std::string WBDataCache_CopyBundleVersion(uint32_t productID) {
  WBDataBundleRef bundle = WBDataCache_GetBundleForProductID(productID);
  if (!bundle) return {};
  wb::ValuePtr info;
  if (CFPropertyListReadFromFile((bundle->path + "/Info.plist").c_str(), wb::Mutability::Immutable, &info) !=
          kMXPStatus_NoError ||
      !info->asDictionary()) {
    return {};
  }
  const Value* version = info->asDictionary()->get("CFBundleVersion");
  return version && version->asString() ? version->asString()->str() : std::string();
}

bool WBDataCache_NeedPlistForProductIDAndVersion(uint32_t productID, const char* version) {
  if (!version || productID == 0 || _IsBuiltInProduct(productID)) return false;
  if (!WBDataCache_GetBundleForProductID(productID)) return true;
  // The comparison gives 1 when its first argument is the newer one. With "1.2" cached, "1.2.1" is
  // needed and "1.2" is not.
  const bool needed =
      SoftwareUpdateUtilities_CompareVersions(version, WBDataCache_CopyBundleVersion(productID).c_str()) == 1;
  WB_LOG(data_cache, kLogLevelTrace, "needBundle: %d\n", needed ? 1 : 0);
  return needed;
}

MXPStatus WBDataCache_SaveCacheBundleWithArchive(const Dictionary* entry, const wb::Data* archive) {
  if (!entry || !archive) return kMXPStatus_BadArgument;
  int32_t productID = 0;
  CFDictionaryGetTypedValue(entry, &productID, "productID:int");
  // The status of the read above is not looked at; this range check decides, and it keeps negative
  // numbers from the unsigned cast.
  if (productID <= 0) return kMXPStatus_OutOfRange;
  const uint32_t product = static_cast<uint32_t>(productID);
  // The feed walk has made this check already, but a direct caller has not. With no bundle cached
  // there is nothing to compare and the install goes on.
  if (WBDataCache_GetBundleForProductID(product)) {
    std::string version;
    _ReadEntryText(entry, "version", &version);
    const bool newer = WBDataCache_NeedPlistForProductIDAndVersion(product, version.c_str());
    WB_LOG(data_cache, kLogLevelTrace, "newer: %d\n", newer ? 1 : 0);
    if (!newer) return kMXPStatus_AlreadyStarted;
  }
  const std::string bundlePath = WBDataCache_CopyBundlePath(product);
  if (bundlePath.empty()) return kMXPStatus_ConversionFailed;
  std::error_code error;
  fs::create_directories(fs::path(bundlePath).parent_path(), error);
  if (error) {
    WB_LOG(data_cache, kLogLevelError, "### cache folder not made: %s\n", error.message().c_str());
    return kMXPStatus_EditModeUnavailable;
  }
  // Unpacked beside the bundle, on its file system, so the swap is one rename.
  const std::string unpacked = _UniqueSibling(bundlePath);
  // On failure the partly filled folder is removed; the cached bundle has not been touched yet.
  if (!fs::create_directory(unpacked, error) || !_Unpack(*archive, unpacked)) {
    fs::remove_all(unpacked, error);
    WB_LOG(data_cache, kLogLevelError, "### archive of product %u not unpacked\n", product);
    return kMXPStatus_ConversionFailed;
  }
  WB_LOG(data_cache, kLogLevelTrace, "archive path: %s\n", unpacked.c_str());
  // A plain rename cannot replace a folder that has files in it, so the two folders trade names in
  // one step. The exchange needs both paths to exist; ENOENT means that no bundle was there yet,
  // and a plain rename then puts the first one in place.
  int result = renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, bundlePath.c_str(), RENAME_EXCHANGE);
  if (result != 0 && errno == ENOENT) result = rename(unpacked.c_str(), bundlePath.c_str());
  // Saved at once, because the removal and the logging below may change errno.
  const int renameError = result == 0 ? 0 : errno;
  fs::remove_all(unpacked, error);  // the old bundle after an exchange
  WB_LOG(data_cache, kLogLevelTrace, "Replaced bundle at path: %s with err: %d\n", bundlePath.c_str(),
         renameError);
  if (result != 0) {
    WB_LOG(data_cache, kLogLevelError, "### bundle of product %u not replaced: %d\n", product, renameError);
    return kMXPStatus_EditModeUnavailable;
  }
  return kMXPStatus_NoError;
}

MXPStatus SoftwareUpdateUtilities_UpdateUIAssetBundles(const Dictionary* feed) {
  if (!feed) return kMXPStatus_BadArgument;
  Value* listValue = nullptr;
  // The dotted key descends through nested dictionaries: the list sits under
  // "BaseStationIdentityInfo" inside "WaveboxUtilityUIAssets".
  MXPStatus status = CFDictionaryGetTypedValue(feed, &listValue, "WaveboxUtilityUIAssets.BaseStationIdentityInfo");
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return status;
  const wb::Array* list = listValue->asArray();
  if (!list) return kMXPStatus_WrongKind;
  for (const wb::ValuePtr& item : list->items()) {
    int32_t productID = 0;
    std::string version, location;
    status = CFDictionaryGetTypedValue(item.get(), &productID, "productID:int");
    if (status == kMXPStatus_NoError) status = _ReadEntryText(item.get(), "version", &version);
    if (status != kMXPStatus_NoError) return status;
    // Decided before the location is read, so a bundle that is up to date costs no request and
    // needs no location.
    if (productID <= 0 || !WBDataCache_NeedPlistForProductIDAndVersion(static_cast<uint32_t>(productID),
                                                                       version.c_str())) {
      continue;
    }
    status = _ReadEntryText(item.get(), "location", &location);
    if (status != kMXPStatus_NoError) return status;
    Ref<wb::Data> archive;
    status = SoftwareUpdateUtilities_DownloadVerifiedData(location, location + ".signature", nullptr, nullptr,
                                                          &archive);
    if (status != kMXPStatus_NoError) return status;
    if (!archive) return kMXPStatus_NoMemory;
    const Dictionary* entry = item->asDictionary();
    status = WBDataCache_SaveCacheBundleWithArchive(entry, archive.get());
    // Not newer after all: go on with the next entry and post nothing. Other failures end the
    // walk, but bundles installed before that stay.
    if (status == kMXPStatus_AlreadyStarted) continue;
    if (status != kMXPStatus_NoError) return status;
    // Reached only after a successful install, which also means entry is not null, since the save
    // refuses a null one. The feed's own dictionary is handed over, with a reference taken for the
    // notification.
    wb::NotificationCenter::Default().post(kDataCache_AssetsRefreshNotification, nullptr,
                                           Ref<Dictionary>::retain(const_cast<Dictionary*>(entry)));
  }
  return kMXPStatus_NoError;
}
