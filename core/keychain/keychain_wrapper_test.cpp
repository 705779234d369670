#include "core/keychain/keychain_wrapper.h"

#include "host/keychain/keychain_fake.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

using wb::KeychainFake;
using wb::KeychainItemClass;

namespace {

constexpr char kDiskDescription[] = "Wavebox Shared Disk Password";

class KeychainWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wb::KeychainBackend_Install(&m_fake);
    KeychainWrapper::keychainWrapperInitialize();
  }
  void TearDown() override {
    if (KeychainWrapper::accessRefused()) unlock();
    KeychainWrapper::keychainWrapperFinalize();
    wb::KeychainBackend_Install(nullptr);
  }
  void unlock() {
    m_fake.unlock();
    ASSERT_TRUE(SpinMainLoopUntil([] { return !KeychainWrapper::accessRefused(); }));
  }
  static std::string text(const std::optional<wb::KeychainSecret>& secret) {
    return secret ? std::string(secret->text()) : "<none>";
  }

  KeychainFake m_fake;
};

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

TEST(KeychainWrapperNames, DiskDescriptorsEscapeEachNameWhereItStands) {
  const auto descs = KeychainWrapper::getWavedriveDescsForServerAndDNSName("My.Disk", "base.lan");
  struct {
    uint32_t protocol;
    const char* server;
  } expected[] = {{KeychainWrapper::kProtocolVFP, "My\\.Disk._vfpovertcp._tcp.local"},
                  {KeychainWrapper::kProtocolVFP, "base\\.lan.local"},
                  {KeychainWrapper::kProtocolSMB, "My\\.Disk._smb._tcp.local"},
                  {KeychainWrapper::kProtocolSMB, "base\\.lan.local"}};
  ASSERT_EQ(descs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(descs[i].protocol, expected[i].protocol);
    EXPECT_EQ(descs[i].server, expected[i].server);
  }
}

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
    if (wrapper) EXPECT_EQ(wrapper->accountName(), c.account);
  }
  EXPECT_FALSE(KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", nullptr, "d"));
}

TEST_F(KeychainWrapperTest, StoredBaseStationPasswordIsFoundUnderAnyFormOfItsAddress) {
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("00:1a:2b:3c:4d:5e")), "<none>");
  EXPECT_FALSE(KeychainWrapper::accessRefused());

  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pässwörd", "Office", "Base station password"),
            kMXPStatus_NoError);
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("00-1A-2B-3C-4D-5E")), "pässwörd");
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("")), "<none>");

  const auto items = m_fake.copyItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].attributes.itemClass, KeychainItemClass::GenericPassword);
  EXPECT_EQ(items[0].attributes.account, "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(items[0].attributes.service, "Wavebox Base Station Password");
  EXPECT_EQ(items[0].attributes.label, "Office");
  EXPECT_EQ(items[0].attributes.description, "Base station password");
  EXPECT_EQ(items[0].access.description, "Office");
  EXPECT_EQ(items[0].access.trustedGroups, std::vector<std::string>{"Wavebox"});

  KeychainWrapper::removeKeychainPasswordForMACAddress("00:1A:2B:3C:4D:5E");
  EXPECT_TRUE(m_fake.copyItems().empty());
}

TEST_F(KeychainWrapperTest, SavingAgainChangesOnlyWhatDiffers) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  struct {
    const char* password;
    const char* label;
    int adds;
    int updates;
  } steps[] = {{"one", "Office", 1, 0}, {"one", "Office", 1, 0}, {"one", "Lab", 1, 1}, {"two", "Lab", 1, 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.password) + " " + step.label);
    EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(step.password, step.label, "d"), kMXPStatus_NoError);
    EXPECT_EQ(m_fake.callCounts().adds, step.adds);
    EXPECT_EQ(m_fake.callCounts().updates, step.updates);
    const auto items = m_fake.copyItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes.label, step.label);
    EXPECT_EQ(items[0].data.text(), step.password);
  }
}

TEST_F(KeychainWrapperTest, StoreStatuses) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("\xff\xfe", "Office", "d"), kMXPStatus_BadArgument);
  KeychainWrapper noService("00:1a:2b:3c:4d:5e", "");
  EXPECT_EQ(noService.addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);
  EXPECT_EQ(m_fake.callCounts().searches, 0);

  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);
  m_fake.failNext(KeychainFake::Call::Update, wb::kKeychainStatus_Internal);
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("new", "Office", "d"), wb::kKeychainStatus_Internal);
  // Whatever made the search fail, an add is tried; its status is returned.
  m_fake.failNext(KeychainFake::Call::Search, wb::kKeychainStatus_Internal);
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("new", "Office", "d"), wb::kKeychainStatus_DuplicateItem);
}

