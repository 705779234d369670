// WBSetupController's passwords over the in-memory keychain and the
// simulated Wi-Fi password store: which account a device password goes to,
// when nothing is stored, removal after a refused password, the disk
// password's default and move, the Wi-Fi look-ups and the remember flags.
#include "setup/controllers/wb_setup_controller.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_shim.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_radios.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <pwd.h>
#include <unistd.h>

namespace {

using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;

constexpr char kWAN[] = "02:30:00:00:00:00";
constexpr char kRadio[] = "02:30:00:00:00:01";
constexpr char kZero[] = "00:00:00:00:00:00";

class SetupControllerPasswordsTest : public SetupControllerTest {
 protected:
  void SetUp() override {
    SetupControllerTest::SetUp();
    ASSERT_TRUE(target());
    setOriginal("waMA", MakeString(kWAN));
    setOriginal("raMA", MakeString(kRadio));
    setOriginal("syPW", MakeString("device-pw-1"));
  }
  std::string radioPath(const char* code, bool five) {
    BSRef ref = m_controller->bsRef();
    return BSSettingKeyForRadio(BSGetPropertyCodeFromString(code), five ? BSGet5GHzRadioIndex(ref) : BSGet24GHzRadioIndex(ref))
        ->str();
  }
  // The Wi-Fi names and passwords the device has (WPA2 personal); the 5 GHz
  // radio has a name of its own when the names differ.
  void radios(const char* name24, const char* password24, const char* name5, const char* password5) {
    for (bool five : {false, true}) {
      setOriginal(radioPath("raWM", five).c_str(), MakeNumber(4));
      setOriginal(radioPath("raNm", five).c_str(), MakeString(five ? name5 : name24));
      setOriginal(radioPath("bsSK", five).c_str(), MakeString(five ? password5 : password24));
    }
  }
  std::string diskPassword(const char* name, const char* dnsName) {
    std::string found = "<none>";
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      auto wrapper = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName(account().c_str(), name, dnsName);
      std::optional<wb::KeychainSecret> secret = wrapper ? wrapper->wavedrivePassword() : std::nullopt;
      if (secret) found = std::string(secret->text());
    });
    return found;
  }
  // The account the controller stores disk passwords under.
  static std::string account() {
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
    std::string comment = found->pw_gecos ? found->pw_gecos : "";
    comment = comment.substr(0, comment.find(','));
    return comment.empty() ? std::string(found->pw_name) : comment;
  }
};

// The account is the first of "waMA", "raMA", "laMA" that is a real address.
TEST_F(SetupControllerPasswordsTest, TheDevicePasswordGoesToTheFirstRealAddress) {
  const struct {
    const char* wan;
    const char* account;
    const char* other;
  } rows[] = {{kWAN, kWAN, kRadio}, {kZero, kRadio, kWAN}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.wan);
    DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
      KeychainWrapper::removeKeychainPasswordForMACAddress(kWAN);
      KeychainWrapper::removeKeychainPasswordForMACAddress(kRadio);
    });
    m_controller->setKeychainBasePassword(nullptr);
    m_controller->setRememberBasePassword(true);
    setOriginal("waMA", MakeString(row.wan));
    EXPECT_EQ(Text(m_controller->bestKeychainMACAddress().get()), row.account);
    m_controller->saveKeychainBasePassword();
    drainKeychain();
    EXPECT_EQ(storedDevicePassword(row.account), "device-pw-1");
    EXPECT_EQ(storedDevicePassword(row.other), "<none>");
    EXPECT_EQ(Text(m_controller->keychainBasePassword().get()), "device-pw-1");
  }
  EXPECT_EQ(m_keychain.mainThreadCalls(), 0);
}

// Remembering off, or the password already stored, stores nothing.
TEST_F(SetupControllerPasswordsTest, NothingIsStoredWhenNotRememberedOrUnchanged) {
  m_controller->setRememberBasePassword(false);
  m_controller->saveKeychainBasePassword();
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(kWAN), "<none>");

  m_controller->setRememberBasePassword(true);
  m_controller->setKeychainBasePassword(MakeString("device-pw-1").get());
  m_controller->saveKeychainBasePassword();
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(kWAN), "<none>");

  // A device that gives an empty password keeps what is stored.
  m_controller->setKeychainBasePassword(nullptr);
  m_controller->setRememberBasePassword(true);
  DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
    WBSetupController::updateKeychainBasePasswordForMACAddressWithBaseName(MakeString("kept-pw").get(),
                                                                           MakeString(kWAN).get(), MakeString("Box").get());
  });
  setOriginal("syPW", MakeString(""));
  m_controller->saveKeychainBasePassword();
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(kWAN), "kept-pw");
}

// A store that fails leaves the cached password alone, so that the next
// save tries again.
TEST_F(SetupControllerPasswordsTest, AFailedStoreIsTriedAgainByTheNextSave) {
  m_world.keychain().failNext(wb::KeychainFake::Call::Add, wb::kKeychainStatus_NotAvailable);
  m_controller->saveKeychainBasePassword();
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(kWAN), "<none>");
  EXPECT_FALSE(m_controller->keychainBasePassword());
  m_controller->saveKeychainBasePassword();
  drainKeychain();
  EXPECT_EQ(storedDevicePassword(kWAN), "device-pw-1");
  EXPECT_EQ(Text(m_controller->keychainBasePassword().get()), "device-pw-1");
}

