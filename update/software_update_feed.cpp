/*
 * Fetches the update feed from its public, private and internal sources, checks signatures, merges
 * where asked and keeps the result in a cache folder. A caller's request is answered from the
 * cache while its time stamp is fresh; otherwise one refresh runs, either on the calling thread or
 * on a worker that completes on the main thread. One atomic flag keeps refreshes started by such
 * requests from overlapping, and whichever path ends the refresh has to clear it. Downloaded bytes
 * are verified before they are parsed, and a failed connection leaves the older cached feed as the
 * answer.
 */
#include "update/software_update_feed.h"

#include "core/log/log.h"
#include "core/net/reachability.h"
#include "core/values/file_data.h"
#include "core/values/property_list_file.h"
#include "host/folders/app_folders.h"
#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "host/values/binary_plist.h"
#include "host/values/xml_plist.h"
#include "update/data_cache_install.h"
#include "update/mxp_software_update.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

WB_LOG_CATEGORY_DEFINE(software_update_utils, "software_update_utils", kLogLevelOff, 0);

using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

namespace {

// Set while a refresh runs; tested and set in one step.
std::atomic<bool> gRefreshing{false};

// A missing preference and one that is no string both come back as an empty string, which callers
// treat as not set.
std::string _Preference(const char* key) {
  ValuePtr value = wb::Preferences::Standard().copyValue(key);
  return value && value->asString() ? value->asString()->str() : std::string();
}

// The first matching bit wins, so flags that carry the public bit among others name version.xml.
// Reading, writing and invalidating meet the same file only when they are given flags that lead to
// the same name.
const char* _CacheFileName(SUUFlags flags) {
  if (flags & kSUUFlag_PublicFeed) return "version.xml";
  if (flags & kSUUFlag_InternalFeed) return "internal.xml";
  if (flags & kSUUFlag_PrivateFeed) return "private.xml";
  if (flags & kSUUFlag_WriteMerged) return "merged.xml";
  return nullptr;
}

// Empty when the flags name no file or the folder cannot be found; readers and writers turn that
// into the not-found status.
std::string _CacheFilePath(SUUFlags flags) {
  const char* name = _CacheFileName(flags);
  std::string folder = name ? SoftwareUpdateUtilities_CopyCacheFolderPath() : std::string();
  return folder.empty() ? std::string() : folder + "/" + name;
}

// Any failure of stat counts as missing, including a folder that may not be searched.
bool _FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Copies deeply so that a later change, such as the time stamp, cannot reach the feed passed in.
// Null when the copy fails.
Ref<Dictionary> _MutableFeed(const Dictionary* feed) {
  ValuePtr copy = wb::ValueDeepCopy(feed, wb::Mutability::MutableContainers);
  return copy && copy->asDictionary() ? Ref<Dictionary>::retain(copy->asDictionary()) : nullptr;
}

// A copy of the feed stamped with `date` (seconds since 2001).
Ref<Dictionary> _StampedFeed(const Dictionary* feed, double date) {
  Ref<Dictionary> stamped = _MutableFeed(feed);
  if (stamped) stamped->set("plistTimestamp", wb::Date::create(date));
  return stamped;
}

// What every fetched source goes through: written at once with 0x10, and its
// asset bundles brought up to date without 0x100 (their result is ignored).
MXPStatus _AfterFetch(SUUFlags flags, const Dictionary* feed) {
  if (flags & kSUUFlag_WriteEach) {
    // A cache file that cannot be written ends the whole refresh, unlike a failed update of the
    // asset bundles.
    MXPStatus status = SoftwareUpdateUtilities_WriteCachedPlist(flags, feed);
    if (status != kMXPStatus_NoError) return status;
  }
  if (!(flags & kSUUFlag_NoAssetUpdate)) SoftwareUpdateUtilities_UpdateUIAssetBundles(feed);
  return kMXPStatus_NoError;
}

// Takes its own reference to the parsed root without copying it, so the feed stays alive after the
// caller's value is gone. A root of another kind, such as an array, is refused.
MXPStatus _AsFeed(const ValuePtr& value, Ref<Dictionary>* outFeed) {
  if (!value || !value->asDictionary()) return kMXPStatus_WrongKind;
  *outFeed = Ref<Dictionary>::retain(const_cast<Dictionary*>(value->asDictionary()));
  return kMXPStatus_NoError;
}

// Reads a feed from a path in the preferences. Both files are loaded whole, and the buffer that
// was verified is also the one parsed, so a file replaced in the meantime cannot slip in between
// the two steps.
MXPStatus _ReadPrivateFeed(Ref<Dictionary>* outFeed) {
  const std::string path = _Preference(kSUU_PrivateFeedPreference);
  const std::string signaturePath = path + ".signature";
  if (path.empty() || !_FileExists(path) || !_FileExists(signaturePath)) {
    WB_LOG(software_update_utils, kLogLevelError, "### private feed %s or its signature is missing\n", path.c_str());
    return kMXPStatus_NotFound;
  }
  ValuePtr bytes, signature;
  MXPStatus status = CFDataCreateWithFilePath(path.c_str(), &bytes);
  if (status == kMXPStatus_NoError) status = CFDataCreateWithFilePath(signaturePath.c_str(), &signature);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* data = bytes->asData();
  // The verifier takes a 32-bit length. Without this limit the cast below would shorten it:
  // 4294967297 bytes would be checked as 1.
  if (data->size() > UINT32_MAX) return kMXPStatus_TooLarge;
  status = MXPSoftwareUpdate_VerifySignature(data->bytes(), static_cast<uint32_t>(data->size()),
                                             signature->asData()->bytes(), signature->asData()->size());
  if (status != kMXPStatus_NoError) return status;
  ValuePtr feed;
  status = SoftwareUpdateUtilities_ParsePlist(data->bytes(), data->size(), wb::Mutability::MutableContainersAndLeaves,
                                              &feed);
  if (status != kMXPStatus_NoError) return status;
  return _AsFeed(feed, outFeed);
}

MXPStatus _DownloadFeed(const std::string& url, Ref<Dictionary>* outFeed) {
  ValuePtr feed;
  // The signature is expected beside the feed, under the same address with ".signature" added.
  MXPStatus status = SoftwareUpdateUtilities_DownloadPlist(url, url + ".signature", &feed);
  if (status != kMXPStatus_NoError) return status;
  return _AsFeed(feed, outFeed);
}

}  // namespace

