/*
 * Runs the wrapper's store, read, rename and remove calls against the back end that the test
 * parameter makes, and checks the outcome mostly by searching the keychain directly. SetUp puts a
 * counting layer over the back end, installs it, empties the store and starts capturing the log.
 * The tests then store through a wrapper and look at the raw items with find. Passwords passed
 * through secret() collect in the fixture, and TearDown looks for them in the captured log before
 * it empties the store and uninstalls the back end.
 */
#include "core/keychain/keychain_wrapper_contract.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"

#include <algorithm>

using wb::KeychainAttributes;
using wb::KeychainItemClass;
using wb::KeychainMatch;

// The shipped texts: stored items are found by them, so they never change.
constexpr char kBaseStationService[] = "Wavebox Base Station Password";
constexpr char kDiskDescription[] = "Wavebox Shared Disk Password";
constexpr uint32_t kVFP = KeychainWrapper::kProtocolVFP;
constexpr uint32_t kSMB = KeychainWrapper::kProtocolSMB;

// The order matters: removeAllItems works on the installed back end, so the install comes first,
// and the capture starts after the cleaning so that its lines are left out. When the factory gives
// null, GTEST_SKIP returns at once and the counter and log stay null.
void KeychainContractTest::SetUp() {
  std::string skip;
  m_backend = GetParam().make(&skip);
  if (!m_backend) GTEST_SKIP() << skip;
  m_counting = std::make_unique<CountingKeychain>(m_backend.get());
  wb::KeychainBackend_Install(m_counting.get());
  removeAllItems();
  m_log = std::make_unique<SystemLogCapture>();
  ASSERT_EQ(LogUtils_ApplyConfigString(":level=all"), 0);
}

// GoogleTest calls this even after a skip in SetUp; a null m_backend then means there is nothing
// to undo. The uninstall comes after removeAllItems, which still needs the back end, and before
// the fixture destroys the objects that were installed.
void KeychainContractTest::TearDown() {
  if (!m_backend) return;
  LogUtils_ApplyConfigString(":level=off");
  const std::vector<std::string> lines = m_log->texts();
  for (const std::string& line : lines) {
    for (const std::string& password : m_passwords) {
      EXPECT_EQ(line.find(password), std::string::npos) << "a password in the log: " << line;
    }
  }
  m_log.reset();
  removeAllItems();
  wb::KeychainBackend_Install(nullptr);
}

// Searches past the wrapper, so a test sees what was really stored. Every status but success, not
// found included, comes back as an empty result.
std::optional<KeychainMatch> KeychainContractTest::find(const KeychainAttributes& query) {
  KeychainMatch match;
  if (wb::Keychain_Search(query, wb::kKeychainReturn_Data | wb::kKeychainReturn_Attributes, &match) !=
      kMXPStatus_NoError) {
    return std::nullopt;
  }
  return match;
}

// Label and description stay unset, so an item is found whatever they hold and the test can then
// compare them. The protocol is needed because two of a disk's four items share one server name.
KeychainAttributes KeychainContractTest::diskQuery(const std::string& server, uint32_t protocol) {
  KeychainAttributes query;
  query.itemClass = KeychainItemClass::InternetPassword;
  query.account = "ann";
  query.server = server;
  query.protocol = protocol;
  return query;
}

// The query sets only the class, so leftovers match whatever their account or server. Each pass
// finds one item and deletes it until a search fails; the limit of 100 ends the loop even if
// deleted items kept turning up.
void KeychainContractTest::removeAllItems() {
  for (KeychainItemClass itemClass : {KeychainItemClass::GenericPassword, KeychainItemClass::InternetPassword}) {
    KeychainAttributes all;
    all.itemClass = itemClass;
    KeychainMatch match;
    for (int i = 0; i < 100 && wb::Keychain_Search(all, wb::kKeychainReturn_Ref, &match) == kMXPStatus_NoError; ++i) {
      ASSERT_EQ(wb::Keychain_Delete(match.item), kMXPStatus_NoError);
    }
  }
}

