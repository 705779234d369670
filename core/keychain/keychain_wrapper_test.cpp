/*
 * Drives the keychain wrapper through an in-memory back end that can be locked, made to fail its
 * next call of one kind, and asked for its items and call counts. A test stores, reads or removes
 * through the wrapper, then compares the returned status with what the back end holds or how often
 * it was called. Refused access is process-wide state: one refused call stops the later ones until
 * an unlock arrives through the main loop. The name tests use no stored items, one test runs with
 * no session bus to reach, and the shared contract suite is run on the in-memory back end at the
 * end.
 */
#include "core/keychain/keychain_wrapper.h"

#include "core/keychain/keychain_wrapper_contract.h"
#include "core/log/log.h"
#include "host/keychain/keychain_fake.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using wb::KeychainFake;
using wb::KeychainItemClass;

namespace {

// Spelled out here instead of being taken from the wrapper, so a changed description there fails
// the disk tests.
constexpr char kDiskDescription[] = "Wavebox Shared Disk Password";

class KeychainWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake goes in before the wrapper is initialized and is taken out after it is finalized,
    // so both steps run with the fake in place.
    wb::KeychainBackend_Install(&m_fake);
    KeychainWrapper::keychainWrapperInitialize();
  }
  void TearDown() override {
    // The refusal belongs to no single wrapper object, so a test that ends refused lifts it here,
    // before the next test starts.
    if (KeychainWrapper::accessRefused()) unlock();
    KeychainWrapper::keychainWrapperFinalize();
    wb::KeychainBackend_Install(nullptr);
  }
  // Unlocking the fake is only half of it: the main loop is run until the wrapper itself reports
  // that access is no longer refused. A test that reads straight after m_fake.unlock() could still
  // be turned away.
  void unlock() {
    m_fake.unlock();
    ASSERT_TRUE(SpinMainLoopUntil([] { return !KeychainWrapper::accessRefused(); }));
  }
  static std::string text(const std::optional<wb::KeychainSecret>& secret) {
    return secret ? std::string(secret->text()) : "<none>";
  }

  // gtest builds a new fixture for each test, so items, lock state, armed failures and call counts
  // do not carry over.
  KeychainFake m_fake;
};

// The literals double each backslash for the compiler. The two characters \. must come out as the
// four characters \\\. because the backslash is doubled and the dot gets a backslash of its own.
TEST(KeychainWrapperNames, EscapesBackslashesAndDots) {
  struct {
    const char* name;
    const char* escaped;
  } cases[] = {{"Disk", "Disk"}, {"my.disk", "my\\.disk"}, {"a\\b", "a\\\\b"}, {"\\.", "\\\\\\."}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeychainWrapper_CreateEscapedName(c.name), c.escaped);
  }
}

// Each protocol gives two descriptors, the server name with its service type and then the DNS name
// with only ".local". Dots inside a name are escaped, the dots that join the parts are not:
// "My.Disk" gives My\.Disk._smb._tcp.local. The order is checked too, the VFP pair before the SMB
// pair.
TEST(KeychainWrapperNames, DiskDescriptorsEscapeEachNameWhereItStands) {
  const auto descs = KeychainWrapper::getWavedriveDescsForServerAndDNSName("My.Disk", "base.lan");
  struct {
    uint32_t protocol;
    const char* server;
  } expected[] = {{KeychainWrapper::kProtocolVFP, "My\\.Disk._vfpovertcp._tcp.local"},
                  {KeychainWrapper::kProtocolVFP, "base\\.lan.local"},
                  {KeychainWrapper::kProtocolSMB, "My\\.Disk._smb._tcp.local"},
                  {KeychainWrapper::kProtocolSMB, "base\\.lan.local"}};
  // Fatal on a mismatch, because the loop below indexes four entries.
  ASSERT_EQ(descs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(descs[i].protocol, expected[i].protocol);
    EXPECT_EQ(descs[i].server, expected[i].server);
  }
}