// A private feed preference of any kind outranks the internal one, which counts only when it is a
// string; without either, the public feed is used. Within each pair the synchronous value has
// 0x10, the bit that writes each source at once, where the other has 0x40.
SUUFlags SoftwareUpdateUtilities_GetFeedFlags(bool synchronous) {
  wb::Preferences& preferences = wb::Preferences::Standard();
  if (preferences.copyValue(kSUU_PrivateFeedPreference)) return synchronous ? 0x91 : 0xC1;
  ValuePtr internal = preferences.copyValue(kSUU_InternalFeedPreference);
  if (internal && internal->asString()) return synchronous ? 0x1B : 0x4B;
  return synchronous ? 0x11 : 0x41;
}

std::string SoftwareUpdateUtilities_CopyCacheFolderPath() {
  std::string support;
  if (wb::AppFolders_CopyPath(wb::AppFolder::ApplicationSupport, &support) != kMXPStatus_NoError) return {};
  std::string folder = support + "/Firmware";
  std::error_code ignored;  // a folder that cannot be made fails the file operations later
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// The bytes themselves decide between the binary and the XML reader. Whatever the reader reports,
// the caller gets the one unsupported-format status; the reader's own status goes to the log.
MXPStatus SoftwareUpdateUtilities_ParsePlist(const uint8_t* bytes, size_t length, wb::Mutability mutability,
                                             ValuePtr* outPlist) {
  if (!bytes || !outPlist) return kMXPStatus_BadArgument;
  std::span<const uint8_t> span(bytes, length);
  const MXPStatus status = wb::PropertyList_IsBinary(span) ? wb::PropertyList_ReadBinary(span, mutability, outPlist)
                                                           : wb::PropertyList_ReadXML(span, mutability, outPlist);
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update_utils, kLogLevelError, "### downloaded bytes are no property list: %d\n", status);
    return kMXPStatus_UnsupportedFormat;
  }
  return kMXPStatus_NoError;
}