// Stores under a dashed, upper-case address and reads it back with colons, in lower case and with
// a one-digit first byte. All forms must lead to the one account 00:1a:2b:3c:4d:5e.
TEST_P(KeychainContractTest, BaseStationPasswordUnderAnyFormOfItsAddress) {
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("00:1a:2b:3c:4d:5e")), "<none>");
  // An item that is merely missing must not count as a refusal, which would silence every wrapper
  // until the next unlock.
  EXPECT_FALSE(KeychainWrapper::accessRefused());

  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00-1A-2B-3C-4D-5E");
  ASSERT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(secret("pässwörd-1"), "Office", "Base station password"),
            kMXPStatus_NoError);
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("00:1a:2b:3c:4d:5e")), "pässwörd-1");
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("0:1A:2B:3C:4D:5E")), "pässwörd-1");
  EXPECT_EQ(text(KeychainWrapper::keychainPasswordForMACAddress("")), "<none>");

  KeychainAttributes query;
  query.account = "00:1a:2b:3c:4d:5e";
  const std::optional<KeychainMatch> item = find(query);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->attributes.service, kBaseStationService);
  EXPECT_EQ(item->attributes.label, "Office");
  EXPECT_EQ(item->attributes.description, "Base station password");
  EXPECT_EQ(item->access.description, "Office");
  EXPECT_EQ(item->access.trustedGroups, std::vector<std::string>{"Wavebox"});

  KeychainWrapper::removeKeychainPasswordForMACAddress("00:1A:2B:3C:4D:5E");
  EXPECT_FALSE(find(query));
  // The reads were logged (the queries and the data's length), so TearDown's check has lines to read.
  const std::vector<std::string> lines = m_log->texts();
  // The length is in UTF-8 bytes: the password has 10 characters, and its two umlauts take 2 bytes
  // each, which gives 12.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("data (length): 12") != std::string::npos; }));
}

TEST_P(KeychainContractTest, SamePasswordAndLabelChangeNothingANewLabelUpdates) {
  auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress("00:1a:2b:3c:4d:5e");
  // The first store adds the item, the repeat writes nothing, and a new label or a new password
  // costs one update. Replacing by delete and add would count 2 and fail.
  struct {
    const char* password;
    const char* label;
    int changes;  // keychain changes made by this store
  } steps[] = {{"first-pw", "Office", 1}, {"first-pw", "Office", 0}, {"first-pw", "Lab", 1}, {"second-pw", "Lab", 1}};
  KeychainAttributes query;
  query.account = "00:1a:2b:3c:4d:5e";
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.password) + " " + step.label);
    // Only the difference counts, since the total already holds earlier steps and any deletes from
    // SetUp's cleaning. The find below adds searches, which changes() leaves out.
    const int before = m_counting->counts().changes();
    EXPECT_EQ(wrapper->addGenericPasswordWithLabelAndDescription(secret(step.password), step.label, "d"),
              kMXPStatus_NoError);
    EXPECT_EQ(m_counting->counts().changes() - before, step.changes);
    const std::optional<KeychainMatch> item = find(query);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attributes.label, step.label);
    EXPECT_EQ(item->data.text(), step.password);
  }
}

