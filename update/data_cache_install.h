#pragma once
// Filling the product-data cache from the update feed: which bundles the
// feed lists that must be fetched, and installing a fetched, verified ZIP
// archive as a product's bundle in the readers' form (update/wb_data_cache.h;
// the bundle's version text is "CFBundleVersion" of its "Info.plist"). An
// archive is unpacked whole into a folder beside the bundle and swapped in by
// one rename, so a failed install leaves the cached bundle as it was. Runs on
// the thread of the feed fetch.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Posted on the default notification center after a product's bundle was
// installed, on the installing thread, with the feed's entry of the product
// as user information ("productID", "version", "location"). Observers that
// touch the interface register with the main thread's executor.
inline constexpr char kDataCache_AssetsRefreshNotification[] =
    "com.vanto.wavebox.waveboxutility.DataCache.UIAssets.Refresh.Notification";

// Caps on what an archive may inflate to, checked before anything is allocated.
inline constexpr uint64_t kDataCache_MaximumEntryBytes = 64ull << 20;
inline constexpr uint64_t kDataCache_MaximumArchiveBytes = 256ull << 20;

// The cached bundle's "CFBundleVersion", or empty.
std::string WBDataCache_CopyBundleVersion(uint32_t productID);

// True when the feed's bundle version must be fetched: no bundle is cached,
// or `version` is newer than the cached bundle's. False without a version,
// for product ID 0 and for products with a built-in name.
bool WBDataCache_NeedPlistForProductIDAndVersion(uint32_t productID, const char* version);

// Installs the archive for the feed entry. -6705 without entry or data;
// -6710 for product ID 0; -6719 when the archive is not newer than the cached
// bundle; -6700 when it does not unpack (a damaged entry, or an entry name
// that is absolute, holds "..", a backslash or NUL, or is over the caps);
// -6739 when the bundle could not be put in place.
MXPStatus WBDataCache_SaveCacheBundleWithArchive(const wb::Dictionary* entry, const wb::Data* archive);

// Brings every bundle the feed lists up to date: fetches each one needed with
// its signature, installs it and posts kDataCache_AssetsRefreshNotification.
// -6705 without a feed; -6728 for a missing list or value; a fetch's or an
// install's status ends the walk (an archive that is not newer is skipped).
MXPStatus SoftwareUpdateUtilities_UpdateUIAssetBundles(const wb::Dictionary* feed);