MXPStatus SoftwareUpdateUtilities_ReadCachedPlist(SUUFlags flags, Ref<Dictionary>* outFeed) {
  if (!outFeed) return kMXPStatus_BadArgument;
  const std::string path = _CacheFilePath(flags);
  if (path.empty() || !_FileExists(path)) return kMXPStatus_NotFound;
  ValuePtr value;
  // The containers are mutable because invalidating removes the time stamp from this very
  // dictionary.
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::MutableContainers, &value);
  // The file can vanish between the check above and the read; callers then see the same status as
  // for a cache that never existed.
  if (status == ENOENT) return kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return status;
  return _AsFeed(value, outFeed);
}

MXPStatus SoftwareUpdateUtilities_WriteCachedPlist(SUUFlags flags, const Dictionary* feed) {
  if (!feed) return kMXPStatus_BadArgument;
  const std::string path = _CacheFilePath(flags);
  if (path.empty()) return kMXPStatus_NotFound;
  // The write replaces the file atomically: a reader sees the old or the new feed.
  const MXPStatus status = CFPropertyListWriteToFile(*feed, "xml", path.c_str());
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update_utils, kLogLevelError, "### feed cache %s not written: %d\n", path.c_str(), status);
  }
  return status;
}

// Removes only the time stamp and keeps the feed. The next request then treats the cache as stale
// and refreshes it, but can still fall back on it when the sources cannot be reached.
MXPStatus SoftwareUpdateUtilities_InvalidateUpdatePlist(SUUFlags flags) {
  Ref<Dictionary> cached;
  MXPStatus status = SoftwareUpdateUtilities_ReadCachedPlist(flags, &cached);
  // Covers two cases: a failed read returns its status, and a feed that has no stamp already
  // counts as stale, so success is returned without a write.
  if (status != kMXPStatus_NoError || !cached->contains("plistTimestamp")) return status;
  cached->remove("plistTimestamp");
  return SoftwareUpdateUtilities_WriteCachedPlist(flags, cached.get());
}