// A null account in the table means that no wrapper may be created. Dashes, capitals and single
// digits are accepted and normalized, as 0:1:2:3:4:5 becomes 00:01:02:03:04:05; five bytes instead
// of six are rejected.
TEST(KeychainWrapperNames, BaseStationWrapperNeedsAHardwareAddress) {
  struct {
    const char* address;
    const char* account;
  } cases[] = {{"00:1A:2B:3C:4D:5E", "00:1a:2b:3c:4d:5e"},
               {"00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e"},
               {"0:1:2:3:4:5", "00:01:02:03:04:05"},
               {"00:1A:2B:3C:4D", nullptr},
               {"base station", nullptr},
               {nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "null");
    auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress(c.address);
    ASSERT_EQ(wrapper != nullptr, c.account != nullptr);
    if (wrapper) { EXPECT_EQ(wrapper->accountName(), c.account); }
  }
  // The disk factory has a required argument as well: without a server name it gives no wrapper.
  EXPECT_FALSE(KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", nullptr, "d"));
}

TEST_F(KeychainWrapperTest, StoreStatuses) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  // The bytes FF and FE occur in no valid UTF-8 text, so the password is turned down as an
  // argument.
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("\xff\xfe", "Office", "d"), kMXPStatus_BadArgument);
  KeychainWrapper noService("00:1a:2b:3c:4d:5e", "");
  EXPECT_EQ(noService.addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);
  // Covers both stores above: one fails and the other reports success, yet neither got as far as a
  // search.
  EXPECT_EQ(m_fake.callCounts().searches, 0);

  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);
  // The item exists by now, so this store takes the update path, and the armed failure must come
  // back unchanged.
  m_fake.failNext(KeychainFake::Call::Update, wb::kKeychainStatus_Internal);
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("new", "Office", "d"), wb::kKeychainStatus_Internal);
  // Whatever made the search fail, an add is tried; its status is returned.
  m_fake.failNext(KeychainFake::Call::Search, wb::kKeychainStatus_Internal);
  // The duplicate status proves that the add was reached: "pw" is still stored, so adding the same
  // item again collides with it.
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("new", "Office", "d"), wb::kKeychainStatus_DuplicateItem);
}

// A removal reports the keychain's status; an item that is not there is removed already.
TEST_F(KeychainWrapperTest, RemoveStatuses) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  // Nothing has been stored yet, and removing nothing counts as success.
  EXPECT_EQ(wrapper->removeGenericPassword(), kMXPStatus_NoError);
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);
  m_fake.failNext(KeychainFake::Call::Search, wb::kKeychainStatus_Internal);
  EXPECT_EQ(wrapper->removeGenericPassword(), wb::kKeychainStatus_Internal);
  m_fake.failNext(KeychainFake::Call::Delete, wb::kKeychainStatus_AuthFailed);
  // The capitals matter: the address is normalized before the lookup, so it names the item stored
  // under the lower-case account.
  EXPECT_EQ(KeychainWrapper::removeKeychainPasswordForMACAddress("00:1A:2B:3C:4D:5E"), wb::kKeychainStatus_AuthFailed);
  EXPECT_EQ(text(wrapper->genericPassword()), "pw");
  EXPECT_EQ(KeychainWrapper::removeKeychainPasswordForMACAddress("00:1A:2B:3C:4D:5E"), kMXPStatus_NoError);
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  // The cast gives the braced list one element type; a bare nullptr beside string literals would
  // not deduce.
  for (const char* address : {"", "not a MAC", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(KeychainWrapper::removeKeychainPasswordForMACAddress(address), kMXPStatus_BadArgument);
  }
}

TEST_F(KeychainWrapperTest, RefusedAccessStopsEveryCallUntilUnlock) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);

  m_fake.lock();  // the prompt is cancelled
  // This read still reaches the locked fake; its failure is what sets the refusal.
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  EXPECT_TRUE(KeychainWrapper::accessRefused());
  // Taken after the refused read, so that its own search is not counted against the calls below.
  const auto before = m_fake.callCounts();
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  // While access is refused, stores and removals report success although they do nothing; the
  // unchanged counts below show it.
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("other", "Office", "d"), kMXPStatus_NoError);
  EXPECT_EQ(wrapper->removeGenericPassword(), kMXPStatus_NoError);
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  EXPECT_EQ(text(disk->wavedrivePassword()), "<none>");
  EXPECT_EQ(m_fake.callCounts().searches, before.searches);
  EXPECT_EQ(m_fake.callCounts().adds + m_fake.callCounts().updates + m_fake.callCounts().deletes,
            before.adds + before.updates + before.deletes);

  unlock();
  // Still the first password, so neither the store of "other" nor the removal was kept back and
  // carried out after the unlock.
  EXPECT_EQ(text(wrapper->genericPassword()), "pw");
}

TEST_F(KeychainWrapperTest, StoreWhileRefusedSaysNothingWasSaved) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  m_fake.lock();
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  ASSERT_TRUE(KeychainWrapper::accessRefused());

  SystemLogCapture log;
  // The message checked below is expected at warning level, so the category is opened just that
  // far and closed again before the lines are read.
  ASSERT_EQ(LogUtils_ApplyConfigString("keychainwrapper:level=warning"), 0);
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("refused-pw", "Office", "d"), kMXPStatus_NoError);
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("refused-pw", nullptr, nullptr),
            kMXPStatus_NoError);
  LogUtils_ApplyConfigString("keychainwrapper:level=off");
  const auto lines = log.texts();
  // One line per store call, although a disk store covers four items.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("### keychain access refused until it is unlocked: password not saved"), std::string::npos)
        << line;
  }
  unlock();
  // The refused stores are dropped, not queued: unlocking must not bring them back.
  EXPECT_TRUE(m_fake.copyItems().empty());
}

