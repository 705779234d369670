/*
 * Checks the feed cache and the combining of sources against test servers, comparing what a
 * request answers with what the cache file then holds. The program version in a feed tells where
 * an answer came from: "1.0" is what the tests put in the cache, 9.x is what a server or the
 * private file offers. Cache tests write a feed of a chosen age, make a request and count the hits
 * on /version.xml; source tests publish a public and an internal feed first and mostly call the
 * download directly. Background refreshes complete on the main thread, so those tests must spin
 * the main loop before they look at the outcome.
 */
#include "update/software_update_feed.h"

#include "host/notify/notification_center.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace update_test;
using wb::Dictionary;
using wb::Ref;

// 0x1 | 0x10: the public feed, with the fetch itself writing what it verified into the cache.
constexpr SUUFlags kSynchronous = 0x11;
// 0x1 | 0x40: without 0x10 the refreshed feed reaches the cache through the completion, which
// stamps and writes it.
constexpr SUUFlags kAsynchronous = 0x41;

// "firmwareUpdates" is set even when no entries are passed, so readers meet an empty list rather
// than a missing one.
Ref<Dictionary> Feed(const char* programVersion, std::initializer_list<wb::ValuePtr> firmware = {}) {
  return Dict({{"WaveboxUtility", Dict({{"version", Text(programVersion)}, {"minimumOSVersion", Text("10.0")}})},
               {"firmwareUpdates", List(firmware)}});
}

std::string ProgramVersion(const Ref<Dictionary>& feed) {
  if (!feed) return "<none>";
  return feed->get("WaveboxUtility")->asDictionary()->get("version")->asString()->str();
}

// GoogleTest builds a new fixture object for each test. Member order matters: the clock is
// constructed before the world and destroyed after it.
class FeedCache : public ::testing::Test {
 protected:
  ManualClock m_clock;
  FeedWorld m_world;
};

// A feed stamped less than a day ago answers without a download; a day old,
// in the future or without a stamp, it is fetched again and stamped now.
TEST_F(FeedCache, ADayOldOrUnstampedCacheIsRefreshed) {
  m_world.publishFeed(m_world.publicServer, "/version.xml", *Feed("9.0"));
  struct Case {
    const char* name;
    std::optional<double> age;
    const char* answer;
  } cases[] = {{"fresh", 86399.0, "1.0"},   {"a day old", 86400.0, "9.0"}, {"in the future", -60.0, "9.0"},
               {"no stamp", std::nullopt, "9.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_world.publicServer.clearRequestLog();
    // A null age writes the feed without a stamp, which must count as stale.
    m_world.writeCache(*Feed("1.0"), c.age ? &*c.age : nullptr);
    Ref<Dictionary> feed;
    ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
    EXPECT_EQ(ProgramVersion(feed), c.answer);
    // "9.0" exists only on the server, so that answer must cost exactly one request and "1.0"
    // none.
    EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), std::string(c.answer) == "9.0" ? 1u : 0u);
    Ref<Dictionary> cached;
    ASSERT_EQ(SoftwareUpdateUtilities_ReadCachedPlist(kSynchronous, &cached), kMXPStatus_NoError);
    EXPECT_EQ(ProgramVersion(cached), c.answer);
    ASSERT_TRUE(cached->get("plistTimestamp"));
  }
  // Invalidation removes the stamp: the next request fetches once more.
  m_world.publicServer.clearRequestLog();
  ASSERT_EQ(SoftwareUpdateUtilities_InvalidateUpdatePlist(kSynchronous), kMXPStatus_NoError);
  Ref<Dictionary> cached;
  ASSERT_EQ(SoftwareUpdateUtilities_ReadCachedPlist(kSynchronous, &cached), kMXPStatus_NoError);
  EXPECT_FALSE(cached->get("plistTimestamp"));
  Ref<Dictionary> feed;
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
  EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), 1u);
  // 86399 seconds after the refetch the stamp is still within the 86400 of
  // kSUU_CacheLifetimeSeconds, so the count stays 1. One more second reaches the limit exactly,
  // which is already stale, and the count becomes 2.
  m_clock.advance(std::chrono::seconds(86399));
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
  EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), 1u);
  m_clock.advance(std::chrono::seconds(1));
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
  EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), 2u);
}

// Offline, a stale cache still serves: a 404, a refused connection and an
// unset server are unreachable sources. A feed whose signature fails is a
// failure, and its bytes are not kept.
TEST_F(FeedCache, UnreachableSourcesServeTheCacheABadSignatureFails) {
  const double stale = 90000.0;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    MXPStatus status;
  } cases[] = {
      {"404", [&] {}, kMXPStatus_NoError},
      {"refused", [&] { m_world.publicServer.stopListening(); }, kMXPStatus_NoError},
      {"no server set", [&] { FeedWorld::SetPreference(kSUU_PublicServerPreference, nullptr); }, kMXPStatus_NoError},
  };
  // The arrangements are not undone, so the order matters: the 404 needs a listening server, and
  // the later cases add to the earlier ones. After the loop the server is stopped and unset, which
  // the check without a cache below relies on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    m_world.writeCache(*Feed("1.0"), &stale);
    Ref<Dictionary> feed;
    ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), c.status);
    EXPECT_EQ(ProgramVersion(feed), "1.0");
  }
  // Nothing cached and nothing reachable: no feed, and no error.
  std::filesystem::remove(m_world.cachePath());
  Ref<Dictionary> feed;
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
  EXPECT_FALSE(feed);
}