// Success does not promise a feed. When nothing is cached and the refresh runs in the background,
// runs already or cannot connect, `outFeed` is set to null with no error, so callers must check
// it.
MXPStatus SoftwareUpdateUtilities_CopyUpdatePlist(SUUFlags flags, Ref<Dictionary>* outFeed) {
  const double now = Clock_WallSecondsSince2001();
  Ref<Dictionary> cached;
  if (SoftwareUpdateUtilities_ReadCachedPlist(flags, &cached) == kMXPStatus_NoError) {
    if (const Value* stamp = cached->get("plistTimestamp")) {
      if (!stamp->asDate()) return kMXPStatus_WrongKind;
      const double age = now - stamp->asDate()->secondsSince2001();
      // A stamp in the future is as stale as an old one.
      if (age >= 0 && age < kSUU_CacheLifetimeSeconds) {
        if (outFeed) *outFeed = std::move(cached);
        return kMXPStatus_NoError;
      }
    }
  } else {
    // Ensures that the paths below which answer from the cache hand out null after a failed read.
    cached = nullptr;
  }
  // Setting and testing in one step lets only one of several simultaneous callers start a refresh;
  // the others take the cached feed. From here on each path that got the flag must clear it, or no
  // later request could refresh.
  if (gRefreshing.exchange(true)) {
    WB_LOG(software_update_utils, kLogLevelInfo, "a refresh runs already: the cached feed answers\n");
  } else if (flags & kSUUFlag_Asynchronous) {
    // Once the work is queued, the flag stays set until the completion function clears it. If
    // queueing fails, no completion will come, so it is cleared here. The caller gets the cached
    // feed either way.
    if (SoftwareUpdateUtilities_RefreshFeedsAsync(flags & ~kSUUFlag_Asynchronous,
                                                  SoftwareUpdateUtilities_FeedRefreshCompleted,
                                                  nullptr) != kMXPStatus_NoError) {
      gRefreshing.store(false);
    }
  } else {
    Ref<Dictionary> feed;
    MXPStatus status = SoftwareUpdateUtilities_DownloadFeeds(flags, &feed);
    if (status == kMXPStatus_NoError) {
      // The stamp is the time taken on entry, so the feed's age also includes the time the
      // download took.
      feed = _StampedFeed(feed.get(), now);
      status = feed ? SoftwareUpdateUtilities_WriteCachedPlist(flags, feed.get()) : kMXPStatus_NoMemory;
      // Cleared after the write, so that the next caller to win the flag does not write the same
      // file at the same time.
      gRefreshing.store(false);
      if (status != kMXPStatus_NoError) return status;
      cached = std::move(feed);
    } else {
      gRefreshing.store(false);
      // Only a failed connection falls back on the cache. A signature that does not verify or a
      // feed that cannot be parsed is reported to the caller, even when an older feed is at hand.
      if (status != kMXPStatus_ConnectionFailed) {
        WB_LOG(software_update_utils, kLogLevelError, "### feed refresh failed: %d\n", status);
        return status;
      }
      WB_LOG(software_update_utils, kLogLevelNotice, "### feed sources unreachable: the cached feed answers\n");
    }
  }
  if (outFeed) *outFeed = std::move(cached);
  return kMXPStatus_NoError;
}