TEST_F(KeychainWrapperTest, RefusedAccessStopsEveryCallUntilUnlock) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("pw", "Office", "d"), kMXPStatus_NoError);

  m_fake.lock();  // the prompt is cancelled
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  EXPECT_TRUE(KeychainWrapper::accessRefused());
  const auto before = m_fake.callCounts();
  EXPECT_EQ(text(wrapper->genericPassword()), "<none>");
  EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription("other", "Office", "d"), kMXPStatus_NoError);
  wrapper->removeGenericPassword();
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  EXPECT_EQ(text(disk->wavedrivePassword()), "<none>");
  EXPECT_EQ(m_fake.callCounts().searches, before.searches);
  EXPECT_EQ(m_fake.callCounts().adds + m_fake.callCounts().updates + m_fake.callCounts().deletes,
            before.adds + before.updates + before.deletes);

  unlock();
  EXPECT_EQ(text(wrapper->genericPassword()), "pw");
}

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
      EXPECT_EQ(item.attributes.itemClass, KeychainItemClass::InternetPassword);
      EXPECT_EQ(item.attributes.description, kDiskDescription);
      EXPECT_EQ(item.access.trustedGroups, std::vector<std::string>{"WaveboxDisk"});
      found.emplace_back(*item.attributes.server, *item.attributes.protocol, *item.attributes.label);
    }
    return found;
  }
};

TEST_F(KeychainWrapperDiskTest, StoresFourItemsAndMovesThemOnRename) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "My.Disk", "base");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("disk-pw", nullptr, nullptr), kMXPStatus_NoError);
  using Item = std::tuple<std::string, uint32_t, std::string>;
  const uint32_t vfp = KeychainWrapper::kProtocolVFP, smb = KeychainWrapper::kProtocolSMB;
  EXPECT_EQ(items(), (std::vector<Item>{{"My\\.Disk._vfpovertcp._tcp.local", vfp, "My.Disk"},
                                        {"base.local", vfp, "My.Disk"},
                                        {"My\\.Disk._smb._tcp.local", smb, "My.Disk"},
                                        {"base.local", smb, "My.Disk"}}));
  EXPECT_EQ(text(disk->wavedrivePassword()), "disk-pw");

  // The same password again changes nothing.
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("disk-pw", nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(m_fake.callCounts().updates, 0);

  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("new-pw", "Lab.Disk", "lab.host"),
            kMXPStatus_NoError);
  EXPECT_EQ(items(), (std::vector<Item>{{"Lab\\.Disk._vfpovertcp._tcp.local", vfp, "Lab.Disk"},
                                        {"lab\\.host.local", vfp, "Lab.Disk"},
                                        {"Lab\\.Disk._smb._tcp.local", smb, "Lab.Disk"},
                                        {"lab\\.host.local", smb, "Lab.Disk"}}));
  auto renamed = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Lab.Disk", "lab.host");
  EXPECT_EQ(text(renamed->wavedrivePassword()), "new-pw");
  EXPECT_EQ(text(disk->wavedrivePassword()), "<none>");

  renamed->removeWavedrivePasswords();
  EXPECT_TRUE(m_fake.copyItems().empty());
}

TEST_F(KeychainWrapperDiskTest, RenameOfMissingItemsCreatesThemUnderTheNewNames) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Old", "old");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", "New", "new"), kMXPStatus_NoError);
  const auto stored = items();
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(std::get<0>(stored[0]), "New._vfpovertcp._tcp.local");
  EXPECT_EQ(std::get<0>(stored[1]), "new.local");
  for (const auto& item : stored) EXPECT_EQ(std::get<2>(item), "New");
  for (const auto& item : m_fake.copyItems()) EXPECT_EQ(item.access.description, "Old");
}

TEST_F(KeychainWrapperDiskTest, OldFirstItemWithAnotherDescriptionIsReplaced) {
  wb::KeychainAttributes old;
  old.itemClass = KeychainItemClass::InternetPassword;
  old.account = "ann";
  old.server = "Disk._vfpovertcp._tcp.local";
  old.protocol = KeychainWrapper::kProtocolVFP;
  old.description = "An older description";
  ASSERT_EQ(wb::Keychain_Add(old, wb::KeychainSecret::fromText("old"), nullptr), kMXPStatus_NoError);

  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(items().size(), 4u);  // each item carries the current description
  EXPECT_EQ(text(disk->wavedrivePassword()), "pw");
}

TEST_F(KeychainWrapperDiskTest, ReturnsTheStatusOfTheLastStoreMade) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("\xc3", nullptr, nullptr), kMXPStatus_BadArgument);
  m_fake.failNext(KeychainFake::Call::Add, wb::kKeychainStatus_Internal);  // the first of four adds
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(items().size(), 3u);
  // Only the missing item is added now; its failure is the result.
  m_fake.failNext(KeychainFake::Call::Add, wb::kKeychainStatus_Internal);
  EXPECT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr),
            wb::kKeychainStatus_Internal);
  KeychainWrapper noAccount("", "Disk", "base");
  EXPECT_EQ(noAccount.addInternetPasswordWithNewServerNameAndNewDNSName("pw", nullptr, nullptr), kMXPStatus_NoError);
}

}  // namespace
