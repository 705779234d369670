// Runs against a real gnome-keyring-daemon on a session bus of its own:
// scripts/keychain-integration starts both and sets WB_KEYCHAIN_INTEGRATION
// and WB_KEYCHAIN_PASSWORD (the throwaway keyring's password).
#include "host/keychain/keychain_backend.h"

#include "host/runtime/bounded_test_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include <cstdlib>

namespace wb {
namespace {

// The lock and unlock helpers act on this collection, so the items the back end stores in the
// default collection must end up here for the lock test to work.
constexpr char kCollection[] = "/org/freedesktop/secrets/collection/login";

class SecretServiceTest : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running, so without the variable no test here
  // touches a keyring. Installing null withdraws a back end that another test may have installed.
  void SetUp() override {
    if (!std::getenv("WB_KEYCHAIN_INTEGRATION")) GTEST_SKIP() << "runs only under scripts/keychain-integration";
    KeychainBackend_Install(nullptr);
  }

  static KeychainAttributes basePassword(const char* account) {
    KeychainAttributes attributes;
    attributes.account = account;
    attributes.service = "Base station";
    attributes.label = "Office";
    attributes.description = "Base station password";
    return attributes;
  }

  // Blocks for up to 5000 ms. A failure or timeout comes back as an error message instead of a
  // reply, so callers have to check the type.
  static QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                           const QList<QVariant>& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.secrets", path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
  }

  // Locks over D-Bus rather than through the back end, so the watch sees the change as it would
  // one made by another program. A failed ASSERT returns from this helper only, not from the test.
  static void lockKeychain() {
    const QDBusMessage reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                                    {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kCollection)})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }

  // The daemon's own unlock with the keyring password, which needs no prompt.
  static void unlockKeychain() {
    // The plain algorithm sends secrets over the bus unencrypted, so the password can go into the
    // structure below as it is. The second value in the reply is the session path.
    const QDBusMessage session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                                      {QString("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    ASSERT_EQ(session.type(), QDBusMessage::ReplyMessage) << session.errorMessage().toStdString();
    const QDBusObjectPath sessionPath = session.arguments().at(1).value<QDBusObjectPath>();
    // A Secret Service secret is a structure of session path, parameters, value and content type,
    // in that order; the fields are told apart by position.
    QDBusArgument secret;
    secret.beginStructure();
    secret << sessionPath << QByteArray() << QByteArray(std::getenv("WB_KEYCHAIN_PASSWORD"))
           << QString("text/plain");
    secret.endStructure();
    const QDBusMessage reply =
        call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", {QVariant::fromValue(QDBusObjectPath(kCollection)), QVariant::fromValue(secret)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }
};

TEST_F(SecretServiceTest, GenericItemRoundTripKeepsAccessAndLabel) {
  const KeychainAccess access{"Office", {"Wavebox"}};
  // The non-ASCII letter makes the secret longer in bytes than in characters, so a length counted
  // in characters would cut it short.
  ASSERT_EQ(Keychain_Add(basePassword("00:11:22:33:44:55"), KeychainSecret::fromText("pässword"), &access),
            kMXPStatus_NoError);
  EXPECT_EQ(Keychain_Add(basePassword("00:11:22:33:44:55"), KeychainSecret::fromText("x"), &access),
            kKeychainStatus_DuplicateItem);

  KeychainAttributes query;
  query.account = "00:11:22:33:44:55";
  KeychainMatch match;
  ASSERT_EQ(Keychain_Search(query, kKeychainReturn_Data | kKeychainReturn_Attributes | kKeychainReturn_Ref, &match),
            kMXPStatus_NoError);
  EXPECT_EQ(match.data.text(), "pässword");
  EXPECT_EQ(match.attributes.label, "Office");
  EXPECT_EQ(match.attributes.service, "Base station");
  EXPECT_EQ(match.attributes.description, "Base station password");
  EXPECT_EQ(match.access.description, "Office");
  EXPECT_EQ(match.access.trustedGroups, std::vector<std::string>{"Wavebox"});

  // With only the label and the secret changing, update does not rewrite the attributes, and the
  // trusted group must still be there afterwards.
  KeychainAttributes changes;
  changes.label = "Lab";
  const KeychainSecret secret = KeychainSecret::fromText("new");
  ASSERT_EQ(Keychain_Update(match.item, changes, &secret), kMXPStatus_NoError);
  KeychainMatch updated;
  ASSERT_EQ(Keychain_Search(query, kKeychainReturn_Data | kKeychainReturn_Attributes, &updated), kMXPStatus_NoError);
  EXPECT_EQ(updated.data.text(), "new");
  EXPECT_EQ(updated.attributes.label, "Lab");
  EXPECT_EQ(updated.access.trustedGroups, std::vector<std::string>{"Wavebox"});

  // The daemon's keyring is shared by the tests in a run, so each removes what it added.
  ASSERT_EQ(Keychain_Delete(match.item), kMXPStatus_NoError);
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &updated), kKeychainStatus_ItemNotFound);
}

