#pragma once
// The update feed's download and cache: the public, private and internal
// sources fetched, each verified against its detached signature, combined,
// and kept in a cache file refreshed once a day; and the one download
// routine that feeds, firmware images and product-data archives use.
//
// Threads: the download functions block and are called on worker threads or
// queues only. SoftwareUpdateUtilities_CopyUpdatePlist may be called from any
// thread; with the asynchronous flag a stale feed is refreshed on the shared
// concurrent queue and its completion runs on the main thread. One refresh
// runs at a time in the process. Feeds handed out belong to the caller.
//
// Sources are preferences with no default: "updateServerHost" (host[:port]
// of the public feed, fetched as https://<host>/version.xml) and
// "internalUpdateServerHost" (host[:port] of the internal feed, fetched as
// http://<host>/~wbsu/internal.xml); the internal and private sources are
// used only while the internal-network test of core/net/reachability.h
// passes. An unset source is unreachable (-6753), so the cache serves.
#include "host/status.h"
#include "host/url/url_loading.h"
#include "host/values/value.h"

#include <cstdint>
#include <string>

using SUUFlags = uint32_t;

enum : SUUFlags {
  kSUUFlag_PublicFeed = 0x1,        // fetch the public feed; cache "version.xml"
  kSUUFlag_InternalFeed = 0x2,      // fetch the internal feed; "internal.xml" without 0x1
  kSUUFlag_WriteMerged = 0x4,       // with 0x10, write the merged feed; "merged.xml" alone
  kSUUFlag_MergeInternal = 0x8,     // merge the internal feed into the public one
  kSUUFlag_WriteEach = 0x10,        // write each verified feed into the cache file
  kSUUFlag_Asynchronous = 0x40,     // refresh in the background
  kSUUFlag_PrivateFeed = 0x80,      // read the private feed file; "private.xml" without 0x1, 0x2
  kSUUFlag_NoAssetUpdate = 0x100,   // leave the interface-asset bundles alone
};

inline constexpr char kSUU_PublicServerPreference[] = "updateServerHost";
inline constexpr char kSUU_InternalServerPreference[] = "internalUpdateServerHost";
inline constexpr char kSUU_PrivateFeedPreference[] = "privateUpdatePlist";
inline constexpr char kSUU_InternalFeedPreference[] = "useWVFWUpdatePlist";
inline constexpr char kSUU_RefreshNotification[] = "com.vanto.Wavebox.SoftwareUpdate.Refresh.Notification";
inline constexpr double kSUU_CacheLifetimeSeconds = 86400.0;

// Bytes received so far, bytes expected (0 when unknown), the caller's context.
using SUUProgressFunction = void (*)(uint64_t received, uint64_t expected, void* context);

// 0x91/0xC1 with "privateUpdatePlist" set, else 0x1B/0x4B with a string
// under "useWVFWUpdatePlist", else 0x11/0x41 (synchronous/asynchronous).
SUUFlags SoftwareUpdateUtilities_GetFeedFlags(bool synchronous);

// The program's application-support folder followed by "Firmware", made when
// missing; empty when there is no such folder.
std::string SoftwareUpdateUtilities_CopyCacheFolderPath();

// The current feed: the cached one while it is less than a day old (a stamp
// in the future counts as stale), else refreshed first (synchronously, or in
// the background with the cached feed answered now). 0 with no feed when
// nothing is cached and no refresh could run.
MXPStatus SoftwareUpdateUtilities_CopyUpdatePlist(SUUFlags flags, wb::Ref<wb::Dictionary>* outFeed);

MXPStatus SoftwareUpdateUtilities_ReadCachedPlist(SUUFlags flags, wb::Ref<wb::Dictionary>* outFeed);
MXPStatus SoftwareUpdateUtilities_WriteCachedPlist(SUUFlags flags, const wb::Dictionary* feed);
// Removes "plistTimestamp" from the cache file, so the next request fetches.
MXPStatus SoftwareUpdateUtilities_InvalidateUpdatePlist(SUUFlags flags);

// Fetches, verifies and combines the sources the flags name.
MXPStatus SoftwareUpdateUtilities_DownloadFeeds(SUUFlags flags, wb::Ref<wb::Dictionary>* outFeed);

// Runs SoftwareUpdateUtilities_DownloadFeeds on the shared concurrent queue
// and calls `completion` on the main thread with (status, the feed or null,
// flags, context); the completion takes over the feed.
using SUURefreshCompletion = void (*)(MXPStatus status, wb::Ref<wb::Dictionary>* feed, SUUFlags flags,
                                      void* context);
MXPStatus SoftwareUpdateUtilities_RefreshFeedsAsync(SUUFlags flags, SUURefreshCompletion completion, void* context);
// Whether a background refresh started by SoftwareUpdateUtilities_CopyUpdatePlist
// has not completed yet (its completion runs on the main thread).
bool SoftwareUpdateUtilities_RefreshRunning();
// The completion the program passes: stamps and writes the new feed, posts
// kSUU_RefreshNotification when both succeed, and ends the refresh.
void SoftwareUpdateUtilities_FeedRefreshCompleted(MXPStatus status, wb::Ref<wb::Dictionary>* feed, SUUFlags flags,
                                                  void* context);

// One transfer's bytes (URL loading's statuses; HTTP 400 and above and
// connection failures are -6753). `progress` and `cancel` may be null.
MXPStatus SoftwareUpdateUtilities_DownloadURL(const std::string& url, SUUProgressFunction progress, void* context,
                                              wb::Ref<wb::Data>* outData, URLCancelTokenRef cancel = nullptr);
// The file's bytes once its signature verifies (-6728 for no data, the
// verification's status for a bad signature; nothing is handed out then).
MXPStatus SoftwareUpdateUtilities_DownloadVerifiedData(const std::string& fileURL, const std::string& signatureURL,
                                                       SUUProgressFunction progress, void* context,
                                                       wb::Ref<wb::Data>* outData,
                                                       URLCancelTokenRef cancel = nullptr);
// The verified file parsed as an immutable property list (-6717 when it is none).
MXPStatus SoftwareUpdateUtilities_DownloadPlist(const std::string& fileURL, const std::string& signatureURL,
                                                wb::ValuePtr* outPlist);

// Parses XML or binary property-list bytes (-6717 when they are neither).
MXPStatus SoftwareUpdateUtilities_ParsePlist(const uint8_t* bytes, size_t length, wb::Mutability mutability,
                                             wb::ValuePtr* outPlist);
