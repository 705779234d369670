/*
 * Checks the feed's signature test, the merge of two feeds, the order of packed versions and the
 * choice of a program record. Feeds are small dictionaries built in memory by the helpers here and
 * in the shared test support, and signatures come from test keys, so nothing is downloaded. The
 * signature tests replace the key table, which the whole process shares, and have to put it back.
 * The merge and version tests work from tables of cases, with each expected count or version
 * following from the records listed beside it.
 */
#include "update/mxp_software_update.h"

#include "update/mxp_software_update_keys.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace update_test;
using wb::Dictionary;
using wb::Ref;

// Installs three test keys before each test and puts the build's keys back afterwards. The table
// outlives a test, so without the second step later tests in the same process would verify against
// these keys.
class FeedKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    MXPSoftwareUpdate_SetKeyTable({TestSigningKey::Shared(0).publicKeyDER(), TestSigningKey::Shared(1).publicKeyDER(),
                                   TestSigningKey::Shared(2).publicKeyDER()});
  }
  void TearDown() override { MXPSoftwareUpdate_RestoreBuiltInKeys(); }
};

// Hands the verifier the raw bytes of both arguments and returns its status unchanged, so the
// tests can tell a refused signature from a key that cannot be built.
MXPStatus Verify(const std::string& feed, const std::vector<uint8_t>& signature) {
  return MXPSoftwareUpdate_VerifySignature(feed.data(), static_cast<uint32_t>(feed.size()), signature.data(),
                                           signature.size());
}

TEST_F(FeedKeys, EachOfTheThreeKeysVerifiesAndNoOtherDoes) {
  const std::string feed = "<plist><dict/></plist>";
  for (size_t key = 0; key < 3; ++key) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Verify(feed, TestSigningKey::Shared(key).sign(feed)), kMXPStatus_NoError);
  }
  // A signature by a fourth key is refused by all three, so the status seen is that of the last
  // attempt.
  const std::vector<uint8_t> foreign = TestSigningKey::Shared(kForeignKey).sign(feed);
  EXPECT_EQ(Verify(feed, foreign), kMXPStatus_LoginFailed);
  // One space added after signing changes the digest, so even the right key refuses the signature.
  EXPECT_EQ(Verify(feed + " ", TestSigningKey::Shared(0).sign(feed)), kMXPStatus_LoginFailed);

  // The status is the third key's: a broken third key gives -6742, and a
  // broken first one does not keep the later keys from verifying.
  std::vector<uint8_t> broken = TestSigningKey::Shared(2).publicKeyDER();
  // The fourth byte of a 294-byte DER key belongs to the length of its outer sequence. With it
  // changed, the length no longer fits the bytes and no key can be built from them.
  broken[3] ^= 0x5A;
  MXPSoftwareUpdate_SetKeyTable({TestSigningKey::Shared(0).publicKeyDER(), TestSigningKey::Shared(1).publicKeyDER(),
                                 broken});
  // The same foreign signature gave the login status above. Only the third key has changed, which
  // shows that the last attempt alone decides the status.
  EXPECT_EQ(Verify(feed, foreign), kMXPStatus_Malformed);
  // The second key verifies before the empty third slot is reached, so neither unusable neighbour
  // matters for the next check.
  MXPSoftwareUpdate_SetKeyTable({broken, TestSigningKey::Shared(1).publicKeyDER(), {}});
  EXPECT_EQ(Verify(feed, TestSigningKey::Shared(1).sign(feed)), kMXPStatus_NoError);
  EXPECT_EQ(Verify(feed, foreign), kMXPStatus_Malformed);  // an absent key cannot be built either
}

TEST(FeedKeysBuiltIn, ABuildWithoutKeysVerifiesNothing) {
  // Restores the keys itself instead of relying on the fixture, so the result does not depend on
  // which tests ran before.
  MXPSoftwareUpdate_RestoreBuiltInKeys();
  const std::string feed = "x";
  // Any failure will do here. The test does not fix the status, only that the signature is not
  // accepted.
  EXPECT_NE(Verify(feed, TestSigningKey::Shared(0).sign(feed)), kMXPStatus_NoError);
}