TEST_F(SecretServiceTest, InternetItemsMatchByServerProtocolAndDescription) {
  KeychainAttributes disk;
  disk.itemClass = KeychainItemClass::InternetPassword;
  disk.account = "ann";
  disk.server = "Disk\\.one._smb._tcp.local";
  disk.protocol = 0x736d6220;
  disk.label = "Disk.one";
  disk.description = "Shared disk";
  ASSERT_EQ(Keychain_Add(disk, KeychainSecret::fromText("disk-pw"), nullptr), kMXPStatus_NoError);

  KeychainAttributes query = disk;
  // Clears the label so that the match rests on what the service compares. Label queries, which
  // the back end filters itself, come further down.
  query.label.reset();
  KeychainMatch match;
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match), kMXPStatus_NoError);
  EXPECT_EQ(match.data.text(), "disk-pw");
  query.description = "Other";
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match), kKeychainStatus_ItemNotFound);
  query.description.reset();
  // The description was cleared first, so the protocol is the only field that can cause this miss.
  query.protocol = 0x76667020;
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match), kKeychainStatus_ItemNotFound);
  query.protocol = disk.protocol;
  // The service still finds the item here; the loop in search then drops it because its label is
  // Disk.one.
  query.label = "Another";
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match), kKeychainStatus_ItemNotFound);
  query.label = "Disk.one";
  ASSERT_EQ(Keychain_Search(query, kKeychainReturn_Ref, &match), kMXPStatus_NoError);

  // A move to another server keeps the other attributes and the access object.
  KeychainAttributes moved;
  moved.server = "Disk\\.two._smb._tcp.local";
  moved.label = "Disk.two";
  ASSERT_EQ(Keychain_Update(match.item, moved, nullptr), kMXPStatus_NoError);
  query.server = moved.server;
  query.label.reset();
  KeychainMatch found;
  ASSERT_EQ(Keychain_Search(query, kKeychainReturn_Data | kKeychainReturn_Attributes, &found), kMXPStatus_NoError);
  EXPECT_EQ(found.data.text(), "disk-pw");
  EXPECT_EQ(found.attributes.label, "Disk.two");
  EXPECT_EQ(found.attributes.description, "Shared disk");
  EXPECT_EQ(found.attributes.protocol, disk.protocol);
  // The old server must no longer match, which shows that the item was changed in place and not
  // copied.
  query.server = disk.server;
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &found), kKeychainStatus_ItemNotFound);
  EXPECT_EQ(Keychain_Delete(match.item), kMXPStatus_NoError);
}

// The callback is registered without a context, so it records here, in order of arrival.
std::vector<uint32_t> gEvents;
void _RecordEvent(uint32_t event, void*) { gEvents.push_back(event); }

TEST_F(SecretServiceTest, LockAndUnlockReachTheCallbackAndLockedReadsAreRefused) {
  ASSERT_EQ(Keychain_Add(basePassword("66:77:88:99:aa:bb"), KeychainSecret::fromText("pw"), nullptr),
            kMXPStatus_NoError);
  ASSERT_EQ(Keychain_AddCallback(_RecordEvent, kKeychainEventMask_Lock | kKeychainEventMask_Unlock, nullptr),
            kMXPStatus_NoError);
  lockKeychain();
  ASSERT_TRUE(SpinMainLoopUntil([] { return !gEvents.empty(); }));
  EXPECT_EQ(gEvents, std::vector<uint32_t>{kKeychainEvent_Lock});

  // No prompter can be shown here: the unlock prompt ends as dismissed.
  KeychainAttributes query;
  query.account = "66:77:88:99:aa:bb";
  KeychainMatch match;
  // The item is found by its attributes but stays locked, so search skips it and reports the
  // dismissed prompt instead of a missing item.
  EXPECT_EQ(Keychain_Search(query, kKeychainReturn_Data, &match), kKeychainStatus_UserCanceled);
  EXPECT_TRUE(match.data.empty());

  unlockKeychain();
  // The refused read in between must add no event, because the collection stayed locked
  // throughout; the exact comparison below would catch one.
  ASSERT_TRUE(SpinMainLoopUntil([] { return gEvents.size() >= 2; }));
  EXPECT_EQ(gEvents, (std::vector<uint32_t>{kKeychainEvent_Lock, kKeychainEvent_Unlock}));
  EXPECT_EQ(Keychain_RemoveCallback(_RecordEvent), kMXPStatus_NoError);
  ASSERT_EQ(Keychain_Search(query, kKeychainReturn_Data | kKeychainReturn_Ref, &match), kMXPStatus_NoError);
  EXPECT_EQ(match.data.text(), "pw");
  EXPECT_EQ(Keychain_Delete(match.item), kMXPStatus_NoError);
}

}  // namespace
}  // namespace wb