TEST_F(FeedCache, ABadSignatureIsAFailure) {
  const double stale = 90000.0;
  m_world.writeCache(*Feed("1.0"), &stale);
  // The feed is well formed and reachable, and only its signing key is wrong. That separates a
  // failed verification, which returns no feed at all, from an unreachable source, where the stale
  // cache answers.
  m_world.publishFeed(m_world.publicServer, "/version.xml", *Feed("9.0"), kForeignKey);
  Ref<Dictionary> feed;
  EXPECT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_LoginFailed);
  EXPECT_FALSE(feed);
  Ref<Dictionary> cached;
  ASSERT_EQ(SoftwareUpdateUtilities_ReadCachedPlist(kSynchronous, &cached), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(cached), "1.0");
}

// With 0x41 a stale cache answers at once; the refresh runs in the
// background, and a second request meanwhile starts nothing. The refreshed
// feed is stamped and announced.
TEST_F(FeedCache, AsynchronousRefreshAnswersTheStaleCacheThenAnnounces) {
  // Small chunks with pauses stretch the download, so that it is still under way when the second
  // request arrives. The refresh could not end in between anyway, as its completion needs the main
  // thread, which this test holds until it spins the loop.
  HTTPTestRoute slow;
  slow.throttleBytes = 64;
  slow.throttlePause = std::chrono::milliseconds(40);
  m_world.publish(m_world.publicServer, "/version.xml", PlistBytes(*Feed("9.0")), 0, slow);
  const double stale = 86400.0;
  m_world.writeCache(*Feed("1.0"), &stale);
  std::atomic<int> notifications{0};
  wb::NotificationObserverToken token = wb::NotificationCenter::Default().addObserver(
      kSUU_RefreshNotification, nullptr, MainThreadExecutor(), [&](const wb::Notification&) { ++notifications; });
  Ref<Dictionary> first, second;
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kAsynchronous, &first), kMXPStatus_NoError);
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kAsynchronous, &second), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(first), "1.0");
  EXPECT_EQ(ProgramVersion(second), "1.0");
  // The completion posts only after the stamped feed was written, so once the count is 1 the cache
  // can be read without a race.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return notifications.load() == 1; }));
  // The observer captures a local counter by reference and must be gone before this function
  // returns.
  wb::NotificationCenter::Default().removeObserver(token);
  EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), 1u);
  Ref<Dictionary> fresh;
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kAsynchronous, &fresh), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(fresh), "9.0");
  EXPECT_EQ(m_world.publicServer.requestCount("/version.xml"), 1u);
}

// A failed background refresh keeps the cache, posts nothing and lets the
// next refresh run.
TEST_F(FeedCache, FailedAsynchronousRefreshLeavesTheCache) {
  const double stale = 86400.0;
  m_world.writeCache(*Feed("1.0"), &stale);
  m_world.publishFeed(m_world.publicServer, "/version.xml", *Feed("9.0"), kForeignKey);
  bool done = false;
  // SUURefreshCompletion is a plain function pointer, so the lambda cannot capture and "done"
  // travels through the context. The failed status is passed on to the program's own completion,
  // which ends the refresh.
  auto completion = [](MXPStatus status, Ref<Dictionary>* feed, SUUFlags flags, void* context) {
    EXPECT_EQ(status, kMXPStatus_LoginFailed);
    SoftwareUpdateUtilities_FeedRefreshCompleted(status, feed, flags, nullptr);
    *static_cast<bool*>(context) = true;
  };
  ASSERT_EQ(SoftwareUpdateUtilities_RefreshFeedsAsync(kSynchronous, completion, &done), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return done; }));
  Ref<Dictionary> feed;
  // The same path now carries a properly signed feed. Getting 9.1 shows that the cache was still
  // stale and that the failure did not block a later fetch.
  m_world.publishFeed(m_world.publicServer, "/version.xml", *Feed("9.1"));
  ASSERT_EQ(SoftwareUpdateUtilities_CopyUpdatePlist(kSynchronous, &feed), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(feed), "9.1");
}

class FeedSources : public FeedCache {
 protected:
  void SetUp() override {
    m_world.publishFeed(m_world.publicServer, "/version.xml",
                        *Feed("9.0", {FirmwareEntry(120, "7.9", "79000.1")}));
    // The last argument picks the signing key: 2 here, while the private file is signed with 1.
    // The 7.9 entry repeats the public one, so a merge must give two entries, not three.
    m_world.publishFeed(m_world.internalServer, "/~wbsu/internal.xml",
                        *Feed("9.5", {FirmwareEntry(120, "7.9", "79000.1"), FirmwareEntry(120, "8.0b1", "80000.1")}),
                        2);
  }
  std::filesystem::path privateFeed() const {
    return std::filesystem::path(SoftwareUpdateUtilities_CopyCacheFolderPath()) / "private-feed.xml";
  }
};