// Builds a program entry. An empty list leaves "allVersions" out altogether instead of storing an
// empty array, because the merge has to cope with entries that lack the key.
Ref<Dictionary> Program(const char* version, std::initializer_list<const char*> all) {
  Ref<Dictionary> entry = Dict({{"version", Text(version)}});
  if (all.size() > 0) {
    Ref<wb::Array> records = wb::Array::create();
    for (const char* v : all) records->append(Dict({{"version", Text(v)}, {"minimumOSVersion", Text("10.14")}}));
    entry->set("allVersions", records);
  }
  return entry;
}

// Follows the path without checking for null, so it may be called only on a feed whose program
// entry has an "allVersions" array.
size_t AllVersionsCount(const Dictionary& feed) {
  return feed.get("WaveboxUtility")->asDictionary()->get("allVersions")->asArray()->count();
}

TEST(MergeFeeds, ProgramEntriesAppendOrReplace) {
  Ref<Dictionary> first = Dict({{"WaveboxUtility", Program("7.8", {"7.8"})},
                                {"WaveboxUtilityWin", Program("5.6", {})}});
  // The serialized bytes capture nested values too, so the comparison after the loop would show a
  // change made by any of the four merges, however deep.
  const std::vector<uint8_t> before = PlistBytes(*first);
  struct Case {
    const char* secondVersion;
    const char* winVersion;
    size_t allVersions;
    const char* mergedVersion;
    const char* mergedWin;
  } cases[] = {
      {"7.8", "5.6", 3, "7.8", "5.6"},      // equal: both records appended
      {"7.7", "5.5", 3, "7.8", "5.6"},      // older: appended too, the entry stays
      {"7.9", "5.7", 1, "7.9", "5.7"},      // newer: replaced whole, nothing appended
      {"7.8b1", "5.6", 3, "7.8", "5.6"},    // a beta of 7.8 is older than 7.8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondVersion);
    Ref<Dictionary> second = Dict({{"WaveboxUtility", Program(c.secondVersion, {"a1", "a2"})},
                                   {"WaveboxUtilityWin", Program(c.winVersion, {})}});
    // The newer entry is cut to one record so that the count can tell the two outcomes apart:
    // replacing gives 1, while appending to the first feed's record would give 2. In the other
    // rows the count is 1 + 2 = 3.
    if (std::string(c.secondVersion) == "7.9") {
      second->get("WaveboxUtility")->asDictionary()->get("allVersions")->asArray()->remove(0);
    }
    Ref<Dictionary> merged;
    ASSERT_EQ(MXPSoftwareUpdate_MergeFeeds(first.get(), second.get(), &merged), kMXPStatus_NoError);
    EXPECT_EQ(AllVersionsCount(*merged), c.allVersions);
    EXPECT_EQ(merged->get("WaveboxUtility")->asDictionary()->get("version")->asString()->str(), c.mergedVersion);
    EXPECT_EQ(merged->get("WaveboxUtilityWin")->asDictionary()->get("version")->asString()->str(), c.mergedWin);
  }
  EXPECT_EQ(PlistBytes(*first), before);  // the first feed is never changed

  // Appending to an entry without "allVersions" creates it; a first feed
  // without a program entry cannot take the records.
  Ref<Dictionary> single = Dict({{"WaveboxUtility", Program("7.8", {})}});
  Ref<Dictionary> second = Dict({{"WaveboxUtility", Program("7.8", {"7.8"})}});
  Ref<Dictionary> merged;
  ASSERT_EQ(MXPSoftwareUpdate_MergeFeeds(single.get(), second.get(), &merged), kMXPStatus_NoError);
  EXPECT_EQ(AllVersionsCount(*merged), 1u);
  Ref<Dictionary> none = Dict({});
  Ref<Dictionary> unversioned = Dict({{"WaveboxUtility", Program("", {"7.8"})}});
  // Still holds the result of the merge before. It is cleared so that the check after the failing
  // call shows that the call set nothing.
  merged = nullptr;
  EXPECT_EQ(MXPSoftwareUpdate_MergeFeeds(none.get(), unversioned.get(), &merged), kMXPStatus_NoMemory);
  EXPECT_FALSE(merged);
  ASSERT_EQ(MXPSoftwareUpdate_MergeFeeds(none.get(), second.get(), &merged), kMXPStatus_NoError);  // newer than none
  EXPECT_EQ(AllVersionsCount(*merged), 1u);
  EXPECT_EQ(MXPSoftwareUpdate_MergeFeeds(nullptr, second.get(), &merged), kMXPStatus_BadArgument);
}