// Dots inside a name are escaped while those of the appended suffix are not: My.Disk becomes
// My\.Disk._smb._tcp.local, and base.lan becomes base\.lan.local for both protocols.
TEST_P(KeychainContractTest, SharedDiskPasswordFillsFourEscapedItemsAndARenameMovesThem) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "My.Disk", "base.lan");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName(secret("disk-pw-1"), nullptr, nullptr),
            kMXPStatus_NoError);
  struct Item {
    const char* server;
    uint32_t protocol;
  };
  const Item before[] = {{"My\\.Disk._vfpovertcp._tcp.local", kVFP},
                         {"base\\.lan.local", kVFP},
                         {"My\\.Disk._smb._tcp.local", kSMB},
                         {"base\\.lan.local", kSMB}};
  for (const Item& expected : before) {
    SCOPED_TRACE(expected.server);
    const std::optional<KeychainMatch> item = find(diskQuery(expected.server, expected.protocol));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data.text(), "disk-pw-1");
    EXPECT_EQ(item->attributes.label, "My.Disk");
    EXPECT_EQ(item->attributes.description, kDiskDescription);
    EXPECT_EQ(item->access.description, "My.Disk");
    EXPECT_EQ(item->access.trustedGroups, std::vector<std::string>{"WaveboxDisk"});
  }
  EXPECT_EQ(text(disk->wavedrivePassword()), "disk-pw-1");

  const int changes = m_counting->counts().changes();
  // Needs no secret(): the first store has already recorded this password for the log check.
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName("disk-pw-1", nullptr, nullptr),
            kMXPStatus_NoError);
  EXPECT_EQ(m_counting->counts().changes(), changes);  // the same password changes nothing

  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName(secret("disk-pw-2"), "Lab.Disk", "lab.host"),
            kMXPStatus_NoError);
  const Item after[] = {{"Lab\\.Disk._vfpovertcp._tcp.local", kVFP},
                        {"lab\\.host.local", kVFP},
                        {"Lab\\.Disk._smb._tcp.local", kSMB},
                        {"lab\\.host.local", kSMB}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(after[i].server);
    const std::optional<KeychainMatch> item = find(diskQuery(after[i].server, after[i].protocol));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->data.text(), "disk-pw-2");
    EXPECT_EQ(item->attributes.label, "Lab.Disk");
    EXPECT_FALSE(find(diskQuery(before[i].server, before[i].protocol)));
  }
  // The rename moves the items but not the wrapper: disk still searches under its old names and
  // finds nothing, so the new names need a new wrapper.
  auto renamed = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Lab.Disk", "lab.host");
  EXPECT_EQ(text(renamed->wavedrivePassword()), "disk-pw-2");
  EXPECT_EQ(text(disk->wavedrivePassword()), "<none>");

  renamed->removeWavedrivePasswords();
  for (const Item& gone : after) EXPECT_FALSE(find(diskQuery(gone.server, gone.protocol))) << gone.server;
}

TEST_P(KeychainContractTest, RenameOfMissingItemsCreatesThemUnderTheNewNames) {
  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Old", "old");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName(secret("fresh-pw"), "New", "new"),
            kMXPStatus_NoError);
  // The first element is written as std::pair so that the list's type can be deduced; the other
  // braces convert to it.
  for (const auto& [server, protocol] : {std::pair{"New._vfpovertcp._tcp.local", kVFP}, {"new.local", kVFP},
                                         {"New._smb._tcp.local", kSMB}, {"new.local", kSMB}}) {
    SCOPED_TRACE(server);
    const std::optional<KeychainMatch> item = find(diskQuery(server, protocol));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->attributes.label, "New");
    // A created item takes its label from the new server name, but its access object is still
    // described by the wrapper's own.
    EXPECT_EQ(item->access.description, "Old");
  }
  EXPECT_FALSE(find(diskQuery("Old._vfpovertcp._tcp.local", kVFP)));
}

// Plants an item directly, since the wrapper would write the current description. The store must
// then remove it instead of leaving two items that differ only in description, where a read could
// return the older password.
TEST_P(KeychainContractTest, FirstItemThatDiffersOnlyInItsDescriptionIsReplaced) {
  KeychainAttributes old = diskQuery("Disk._vfpovertcp._tcp.local", kVFP);
  old.description = "An older description";
  ASSERT_EQ(wb::Keychain_Add(old, wb::KeychainSecret::fromText(secret("older-pw")), nullptr), kMXPStatus_NoError);

  auto disk = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName("ann", "Disk", "base");
  ASSERT_EQ(disk->addInternetPasswordWithNewServerNameAndNewDNSName(secret("newer-pw"), nullptr, nullptr),
            kMXPStatus_NoError);
  // This query includes the older description, so it would match only the planted item; the next
  // one leaves the description out and must find the replacement.
  EXPECT_FALSE(find(old));
  const std::optional<KeychainMatch> item = find(diskQuery("Disk._vfpovertcp._tcp.local", kVFP));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->attributes.description, kDiskDescription);
  EXPECT_EQ(item->data.text(), "newer-pw");
  EXPECT_EQ(text(disk->wavedrivePassword()), "newer-pw");
}