TEST_F(FeedSources, FlagsFollowTheUserDefaults) {
  struct Case {
    const char* privateFeed;
    wb::ValuePtr internalFeed;
    SUUFlags synchronous;
    SUUFlags asynchronous;
  } cases[] = {{nullptr, nullptr, 0x11, 0x41},
               {nullptr, Text("yes"), 0x1B, 0x4B},
               {nullptr, Int(1), 0x11, 0x41},  // only a string selects the internal feed
               {"/tmp/feed.xml", Text("yes"), 0x91, 0xC1}};
  // The rows spell out bits: 0x1B is 0x1 | 0x2 | 0x8 | 0x10, and 0x91 is 0x1 | 0x10 | 0x80. The
  // asynchronous forms swap 0x10 for 0x40. In the last row both preferences are set and the
  // private one wins.
  for (const Case& c : cases) {
    FeedWorld::SetPreference(kSUU_PrivateFeedPreference, c.privateFeed);
    wb::Preferences::Standard().setValue(kSUU_InternalFeedPreference, c.internalFeed.get());
    EXPECT_EQ(SoftwareUpdateUtilities_GetFeedFlags(true), c.synchronous);
    EXPECT_EQ(SoftwareUpdateUtilities_GetFeedFlags(false), c.asynchronous);
  }
}

// The internal feed merges into the public one with its own entries marked;
// off the internal network, or unreachable, the public feed is the feed.
TEST_F(FeedSources, InternalFeedMergesOnTheInternalNetworkOnly) {
  struct Case {
    const char* name;
    bool internalNetwork;
    bool internalServerUp;
    size_t firmwareCount;
  } cases[] = {{"merged", true, true, 2}, {"off the network", false, true, 1}, {"server gone", true, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_world.setInternalNetwork(c.internalNetwork);
    // The server stays stopped, so this case has to be the last.
    if (!c.internalServerUp) m_world.internalServer.stopListening();
    Ref<Dictionary> feed;
    ASSERT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x1B, &feed), kMXPStatus_NoError);
    const wb::Array* firmware = feed->get("firmwareUpdates")->asArray();
    ASSERT_EQ(firmware->count(), c.firmwareCount);
    EXPECT_FALSE(firmware->at(0)->asDictionary()->contains("internal"));
    if (c.firmwareCount == 2) EXPECT_TRUE(firmware->at(1)->asDictionary()->get("internal")->asBoolean()->value());
    EXPECT_EQ(ProgramVersion(feed), c.firmwareCount == 2 ? "9.5" : "9.0");
    // The cache file holds what the last write of the fetch wrote.
    Ref<Dictionary> cached;
    // 0x1B lacks 0x4, so the merged feed itself is not written. The count of 2 matches the
    // internal feed's own two entries.
    ASSERT_EQ(SoftwareUpdateUtilities_ReadCachedPlist(0x1B, &cached), kMXPStatus_NoError);
    EXPECT_EQ(cached->get("firmwareUpdates")->asArray()->count(), c.firmwareCount);
  }
}

// The private feed file answers on the internal network; missing, the fetch
// fails after the public feed was written; a bad signature fails too.
TEST_F(FeedSources, PrivateFeedFile) {
  FeedWorld::SetPreference(kSUU_PrivateFeedPreference, privateFeed().c_str());
  m_world.setInternalNetwork(true);
  Ref<Dictionary> feed;
  // The public feed is fetched and written first, which is why the cache holds 9.0 although the
  // call fails.
  EXPECT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x91, &feed), kMXPStatus_NotFound);
  Ref<Dictionary> cached;
  ASSERT_EQ(SoftwareUpdateUtilities_ReadCachedPlist(0x91, &cached), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(cached), "9.0");

  const std::vector<uint8_t> bytes = PlistBytes(*Feed("9.9"));
  // The temporary stream closes at the end of the statement, so the whole file is on disk before
  // the next download reads it. Opening it again truncates, so a later signature replaces the
  // earlier one.
  auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
  };
  write(privateFeed(), bytes);
  EXPECT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x91, &feed), kMXPStatus_NotFound);  // no signature yet
  write(privateFeed().string() + ".signature", TestSigningKey::Shared(kForeignKey).sign(bytes));
  EXPECT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x91, &feed), kMXPStatus_LoginFailed);
  write(privateFeed().string() + ".signature", TestSigningKey::Shared(1).sign(bytes));
  ASSERT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x91, &feed), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(feed), "9.9");
  // The validly signed private file is still there, but off the internal network it is passed over
  // and the public feed answers.
  m_world.setInternalNetwork(false);
  ASSERT_EQ(SoftwareUpdateUtilities_DownloadFeeds(0x91, &feed), kMXPStatus_NoError);
  EXPECT_EQ(ProgramVersion(feed), "9.0");
}

}  // namespace