TEST(MergeFeeds, SharedFirmwareOnceAndInternalOnesMarked) {
  Ref<Dictionary> shared = FirmwareEntry(120, "7.9", "79000.1");
  Ref<Dictionary> first = Dict({{"firmwareUpdates", List({shared, FirmwareEntry(119, "7.9", "79000.1")})}});
  // The first entry repeats one of the first feed and is dropped. The second shares its leading
  // argument, 120, but differs in version and build, so it counts as another firmware. The merged
  // list has 2 + 1 = 3 entries, the added one last.
  Ref<Dictionary> second = Dict({{"firmwareUpdates", List({FirmwareEntry(120, "7.9", "79000.1"),
                                                           FirmwareEntry(120, "8.0b2", "80000.2")})}});
  Ref<Dictionary> merged;
  ASSERT_EQ(MXPSoftwareUpdate_MergeFeeds(first.get(), second.get(), &merged), kMXPStatus_NoError);
  const wb::Array* list = merged->get("firmwareUpdates")->asArray();
  ASSERT_EQ(list->count(), 3u);
  EXPECT_FALSE(list->at(0)->asDictionary()->contains("internal"));
  EXPECT_FALSE(list->at(1)->asDictionary()->contains("internal"));
  EXPECT_TRUE(list->at(2)->asDictionary()->get("internal")->asBoolean()->value());
  EXPECT_EQ(list->at(2)->asDictionary()->get("version")->asString()->str(), "8.0b2");
  // The mark belongs to the merged copy. The entry object that the first feed still holds must not
  // gain it.
  EXPECT_FALSE(shared->contains("internal"));

  // Entries that are not dictionaries fail the merge.
  Ref<Dictionary> bad = Dict({{"firmwareUpdates", List({Text("entry")})}});
  EXPECT_EQ(MXPSoftwareUpdate_MergeFeeds(first.get(), bad.get(), &merged), kMXPStatus_WrongKind);
  Ref<Dictionary> notList = Dict({{"firmwareUpdates", Text("entries")}});
  EXPECT_EQ(MXPSoftwareUpdate_MergeFeeds(first.get(), notList.get(), &merged), kMXPStatus_WrongKind);
  // The kind is checked on both sides: a "firmwareUpdates" that is no array fails the merge in the
  // first feed as well as in the second.
  EXPECT_EQ(MXPSoftwareUpdate_MergeFeeds(notList.get(), second.get(), &merged), kMXPStatus_WrongKind);
}

// Parses a version for the case tables. A text that does not parse is recorded as a failure with
// the text named, and the test carries on, since the expectation is not fatal.
NumVersion V(const char* text) {
  NumVersion version = 0;
  EXPECT_EQ(NumVersion_FromString(text, strlen(text), &version), kMXPStatus_NoError) << text;
  return version;
}

TEST(VersionOrder, FinalsAfterTheirPreReleases) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"1.2.3", "1.2.3f1", 1}, {"1.2.3f2", "1.2.3f1", 1}, {"1.2.3", "1.2.3", 0},  {"1.2.4d1", "1.2.3", 1},
      {"7.6b3", "7.6a9", 1},   {"7.6", "7.6b200", 1},     {"7.6f255", "7.6f254", 1}, {"10.0", "9.15.15", 1},
  };
  // Each pair is compared both ways round, so the order must be antisymmetric as well as right. By
  // the rule in the header, f1 counts as 0, f2 as 1 and a final release, whose number is 0, as
  // 255, which puts 1.2.3 after 1.2.3f1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(MXPSoftwareUpdate_CompareVersions(V(c.a), V(c.b)), c.order);
    EXPECT_EQ(MXPSoftwareUpdate_CompareVersions(V(c.b), V(c.a)), -c.order);
  }
}