// Fetches the requested sources in turn: public, private, internal. A failure of the first two
// ends the call, while an internal feed that cannot be fetched is logged and left out. `outFeed`
// is set on success only.
MXPStatus SoftwareUpdateUtilities_DownloadFeeds(SUUFlags flags, Ref<Dictionary>* outFeed) {
  if (!outFeed) return kMXPStatus_BadArgument;
  Ref<Dictionary> publicFeed, privateFeed, internalFeed;
  std::optional<bool> internalNetwork;
  // Probes the feed host at most once per call and not at all when only the public feed is wanted;
  // the private and the internal source share the answer.
  auto onInternalNetwork = [&] {
    if (!internalNetwork) internalNetwork = FeedHost_IsReachable();
    return *internalNetwork;
  };
  MXPStatus status;
  if (flags & kSUUFlag_PublicFeed) {
    const std::string host = _Preference(kSUU_PublicServerPreference);
    if (host.empty()) {
      WB_LOG(software_update_utils, kLogLevelNotice, "### no update server is set (%s)\n", kSUU_PublicServerPreference);
      // This status makes CopyUpdatePlist answer from the cache instead of failing.
      return kMXPStatus_ConnectionFailed;
    }
    status = _DownloadFeed("https://" + host + "/version.xml", &publicFeed);
    if (status == kMXPStatus_NoError) status = _AfterFetch(flags, publicFeed.get());
    if (status != kMXPStatus_NoError) return status;
  }
  // Away from the internal network the source is skipped without an error, and whatever else was
  // fetched becomes the result.
  if ((flags & kSUUFlag_PrivateFeed) && onInternalNetwork()) {
    status = _ReadPrivateFeed(&privateFeed);
    if (status == kMXPStatus_NoError) status = _AfterFetch(flags, privateFeed.get());
    if (status != kMXPStatus_NoError) return status;
  }
  if ((flags & kSUUFlag_InternalFeed) && onInternalNetwork()) {
    const std::string host = _Preference(kSUU_InternalServerPreference);
    status = host.empty() ? kMXPStatus_ConnectionFailed
                          : _DownloadFeed("http://" + host + "/~wbsu/internal.xml", &internalFeed);
    if (status == kMXPStatus_NoError) {
      status = _AfterFetch(flags, internalFeed.get());
      // Only the fetch itself may fail quietly. Once the internal feed has arrived, a failure to
      // write it to the cache ends the call.
      if (status != kMXPStatus_NoError) return status;
    } else {
      WB_LOG(software_update_utils, kLogLevelNotice, "### internal feed not used: %d\n", status);
      internalFeed = nullptr;
    }
  }
  Ref<Dictionary> result;
  if (publicFeed && internalFeed && (flags & kSUUFlag_MergeInternal)) {
    Ref<Dictionary> merged;
    // A failed merge is no error: the result stays empty and the choice below picks a single feed
    // instead.
    if (MXPSoftwareUpdate_MergeFeeds(publicFeed.get(), internalFeed.get(), &merged) == kMXPStatus_NoError) {
      if ((flags & kSUUFlag_WriteMerged) && (flags & kSUUFlag_WriteEach)) {
        status = SoftwareUpdateUtilities_WriteCachedPlist(flags, merged.get());
        if (status != kMXPStatus_NoError) return status;
      }
      result = std::move(merged);
    }
  }
  // Private comes before internal and internal before public. With both public and internal
  // fetched but not merged, the internal feed alone is returned.
  if (!result) result = privateFeed ? privateFeed : internalFeed ? internalFeed : publicFeed;
  // Reached when no source delivered, for example when only the internal feed was requested and
  // its host is out of reach.
  if (!result) return kMXPStatus_WrongKind;
  *outFeed = std::move(result);
  return kMXPStatus_NoError;
}

// Returns as soon as the work is queued. `context` is passed on as a bare pointer, so it must stay
// valid until the completion has run.
MXPStatus SoftwareUpdateUtilities_RefreshFeedsAsync(SUUFlags flags, SUURefreshCompletion completion, void* context) {
  return DispatchQueue_Async(DispatchQueue_GetConcurrent(), [flags, completion, context] {
    // Shared between the worker and the posted completion, so the feed outlives whichever of the
    // two ends first.
    auto feed = std::make_shared<Ref<Dictionary>>();
    const MXPStatus status = SoftwareUpdateUtilities_DownloadFeeds(flags, feed.get());
    auto complete = [status, feed, flags, completion, context] {
      if (completion) completion(status, feed.get(), flags, context);
    };
    // The completion has to run even without a main loop, because it is what clears the refresh
    // flag for requests from CopyUpdatePlist. A completion function must therefore cope with being
    // called on a worker thread.
    if (MainLoop_Post(complete) != kMXPStatus_NoError) {
      WB_LOG(software_update_utils, kLogLevelError, "### no main thread: the refresh completes on its worker\n");
      complete();
    }
  });
}

// A snapshot: a refresh may start or end right after the flag is read, so the answer cannot be
// used to reserve one.
bool SoftwareUpdateUtilities_RefreshRunning() { return gRefreshing.load(); }

// Ends a refresh that CopyUpdatePlist started in the background. The feed is stamped with the time
// of completion, and the notification goes out only after the cache file is written, so observers
// can read the new feed at once.
void SoftwareUpdateUtilities_FeedRefreshCompleted(MXPStatus status, Ref<Dictionary>* feed, SUUFlags flags, void*) {
  if (status == kMXPStatus_NoError && feed && *feed) {
    Ref<Dictionary> stamped = _StampedFeed(feed->get(), Clock_WallSecondsSince2001());
    if (stamped && SoftwareUpdateUtilities_WriteCachedPlist(flags, stamped.get()) == kMXPStatus_NoError) {
      wb::NotificationCenter::Default().post(kSUU_RefreshNotification, nullptr, nullptr);
    }
  } else {
    WB_LOG(software_update_utils, kLogLevelNotice, "### background feed refresh failed: %d\n", status);
  }
  if (feed) feed->reset();
  // Comes last and on every path, so a new refresh can start only after this one has finished with
  // the cache file.
  gRefreshing.store(false);
}

