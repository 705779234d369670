/*
 * Drives a fake keychain through the public Keychain_* calls, so matching, duplicate checks,
 * locking and event delivery are tested along the path other callers use. The fixture installs its
 * own fake as the back end before each test and withdraws it afterwards. Tests add, search or
 * change items through that interface and turn to the fake itself for its stored items and its
 * lock. The event test also has to spin the main loop, because callbacks are delivered there and
 * not on the thread that locks or unlocks.
 */
#include "host/keychain/keychain_fake.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

#include <thread>

namespace wb {
namespace {

class KeychainFakeTest : public ::testing::Test {
 protected:
  // The installed pointer refers to a member of the fixture, so TearDown must withdraw it before
  // the fixture is destroyed. GoogleTest builds a new fixture, and with it a new fake, for each
  // test.
  void SetUp() override { KeychainBackend_Install(&m_fake); }
  void TearDown() override { KeychainBackend_Install(nullptr); }

  static KeychainAttributes generic(const char* account, const char* service) {
    KeychainAttributes attributes;
    attributes.account = account;
    attributes.service = service;
    attributes.label = "Label";
    return attributes;
  }

  KeychainFake m_fake;
};

TEST_F(KeychainFakeTest, QueriesMatchEveryAttributeTheySet) {
  KeychainAttributes disk;
  disk.itemClass = KeychainItemClass::InternetPassword;
  disk.account = "ann";
  disk.server = "Disk.local";
  disk.protocol = 0x736d6220;
  disk.description = "Shared disk";
  ASSERT_EQ(Keychain_Add(disk, KeychainSecret::fromText("pw"), nullptr), kMXPStatus_NoError);
  ASSERT_EQ(Keychain_Add(generic("00:11:22:33:44:55", "Base"), KeychainSecret::fromText("pw"), nullptr),
            kMXPStatus_NoError);

  // A null server or description and an empty protocol leave that attribute out of the query, so
  // it constrains nothing. The first case therefore matches on class and account alone, while the
  // third misses on its protocol alone.
  struct {
    const char* name;
    KeychainItemClass itemClass;
    const char* account;
    const char* server;
    std::optional<uint32_t> protocol;
    const char* description;
    bool found;
  } cases[] = {
      {"class and account", KeychainItemClass::InternetPassword, "ann", nullptr, std::nullopt, nullptr, true},
      {"all attributes", KeychainItemClass::InternetPassword, "ann", "Disk.local", 0x736d6220, "Shared disk", true},
      {"other protocol", KeychainItemClass::InternetPassword, "ann", "Disk.local", 0x76667020, nullptr, false},
      {"other description", KeychainItemClass::InternetPassword, "ann", nullptr, std::nullopt, "Other", false},
      {"other class", KeychainItemClass::GenericPassword, "ann", nullptr, std::nullopt, nullptr, false},
      {"account is case-sensitive", KeychainItemClass::InternetPassword, "Ann", nullptr, std::nullopt, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeychainAttributes query;
    query.itemClass = c.itemClass;
    query.account = c.account;
    if (c.server) query.server = c.server;
    query.protocol = c.protocol;
    if (c.description) query.description = c.description;
    // Declared inside the loop so that the text expected to be empty after a miss cannot be left
    // over from an earlier case.
    KeychainMatch match;
    EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match),
              c.found ? kMXPStatus_NoError : kKeychainStatus_ItemNotFound);
    EXPECT_EQ(match.data.text(), c.found ? "pw" : "");
  }
}

TEST_F(KeychainFakeTest, SearchReturnsOnlyWhatIsAskedFor) {
  KeychainAccess access{"Label", {"Wavebox"}};
  ASSERT_EQ(Keychain_Add(generic("a", "s"), KeychainSecret::fromText("pw"), &access), kMXPStatus_NoError);
  // The second search reuses this match, so the item reference from the first must be gone
  // afterwards: a search replaces the whole result and does not add to it.
  KeychainMatch match;
  ASSERT_EQ(Keychain_Search(generic("a", "s"), kKeychainReturn_Ref, &match), kMXPStatus_NoError);
  EXPECT_TRUE(match.item);
  EXPECT_TRUE(match.data.empty());
  EXPECT_FALSE(match.attributes.account);
  ASSERT_EQ(Keychain_Search(generic("a", "s"), kKeychainReturn_Attributes, &match), kMXPStatus_NoError);
  EXPECT_FALSE(match.item);
  EXPECT_EQ(match.attributes.label, "Label");
  EXPECT_EQ(match.access.trustedGroups, std::vector<std::string>{"Wavebox"});
}

TEST_F(KeychainFakeTest, AddRefusesDuplicatesAndItemsWithoutAccount) {
  ASSERT_EQ(Keychain_Add(generic("a", "s"), KeychainSecret::fromText("1"), nullptr), kMXPStatus_NoError);
  // The label is not part of an item's identity: account a with service s is refused under a new
  // label, while a with service t counts as another item. The item without an account is rejected
  // too, which leaves two stored.
  KeychainAttributes relabelled = generic("a", "s");
  relabelled.label = "Other";
  EXPECT_EQ(Keychain_Add(relabelled, KeychainSecret::fromText("2"), nullptr), kKeychainStatus_DuplicateItem);
  EXPECT_EQ(Keychain_Add(generic("a", "t"), KeychainSecret::fromText("2"), nullptr), kMXPStatus_NoError);
  KeychainAttributes noAccount;
  EXPECT_EQ(Keychain_Add(noAccount, KeychainSecret::fromText("3"), nullptr), kKeychainStatus_Param);
  EXPECT_EQ(m_fake.copyItems().size(), 2u);
}

TEST_F(KeychainFakeTest, UpdateAndDeleteActOnTheFoundItem) {
  ASSERT_EQ(Keychain_Add(generic("a", "s"), KeychainSecret::fromText("old"), nullptr), kMXPStatus_NoError);
  KeychainMatch match;
  ASSERT_EQ(Keychain_Search(generic("a", "s"), kKeychainReturn_Ref, &match), kMXPStatus_NoError);
  KeychainAttributes changes;
  changes.label = "New";
  const KeychainSecret secret = KeychainSecret::fromText("new");
  ASSERT_EQ(Keychain_Update(match.item, changes, &secret), kMXPStatus_NoError);
  auto items = m_fake.copyItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].attributes.label, "New");
  EXPECT_EQ(items[0].attributes.service, "s");
  EXPECT_EQ(items[0].data.text(), "new");

  ASSERT_EQ(Keychain_Delete(match.item), kMXPStatus_NoError);
  EXPECT_TRUE(m_fake.copyItems().empty());
  // The reference outlives its item, and using it after the delete yields a not-found status.
  EXPECT_EQ(Keychain_Delete(match.item), kKeychainStatus_ItemNotFound);
  EXPECT_EQ(Keychain_Update(match.item, changes, nullptr), kKeychainStatus_ItemNotFound);
}