// A null maximum leaves the key out, which is a different case from the text "0"; the feed below
// uses both.
Ref<Dictionary> Record(const char* version, const char* minimum, const char* maximum) {
  Ref<Dictionary> record = Dict({{"version", Text(version)}, {"minimumOSVersion", Text(minimum)},
                                 {"location", Text("https://downloads.test/app")}});
  if (maximum) record->set("maximumOSVersion", Text(maximum));
  return record;
}

TEST(NewestProgramVersion, MasksMaximumsAndTheOSUpdateFlag) {
  // Three shapes of entry: one with a list of records, one that has no "allVersions" and serves as
  // its own record, and one whose list is empty. For system 10.14.1 by major and minor, 2.0 ends
  // at 10.13 and 3.0 starts at 10.15. That leaves 2.5 and 2.6, whose minimums both count as 10.14.
  // The newer one wins, and its real minimum of 10.14.5 sets the flag.
  Ref<Dictionary> feed = Dict({{"WaveboxUtility", Dict({{"version", Text("3.0")},
                                                        {"allVersions", List({
                                                            Record("2.0", "10.10", "10.13"),
                                                            Record("2.5", "10.14.4", "0"),
                                                            Record("2.6", "10.14.5", nullptr),
                                                            Record("3.0", "10.15", nullptr),
                                                            Record("3.0f1", "10.15", nullptr),
                                                        })}})},
                               {"single", Record("1.0", "10.12", "10.13")},
                               {"empty", Dict({{"allVersions", List({})}})}});
  struct Case {
    const char* key;
    const char* system;
    bool majorMinorOnly;
    MXPStatus status;
    const char* version;
    bool needsOSUpdate;
  } cases[] = {
      {"WaveboxUtility", "10.14.1", true, kMXPStatus_NoError, "2.6", true},   // minimum 10.14.x counts as 10.14
      {"WaveboxUtility", "10.14.1", false, kMXPStatus_NotFound, nullptr, false},
      {"WaveboxUtility", "10.14.4", false, kMXPStatus_NoError, "2.5", false},  // a maximum of 0 is no limit
      {"WaveboxUtility", "10.12", false, kMXPStatus_NoError, "2.0", false},
      {"WaveboxUtility", "10.15.2", false, kMXPStatus_NoError, "3.0", false},  // 3.0f1 does not replace 3.0
      {"WaveboxUtility", "10.9", false, kMXPStatus_NotFound, nullptr, false},
      {"single", "10.13.6", true, kMXPStatus_NoError, "1.0", false},
      {"single", "10.14", true, kMXPStatus_NotFound, nullptr, false},          // above the maximum
      {"single", "10.11", false, kMXPStatus_NotFound, nullptr, false},
      {"empty", "10.15", false, kMXPStatus_BadArgument, nullptr, false},
      {"missing", "10.15", false, kMXPStatus_NotFound, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.system + (c.majorMinorOnly ? " major.minor" : " full"));
    const Dictionary* record = nullptr;
    // Starts as the opposite of the expected flag, so a call that succeeds without writing it
    // fails the check.
    bool needsOSUpdate = !c.needsOSUpdate;
    EXPECT_EQ(MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(feed.get(), c.key, V(c.system),
                                                                       c.majorMinorOnly, &record, &needsOSUpdate),
              c.status);
    // Rows without a version expect a failure, and for those only the status is checked.
    if (c.version) {
      ASSERT_TRUE(record);
      EXPECT_EQ(record->get("version")->asString()->str(), c.version);
      EXPECT_EQ(needsOSUpdate, c.needsOSUpdate);
    }
  }
  const Dictionary* record = nullptr;
  // Zero stands for no version and is refused even though the key and the feed are good.
  EXPECT_EQ(MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(feed.get(), "WaveboxUtility", 0, false, &record,
                                                                     nullptr),
            kMXPStatus_BadArgument);
  // The flag's pointer may be null when the caller does not want the answer.
  EXPECT_EQ(MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(feed.get(), "WaveboxUtility", V("10.15"), false,
                                                                     &record, nullptr),
            kMXPStatus_NoError);
}

}  // namespace