// A read refused with -16 removes the items of every address of the record.
TEST_F(SetupControllerPasswordsTest, ARefusedPasswordRemovesTheItemsOfEveryAddress) {
  std::string accounts[] = {"00:11:22:33:44:00", "00:11:22:33:44:05", "00:11:22:33:44:02"};  // of the record
  DispatchQueue_Sync(WBSetupController::keychainQueue(), [&] {
    for (const std::string& mac : accounts) {
      EXPECT_EQ(WBSetupController::updateKeychainBasePasswordForMACAddressWithBaseName(
                    MakeString("stale").get(), MakeString(mac).get(), MakeString("Box").get()),
                kMXPStatus_NoError);
    }
  });
  m_controller->setKeychainBasePassword(MakeString("stale").get());
  EXPECT_EQ(m_controller->updateKeychainWithPasswordsWithStatus(kMXPStatus_AuthRequired), kMXPStatus_NoError);
  drainKeychain();
  for (const std::string& mac : accounts) EXPECT_EQ(storedDevicePassword(mac.c_str()), "<none>") << mac;
  EXPECT_FALSE(m_controller->keychainBasePassword());
  EXPECT_FALSE(m_controller->rememberBasePassword());
}

// Mode 2 without a device password stores the factory password; a renamed
// device moves its disk items to its new names.
TEST_F(SetupControllerPasswordsTest, TheDiskPasswordDefaultsAndMovesWithTheDevice) {
  setOriginal("bsFM", MakeNumber(2));
  setOriginal("syPW", MakeString(""));
  setOriginal("syNm", MakeString("Attic"));
  setOriginal("syDN", MakeString("attic"));
  m_controller->saveKeychainDiskPassword();
  drainKeychain();
  EXPECT_EQ(diskPassword("Attic", "attic"), MXPDefaultDevicePassword());

  setOriginal("bsFM", MakeNumber(1));
  setOriginal("fssp", MakeString(MXPDefaultDevicePassword()));
  setOriginal("syNm", MakeString("Loft"));
  setOriginal("syDN", MakeString("loft"));
  m_controller->saveKeychainDiskPassword();
  drainKeychain();
  EXPECT_EQ(diskPassword("Loft", "loft"), MXPDefaultDevicePassword());
  EXPECT_EQ(diskPassword("Attic", "attic"), "<none>");

  // Other modes store nothing.
  setOriginal("bsFM", MakeNumber(0));
  setOriginal("syNm", MakeString("Cellar"));
  setOriginal("syDN", MakeString("cellar"));
  m_controller->saveKeychainDiskPassword();
  drainKeychain();
  EXPECT_EQ(diskPassword("Cellar", "cellar"), "<none>");
  EXPECT_EQ(diskPassword("Loft", "loft"), MXPDefaultDevicePassword());
}

// With a name of its own for 5 GHz and nothing stored for the 2.4 GHz name,
// the 5 GHz name's password is loaded; nothing stored at all turns
// remembering off, and a first password turns it on again.
TEST_F(SetupControllerPasswordsTest, WiFiLookUpsFollowTheStoredPasswords) {
  radios("Dual Net", "pw-24-long", "Dual Net 5", "pw-5-long");
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(MakeString("Dual Net 5").get(), MakeString("stored-5").get()), 0);
  m_controller->loadKeychainWirelessPassword();
  drainKeychain();
  EXPECT_EQ(Text(m_controller->wifiNameTwoFour().get()), "Dual Net");
  EXPECT_EQ(Text(m_controller->wifiNameFive().get()), "Dual Net 5");
  EXPECT_EQ(Text(m_controller->keychainWiFiPassword().get()), "stored-5");
  EXPECT_TRUE(m_controller->rememberWiFiPassword());

  ASSERT_EQ(WiFiShim_KeychainPasswordDelete(MakeString("Dual Net 5").get()), 0);
  radios("Dual Net", "pw-24-long", "Dual Net", "pw-24-long");
  m_controller->loadKeychainWirelessPassword();
  drainKeychain();
  EXPECT_FALSE(m_controller->rememberWiFiPassword());

  m_controller->setKeychainWiFiPassword(nullptr);
  m_controller->setKeychainWiFiPassword(MakeString("first").get());
  EXPECT_TRUE(m_controller->rememberWiFiPassword());
  m_controller->setKeychainWiFiPassword(MakeString("second").get());
  EXPECT_TRUE(m_controller->rememberWiFiPassword());
  m_controller->setKeychainWiFiPassword(MakeString("").get());
  EXPECT_FALSE(m_controller->rememberWiFiPassword());
}

// Saving stores each network's password under its name once; a second save
// of the same finds nothing due.
TEST_F(SetupControllerPasswordsTest, SavingStoresEachNetworksPasswordUnderItsName) {
  radios("Dual Net", "pw-24-long", "Dual Net 5", "pw-5-long");
  m_controller->saveKeychainWirelessPassword();
  drainKeychain();
  EXPECT_EQ(storedWiFiPassword("Dual Net"), "pw-24-long");
  EXPECT_EQ(storedWiFiPassword("Dual Net 5"), "pw-5-long");
  EXPECT_EQ(Text(m_controller->keychainWiFiPassword().get()), "pw-24-long");

  ASSERT_EQ(WiFiShim_KeychainPasswordDelete(MakeString("Dual Net").get()), 0);
  m_controller->saveKeychainWirelessPassword();
  drainKeychain();
  EXPECT_EQ(storedWiFiPassword("Dual Net"), "<none>");

  m_controller->setRememberWiFiPassword(false);
  radios("Renamed Net", "pw-24-long", "Renamed Net", "pw-24-long");
  m_controller->saveKeychainWirelessPassword();
  drainKeychain();
  EXPECT_EQ(storedWiFiPassword("Renamed Net"), "<none>");
}

}  // namespace