TEST_F(KeychainFakeTest, LockedKeychainRefusesUntilUnlocked) {
  ASSERT_EQ(Keychain_Add(generic("a", "s"), KeychainSecret::fromText("pw"), nullptr), kMXPStatus_NoError);
  // The status given to lock is what refused calls return until unlock. The item added earlier
  // must survive, as the last search shows.
  m_fake.lock(kKeychainStatus_AuthFailed);
  KeychainMatch match;
  EXPECT_EQ(Keychain_Search(generic("a", "s"), kKeychainReturn_Data, &match), kKeychainStatus_AuthFailed);
  EXPECT_EQ(Keychain_Add(generic("b", "s"), KeychainSecret::fromText("pw"), nullptr), kKeychainStatus_AuthFailed);
  m_fake.unlock();
  EXPECT_EQ(Keychain_Search(generic("a", "s"), kKeychainReturn_Data, &match), kMXPStatus_NoError);
}

TEST(KeychainSecret, MovingLeavesTheSourceEmpty) {
  KeychainSecret first = KeychainSecret::fromText("secret");
  KeychainSecret second = std::move(first);
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the contract
  EXPECT_EQ(second.text(), "secret");
  second = KeychainSecret::fromText("other");
  EXPECT_EQ(second.text(), "other");
  second.clear();
  EXPECT_TRUE(second.empty());
}

// Passed as the callback's context. It lives on the test's stack, so the callback has to be
// removed before the test ends.
struct EventLog {
  std::vector<uint32_t> events;
  bool onMainThread = true;
};

static void _RecordEvent(uint32_t event, void* context) {
  auto* log = static_cast<EventLog*>(context);
  log->events.push_back(event);
  // Once false it stays false, so a single delivery on another thread is enough to fail the check.
  log->onMainThread = log->onMainThread && MainLoop_IsMainThread();
}

TEST_F(KeychainFakeTest, EventsReachCallbacksOnTheMainThreadByMask) {
  EventLog log;
  ASSERT_EQ(Keychain_AddCallback(_RecordEvent, kKeychainEventMask_Unlock, &log), kMXPStatus_NoError);
  // Registering the same function and context with another mask is still a duplicate, and the
  // first mask stays in force: the lock event below is not recorded.
  EXPECT_EQ(Keychain_AddCallback(_RecordEvent, kKeychainEventMask_Lock, &log), kKeychainStatus_DuplicateCallback);
  std::thread worker([&] {
    m_fake.lock();
    m_fake.unlock();
  });
  // The join comes before the main loop is spun, so lock and unlock must not wait for their
  // callbacks to run.
  worker.join();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !log.events.empty(); }));
  EXPECT_EQ(log.events, std::vector<uint32_t>{kKeychainEvent_Unlock});
  EXPECT_TRUE(log.onMainThread);

  // An event already posted does not reach a callback removed before it is delivered.
  m_fake.unlock();
  ASSERT_EQ(Keychain_RemoveCallback(_RecordEvent), kMXPStatus_NoError);
  EXPECT_EQ(Keychain_RemoveCallback(_RecordEvent), kKeychainStatus_InvalidCallback);
  bool drained = false;
  // Posted after the event, this marker runs once the event has had its turn. Without it an
  // unchanged count could just mean that nothing had been delivered yet.
  MainLoop_Post([&] { drained = true; });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return drained; }));
  EXPECT_EQ(log.events.size(), 1u);
}

}  // namespace
}  // namespace wb