// An authorization failure from a search counts as a refusal, just like a cancelled prompt. The
// fake was never locked here, so TearDown's unlock() is what lifts the refusal.
TEST_F(KeychainWrapperTest, FailedAuthorisationAlsoStopsAsking) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  m_fake.failNext(KeychainFake::Call::Search, wb::kKeychainStatus_AuthFailed);
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  EXPECT_TRUE(KeychainWrapper::accessRefused());
}

class KeychainWrapperDiskTest : public KeychainWrapperTest {
 protected:
  // The items' (server, protocol, label) in the order added.
  std::vector<std::tuple<std::string, uint32_t, std::string>> items() {
    std::vector<std::tuple<std::string, uint32_t, std::string>> found;
    for (const auto& item : m_fake.copyItems()) {
      // Listing the items also checks what every disk item must share: its class, its description
      // and the one group given access.
      EXPECT_EQ(item.attributes.itemClass, KeychainItemClass::InternetPassword);
      EXPECT_EQ(item.attributes.description, kDiskDescription);
      EXPECT_EQ(item.access.trustedGroups, std::vector<std::string>{"WaveboxDisk"});
      found.emplace_back(*item.attributes.server, *item.attributes.protocol, *item.attributes.label);
    }
    return found;
  }
};

TEST_F(KeychainWrapperDiskTest, ReturnsTheStatusOfTheLastStoreMade) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  // C3 opens a two-byte UTF-8 sequence and nothing follows it, so the text is invalid.
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("\xc3", nullptr, nullptr), kMXPStatus_BadArgument);
  m_fake.failNext(KeychainFake::Call::Add, wb::kKeychainStatus_Internal);  // the first of four adds
  // The first add fails and the three after it succeed, so the last status is success even though
  // one item is missing.
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(items().size(), 3u);
  // Only the missing item is added now; its failure is the result.
  m_fake.failNext(KeychainFake::Call::Add, wb::kKeychainStatus_Internal);
  // For the failure to come back, no successful store may follow it, so the three items that
  // already hold "pw" must not be written again afterwards.
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr),
            wb::kKeychainStatus_Internal);
  KeychainWrapper noAccount("", "Disk", "base");
  EXPECT_EQ(noAccount.addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr), kMXPStatus_NoError);
}

// Without a Secret Service on the session bus (here: no bus at all), every
// call fails with -25291 and the wrapper says once per operation that nothing
// was saved or read; no store falls back to memory or a file.
TEST(KeychainWrapperWithoutSecretService, EveryCallFailsWithNotAvailable) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::string savedAddress = saved ? saved : "";
  const std::string noBus = std::string("unix:path=") + std::getenv("WB_TEST_USER_FOLDERS") + "/no-bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
  // The address is changed first, so that nothing asked from here on can reach a real session bus.
  wb::KeychainBackend_Install(nullptr);

  SystemLogCapture log;
  ASSERT_EQ(LogUtils_ApplyConfigString("keychainwrapper:level=warning"), 0);
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("lost-pw", "Office", "d"),
            wb::kKeychainStatus_NotAvailable);
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("lost-pw", nullptr, nullptr),
            wb::kKeychainStatus_NotAvailable);
  EXPECT_FALSE(wrapper->genericPassword());
  EXPECT_FALSE(disk->wavedrivePassword());
  EXPECT_EQ(wrapper->removeGenericPassword(), wb::kKeychainStatus_NotAvailable);
  // A missing service is not a refusal. Were it treated as one, later stores would report success
  // instead of the error.
  EXPECT_FALSE(KeychainWrapper::accessRefused());
  LogUtils_ApplyConfigString("keychainwrapper:level=off");

  const auto lines = log.texts();
  auto count = [&](const char* text) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  // Two stores and two reads were made, so each message is due twice; the disk store tries several
  // items but reports once.
  EXPECT_EQ(count("### no keychain service (-25291): password not saved"), 2);
  EXPECT_EQ(count("### no keychain service (-25291): no password read"), 2);
  for (const std::string& line : lines) EXPECT_EQ(line.find("lost-pw"), std::string::npos) << line;

  // An address that was not set before is removed again, not left behind as an empty one, which
  // other code could take for a setting.
  if (saved) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace

// Runs each test of the contract suite with "Fake" as the suffix of its name. The factory ignores
// its skip argument, since an in-memory back end needs nothing from the environment.
INSTANTIATE_TEST_SUITE_P(InMemory, KeychainContractTest,
                         ::testing::Values(KeychainContractBackend{
                             "Fake", [](std::string*) -> std::unique_ptr<wb::KeychainBackend> {
                               return std::make_unique<KeychainFake>();
                             }}),
                         [](const auto& info) { return std::string(info.param.name); });