// Loads one address into memory. `outData` is set on success only, and the body is moved into it
// instead of copied.
MXPStatus SoftwareUpdateUtilities_DownloadURL(const std::string& url, SUUProgressFunction progress, void* context,
                                              Ref<wb::Data>* outData, URLCancelTokenRef cancel) {
  if (!outData) return kMXPStatus_BadArgument;
  URLRequest request;
  request.url = url;
  request.cancel = std::move(cancel);
  // Without a progress function the request's callback stays unset; with one, the wrapper adds the
  // caller's `context` to each report.
  if (progress) {
    request.progress = [progress, context](uint64_t received, uint64_t expected) {
      progress(received, expected, context);
    };
  }
  URLResponse response;
  const MXPStatus status = URLLoading_Load(request, &response);
  if (status != kMXPStatus_NoError) {
    // The URL is an argument, never the format.
    WB_LOG(software_update_utils, kLogLevelNotice, "### download of %s: %d\n", url.c_str(), status);
    return status;
  }
  *outData = wb::Data::create(std::move(response.body));
  return kMXPStatus_NoError;
}

// Fetches a file and its detached signature and hands out the data only after the check has
// passed. Both downloads get the same cancel token, so cancelling works during either.
MXPStatus SoftwareUpdateUtilities_DownloadVerifiedData(const std::string& fileURL, const std::string& signatureURL,
                                                       SUUProgressFunction progress, void* context,
                                                       Ref<wb::Data>* outData, URLCancelTokenRef cancel) {
  if (!outData) return kMXPStatus_BadArgument;
  Ref<wb::Data> data, signature;
  MXPStatus status = SoftwareUpdateUtilities_DownloadURL(fileURL, progress, context, &data, cancel);
  if (status != kMXPStatus_NoError) return status;
  // An empty body counts as a failure, and the signature is then not requested at all.
  if (!data || data->size() == 0) return kMXPStatus_NoMemory;
  // Progress is not reported for the signature, so the caller's figures cover the file alone.
  status = SoftwareUpdateUtilities_DownloadURL(signatureURL, nullptr, nullptr, &signature, cancel);
  if (status != kMXPStatus_NoError) return status;
  if (!signature || signature->size() == 0) return kMXPStatus_NoMemory;
  if (data->size() > UINT32_MAX) return kMXPStatus_TooLarge;
  status = MXPSoftwareUpdate_VerifySignature(data->bytes(), static_cast<uint32_t>(data->size()), signature->bytes(),
                                             signature->size());
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update_utils, kLogLevelError, "### %s: the signature does not verify: %d\n", fileURL.c_str(),
           status);
    return status;
  }
  *outData = std::move(data);
  return kMXPStatus_NoError;
}

MXPStatus SoftwareUpdateUtilities_DownloadPlist(const std::string& fileURL, const std::string& signatureURL,
                                                ValuePtr* outPlist) {
  if (!outPlist) return kMXPStatus_BadArgument;
  Ref<wb::Data> data;
  MXPStatus status = SoftwareUpdateUtilities_DownloadVerifiedData(fileURL, signatureURL, nullptr, nullptr, &data);
  if (status != kMXPStatus_NoError) return status;
  // Parsing starts only after the signature has been verified. The result is immutable, so code
  // that has to change it, such as the time stamping, works on a mutable copy.
  return SoftwareUpdateUtilities_ParsePlist(data->bytes(), data->size(), wb::Mutability::Immutable, outPlist);
}
