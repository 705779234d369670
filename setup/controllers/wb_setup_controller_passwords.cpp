// WBSetupController's passwords: the device password (generic keychain
// items by MAC address), the Wi-Fi passwords of its networks (the host's
// Wi-Fi password store) and its shared disk's password (internet items),
// with the remember flags that follow what the keychain holds. The device
// is read on the main thread; the keychain work runs one job at a time on
// the shared keychain queue, synchronously there, and the cached passwords
// and flags change only when it succeeded. No password is logged.
#include "setup/controllers/wb_setup_controller.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller_internal.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;

namespace {

// The logged-in user's full name (the first field of the account's comment),
// else the account name.
std::string _UserFullName() {
  // The name strings in `entry` point into this buffer, so they are copied into std::string before
  // it goes away. getpwuid_r returns 0 with a null `found` when the user has no entry, so both are
  // tested. That case gives an empty name.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  std::string comment = found->pw_gecos ? found->pw_gecos : "";
  // "Full Name,Room 12,555" becomes "Full Name". Without a comma find returns npos, and substr
  // then keeps the whole text.
  comment = comment.substr(0, comment.find(','));
  if (!comment.empty()) return comment;
  return found->pw_name ? found->pw_name : "";
}

// Null and "" count as the same here. Code that must tell a missing value from an empty one tests
// the pointer instead.
bool _Empty(const String* text) { return !text || text->empty(); }

bool _Same(const String* a, const String* b) { return wb::ValueEquals(a, b); }

Ref<String> _FromSecret(const std::optional<wb::KeychainSecret>& secret) {
  if (!secret) return nullptr;
  return wb::MakeString(secret->text());
}

// A Wi-Fi password stored under the network name, or null.
Ref<String> _StoredWiFiPassword(const String* name) {
  // Without a name there is nothing to look up, so the password store is not asked.
  if (_Empty(name)) return nullptr;
  auto record = Dictionary::create();
  // The cast only satisfies Ref, which holds a non-const pointer; nothing here changes the string.
  record->set("SSID_STR", Ref<String>::retain(const_cast<String*>(name)));
  return WiFiUtils::getNetworkPassword(record.get());
}

}  // namespace

DispatchQueueRef WBSetupController::keychainQueue() {
  // Created on first use and never deleted, so no static destructor can take the queue away from a
  // job still running at exit. Because the queue is serial, a load queued after a save sees what
  // that save stored.
  static DispatchQueueRef* queue = new DispatchQueueRef(DispatchQueue_CreateSerial(kWBSetupController_KeychainQueueName));
  return *queue;
}

void WBSetupController::onKeychainQueue(const char* what, std::function<void(WBSetupController&)> work) {
  // The job owns a strong reference, so the controller outlives its keychain work even if everyone
  // else lets go of it. When no shared reference can be had, nothing is queued. `work` runs off
  // the main thread, so callers read the device first and capture only the values.
  std::shared_ptr<WBSetupController> self = sharedSelf();
  if (!self) return;
  const MXPStatus status = DispatchQueue_Async(keychainQueue(), [self = std::move(self), work = std::move(work)]() mutable {
    work(*self);
    // The job may hold the last reference. Handing it to the main thread keeps the destructor from
    // running on the keychain queue. The lambda is mutable because `self` is moved out of it here.
    releaseOnMainThread(std::move(self));
  });
  // The work is dropped if it could not be queued, and the caller is not told; `what` identifies
  // the lost job in the log.
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelError, "### %s: keychain queue: %#m\n", what, status);
  }
}

// --- Cached passwords and names ---

Ref<String> WBSetupController::keychainBasePassword() const {
  // The keychain queue writes these fields while the main thread reads them, so each access takes
  // the lock. The returned Ref keeps its string alive even if a setter replaces the field right
  // afterwards.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_keychainBasePassword;
}

Ref<String> WBSetupController::keychainWiFiPassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_keychainWiFiPassword;
}

Ref<String> WBSetupController::keychainDiskPassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_keychainDiskPassword;
}

Ref<String> WBSetupController::wifiNameTwoFour() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_wifiNameTwoFour;
}

Ref<String> WBSetupController::wifiNameFive() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_wifiNameFive;
}

void WBSetupController::setKeychainBasePassword(const String* password) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // This compares pointers, not text: an equal password in another object still replaces the held
  // one.
  if (m_keychainBasePassword.get() == password) return;
  m_keychainBasePassword = Ref<String>::retain(const_cast<String*>(password));
  // The flag's setter takes m_lock again while it is held here, which works only because the mutex
  // is recursive.
  if (_Empty(password)) setRememberBasePassword(false);
}

void WBSetupController::setKeychainWiFiPassword(const String* password) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_keychainWiFiPassword.get() == password) return;
  // Read before the field is overwritten, because the flag follows the change and not just the new
  // value. Going from none to "abc" turns remembering on, going from "abc" to "xyz" leaves the
  // flag as it was, and going to null or "" turns it off.
  const bool wasEmpty = _Empty(m_keychainWiFiPassword.get());
  m_keychainWiFiPassword = Ref<String>::retain(const_cast<String*>(password));
  if (_Empty(password)) setRememberWiFiPassword(false);
  else if (wasEmpty) setRememberWiFiPassword(true);
}

void WBSetupController::setKeychainDiskPassword(const String* password) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_keychainDiskPassword.get() == password) return;
  m_keychainDiskPassword = Ref<String>::retain(const_cast<String*>(password));
  // Losing the password turns remembering off, but gaining one does not turn it on. This flag is a
  // member of the controller, while the other two are kept in the configuration context.
  if (_Empty(password)) m_rememberDiskPassword = false;
}

void WBSetupController::setWifiNameTwoFour(const String* name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Names are compared by content, so an equal name keeps the string object already held.
  if (!_Same(m_wifiNameTwoFour.get(), name)) m_wifiNameTwoFour = Ref<String>::retain(const_cast<String*>(name));
}

void WBSetupController::setWifiNameFive(const String* name) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!_Same(m_wifiNameFive.get(), name)) m_wifiNameFive = Ref<String>::retain(const_cast<String*>(name));
}

bool WBSetupController::rememberBasePassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Without a configuration context the answer is yes. Code that must not act without one has to
  // test m_configContext itself.
  bool save = true;
  if (m_configContext) BSConfiguration_GetSaveBasePasswordToKeychain(m_configContext, &save);
  return save;
}

void WBSetupController::setRememberBasePassword(bool remember) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Without a context the choice is not kept, and rememberBasePassword goes on answering true.
  if (m_configContext) BSConfiguration_SetSaveBasePasswordToKeychain(m_configContext, remember);
}

bool WBSetupController::rememberWiFiPassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  bool save = true;
  // `save` starts as true, so that is also the answer when there is no context to ask.
  if (m_configContext) BSConfiguration_GetSaveWiFiPasswordToKeychain(m_configContext, &save);
  return save;
}

void WBSetupController::setRememberWiFiPassword(bool remember) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_configContext) BSConfiguration_SetSaveWiFiPasswordToKeychain(m_configContext, remember);
}

bool WBSetupController::rememberDiskPassword() const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_rememberDiskPassword;
}

void WBSetupController::setRememberDiskPassword(bool remember) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_rememberDiskPassword = remember;
}

// --- Accounts ---

Ref<Array> WBSetupController::allKeychainMACAddresses() const {
  auto addresses = Array::create();
  // The order matters: bestKeychainMACAddress takes the first address that passes, so "waMA" is
  // preferred to "raMA", and "raMA" to "laMA".
  for (const char* code : {"waMA", "raMA", "laMA"}) {
    Ref<String> address = stringProperty(BSGetPropertyCodeFromString(code));
    // An all-zero or placeholder address does not identify one device, so items filed under it
    // could be mixed up between devices. If "waMA" is all zeros and "raMA" is real, the list
    // starts with the "raMA" address.
    if (_Empty(address.get()) || address->view() == "00:00:00:00:00:00" || BSUtilities_IsPlaceholderMACAddress(address.get())) {
      continue;
    }
    addresses->append(address);
  }
  return addresses;
}

Ref<String> WBSetupController::bestKeychainMACAddress() const {
  Ref<Array> addresses = allKeychainMACAddresses();
  // Null tells the caller that there is no account to file the password under; front() on an empty
  // list would be undefined.
  if (addresses->empty()) return nullptr;
  return Ref<String>::retain(addresses->items().front()->asString());
}

// --- Device password ---

void WBSetupController::loadKeychainBasePassword() {
  const Dictionary* borrowed = hailnetRecord();
  if (!borrowed) return;
  // hailnetRecord only lends its pointer. The job runs later on another thread, so it needs a
  // reference of its own.
  Ref<Dictionary> record = Ref<Dictionary>::retain(const_cast<Dictionary*>(borrowed));
  onKeychainQueue("load device password", [record](WBSetupController& self) {
    Ref<String> password = _FromSecret(keychainPasswordForBaseStation(record.get()));
    // Finding no password passes null, which drops a cached password and turns its remember flag
    // off.
    self.setKeychainBasePassword(password.get());
  });
}

void WBSetupController::saveKeychainBasePassword() {
  // The context is tested separately because rememberBasePassword answers true without one.
  if (!m_configContext || !rememberBasePassword()) return;
  Ref<String> mac = bestKeychainMACAddress();
  WB_LOG(setup_controller, kLogLevelTrace, "macAddress: %s err: %#m\n", mac ? mac->str().c_str() : "(none)",
         mac ? kMXPStatus_NoError : kMXPStatus_NotFound);
  if (!mac) return;
  // Password and name are read here, on the main thread; the job gets only the finished strings.
  // The log lines give the password's length, not its text.
  Ref<String> password = stringProperty(MXPCode("syPW"));
  WB_LOG(setup_controller, kLogLevelTrace, "password (length): %ld err: %#m\n",
         static_cast<long>(password ? password->size() : 0), password ? kMXPStatus_NoError : kMXPStatus_NotFound);
  Ref<String> name = stringProperty(MXPCode("syNm"));
  WB_LOG(setup_controller, kLogLevelTrace, "name: %s err: %#m\n", name ? name->str().c_str() : "(none)",
         name ? kMXPStatus_NoError : kMXPStatus_NotFound);
  // An empty password is none: it would replace a stored one with nothing.
  if (_Empty(password.get()) || !name) return;
  onKeychainQueue("save device password", [mac, password, name](WBSetupController& self) {
    // Compared inside the job rather than before queueing, because jobs ahead of it may still
    // change the cached password. An equal password means there is nothing to write.
    if (_Same(password.get(), self.keychainBasePassword().get())) return;
    const MXPStatus status = updateKeychainBasePasswordForMACAddressWithBaseName(password.get(), mac.get(), name.get());
    WB_LOG(setup_controller, kLogLevelTrace, "updateKeychainBasePassword err: %#m\n", status);
    // The cache changes only after a successful write. After a failure the comparison above still
    // finds a difference, so the next save tries again.
    if (status == kMXPStatus_NoError) self.setKeychainBasePassword(password.get());
  });
}

void WBSetupController::deleteKeychainBasePassword() {
  const Dictionary* borrowed = hailnetRecord();
  if (!borrowed) return;
  Ref<Dictionary> record = Ref<Dictionary>::retain(const_cast<Dictionary*>(borrowed));
  onKeychainQueue("delete device password", [record](WBSetupController& self) {
    const MXPStatus status = removeKeychainPasswordForBaseStation(record.get());
    WB_LOG(setup_controller, kLogLevelTrace, "removeKeychainPasswordForBaseStation err: %#m\n", status);
    if (status != kMXPStatus_NotFound) self.setKeychainBasePassword(nullptr);
  });
}

// --- Wi-Fi passwords ---

void WBSetupController::loadKeychainWirelessPassword() {
  BSRef ref = bsRef();
  if (!ref) return;
  Ref<String> name24 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), BSGet24GHzRadioIndex(ref))->str().c_str());
  if (_Empty(name24.get())) return;
  // The status of the read below is ignored; if it leaves `split` untouched, the device is treated
  // as having a single network name.
  bool split = false;
  BSGetPropertyBoolByCode(ref, MXPCode("bs5N"), &split);
  Ref<String> name5;
  if (split) {
    name5 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), BSGet5GHzRadioIndex(ref))->str().c_str());
    // Only a missing 5 GHz name ends the load here. An empty one passes, because the 2.4 GHz
    // password may still be found without it.
    if (!name5) return;
  }
  onKeychainQueue("load Wi-Fi password", [name24, name5, split](WBSetupController& self) {
    Ref<String> password = _StoredWiFiPassword(name24.get());
    self.setWifiNameTwoFour(name24.get());
    // The 5 GHz network is asked only when the 2.4 GHz one has no stored password. With "Home" and
    // "Home 5" and a password stored only for "Home 5", that password becomes the cached one and
    // wifiNameFive becomes "Home 5". When "Home" has one, wifiNameFive is left alone.
    if (split && !password) {
      if (_Empty(name5.get())) return self.setRememberWiFiPassword(false);
      password = _StoredWiFiPassword(name5.get());
      self.setWifiNameFive(name5.get());
    }
    // When nothing is found the flag is cleared directly. Passing null to setKeychainWiFiPassword
    // would return early if the cache is already null and leave the flag on. A password cached
    // earlier stays.
    if (password) self.setKeychainWiFiPassword(password.get());
    else self.setRememberWiFiPassword(false);
  });
}

void WBSetupController::saveKeychainWirelessPassword() {
  BSRef ref = bsRef();
  if (!ref) return;
  bool split = false;
  if (BSGetPropertyBoolByCode(ref, MXPCode("bs5N"), &split) != kMXPStatus_NoError) split = false;
  const int index24 = BSGet24GHzRadioIndex(ref);
  Ref<String> password24 = stringAtPath(BSSettingKeyForRadio(MXPCode("bsSK"), index24)->str().c_str());
  Ref<String> name24 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), index24)->str().c_str());
  // A missing value stops the save, but an empty one does not. If an empty password is stored
  // successfully, setKeychainWiFiPassword turns remembering off.
  if (!password24 || !name24) return;
  Ref<String> password5, name5;
  if (split) {
    const int index5 = BSGet5GHzRadioIndex(ref);
    password5 = stringAtPath(BSSettingKeyForRadio(MXPCode("bsSK"), index5)->str().c_str());
    name5 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), index5)->str().c_str());
    // With separate networks both pairs must be readable, otherwise neither is saved. The job
    // relies on this when it dereferences name5 and password5 under `split`.
    if (!password5 || !name5) return;
  }
  onKeychainQueue("save Wi-Fi password", [split, password24, name24, password5, name5](WBSetupController& self) {
    // Asked in the job, because one queued earlier, such as a delete, may have turned the flag off
    // since this save was requested.
    if (!self.rememberWiFiPassword()) return;
    // Password and name must both match the cached pair to skip the write. Renaming "Home" to
    // "Attic" with the same password still stores it under "Attic".
    const bool due24 = !(_Same(password24.get(), self.keychainWiFiPassword().get()) &&
                         _Same(name24.get(), self.wifiNameTwoFour().get()));
    bool due5 = false;
    if (split) {
      // No separate 5 GHz password is cached to compare with, so a pair with both parts filled is
      // written each time. A pair with an empty part is written only when the name differs from
      // the last one.
      due5 = (!name5->empty() && !password5->empty()) || !_Same(name5.get(), self.wifiNameFive().get());
    }
    if (due24) {
      const MXPStatus status = updateKeychainNetworkPasswordForNetworkNamed(password24.get(), name24.get());
      WB_LOG(setup_controller, kLogLevelTrace, "updateKeychainNetworkPassword (2.4 GHz) err: %#m\n", status);
      if (status == kMXPStatus_NoError) {
        self.setKeychainWiFiPassword(password24.get());
        self.setWifiNameTwoFour(name24.get());
      }
    }
    if (due5) {
      const MXPStatus status = updateKeychainNetworkPasswordForNetworkNamed(password5.get(), name5.get());
      WB_LOG(setup_controller, kLogLevelTrace, "updateKeychainNetworkPassword (5 GHz) err: %#m\n", status);
      // Only the name is remembered here; the cached Wi-Fi password remains the 2.4 GHz one.
      if (status == kMXPStatus_NoError) self.setWifiNameFive(name5.get());
    }
  });
}

void WBSetupController::deleteKeychainWirelessPassword() {
  BSRef ref = bsRef();
  if (!ref) return;
  bool split = false;
  BSGetPropertyBoolByCode(ref, MXPCode("bs5N"), &split);
  Ref<String> name24 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), BSGet24GHzRadioIndex(ref))->str().c_str());
  if (!name24) return;
  Ref<String> name5;
  // name5 stays null for a single network, and the job then deletes only the 2.4 GHz item.
  if (split) name5 = stringAtPath(BSSettingKeyForRadio(MXPCode("raNm"), BSGet5GHzRadioIndex(ref))->str().c_str());
  onKeychainQueue("delete Wi-Fi password", [name24, name5](WBSetupController& self) {
    MXPStatus status = WiFiShim_KeychainPasswordDelete(name24.get());
    if (!_Empty(name5.get())) status = WiFiShim_KeychainPasswordDelete(name5.get());
    WB_LOG(setup_controller, kLogLevelTrace, "delete Wi-Fi password err: %#m\n", status);
    if (status == kMXPStatus_NoError) self.setKeychainWiFiPassword(nullptr);
  });
}

// --- Disk password ---

namespace {
// The device name and the DNS name the disk's items are kept under.
bool _DiskNames(BSRef ref, const Ref<String>& name, const Ref<String>& dnsName, std::string* outName,
                std::string* outDNSName) {
  *outName = name ? name->str() : std::string();
  // The device's own DNS name wins. Only without one is a server name derived from the device
  // name.
  if (!_Empty(dnsName.get())) {
    *outDNSName = dnsName->str();
    return true;
  }
  // On false the caller must give up, since no usable DNS name was obtained.
  return BSSettings_CopyDiskPasswordServerName(ref, outName->c_str(), outDNSName);
}
}  // namespace

void WBSetupController::loadKeychainDiskPassword() {
  BSRef ref = bsRef();
  if (!ref) return;
  std::string name, dnsName;
  const Ref<String> deviceName = stringProperty(MXPCode("syNm"));
  if (_Empty(deviceName.get()) || !_DiskNames(ref, deviceName, stringProperty(MXPCode("syDN")), &name, &dnsName)) {
    return;
  }
  onKeychainQueue("load disk password", [name, dnsName](WBSetupController& self) {
    // The account name is looked up inside the job, so a slow user directory does not hold up the
    // main thread.
    auto wrapper = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName(_UserFullName().c_str(),
                                                                                   name.c_str(), dnsName.c_str());
    if (!wrapper) return;
    Ref<String> password = _FromSecret(wrapper->wavedrivePassword());
    // Unlike the Wi-Fi load, finding nothing here leaves both the cached password and the remember
    // flag as they are.
    if (password) self.setKeychainDiskPassword(password.get());
  });
}

void WBSetupController::saveKeychainDiskPassword() {
  BSRef ref = bsRef();
  if (!ref || !rememberDiskPassword()) return;
  int32_t mode = 0;
  if (BSGetPropertyIntByCode(ref, MXPCode("bsFM"), &mode) != kMXPStatus_NoError) return;
  Ref<String> password;
  // The mode decides which password opens the disk: 1 takes "fssp", 2 takes the device password.
  // In any other mode there is nothing to save.
  if (mode == 1) {
    password = stringProperty(MXPCode("fssp"));
    if (!password) return;
  } else if (mode == 2) {
    password = stringProperty(MXPCode("syPW"));
    // A device without a password of its own gets the default one stored, so in mode 2 the item is
    // not saved empty.
    if (_Empty(password.get())) password = wb::MakeString(MXPDefaultDevicePassword());
  } else {
    return;
  }
  std::string name, dnsName;
  if (!_DiskNames(ref, stringProperty(MXPCode("syNm")), stringProperty(MXPCode("syDN")), &name, &dnsName)) return;
  onKeychainQueue("save disk password", [password, name, dnsName](WBSetupController& self) {
    // The current names stand in when no earlier save recorded any, so a first save does not count
    // as a rename.
    std::string lastName = name, lastDNSName = dnsName;
    {
      // The old names are read and the new ones recorded under one lock. The block ends before the
      // keychain work, so getters on the main thread do not wait for it.
      std::lock_guard<std::recursive_mutex> lock(self.m_lock);
      if (self.m_lastSystemName) lastName = self.m_lastSystemName->str();
      if (self.m_lastDNSName) lastDNSName = self.m_lastDNSName->str();
      self.m_lastSystemName = wb::MakeString(name);
      self.m_lastDNSName = wb::MakeString(dnsName);
    }
    // The wrapper is opened under the old names and is given the new ones below. If the last save
    // was for "Base" and the device is now "Office", the items are looked up as "Base" and written
    // as "Office".
    auto wrapper = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName(
        _UserFullName().c_str(), lastName.c_str(), lastDNSName.c_str());
    // A renamed device moves its items even when the password stayed.
    const bool renamed = lastName != name || lastDNSName != dnsName;
    if (!wrapper || (!renamed && _Same(password.get(), self.keychainDiskPassword().get()))) return;
    const MXPStatus status =
        wrapper->addInternetPasswordWithNewServerNameAndNewDNSName(password->view(), name.c_str(), dnsName.c_str());
    WB_LOG(setup_controller, kLogLevelTrace, "addInternetPassword err: %#m\n", status);
    if (status == kMXPStatus_NoError) self.setKeychainDiskPassword(password.get());
  });
}

void WBSetupController::deleteKeychainDiskPassword() {
  BSRef ref = bsRef();
  if (!ref) return;
  std::string name, dnsName;
  if (!_DiskNames(ref, stringProperty(MXPCode("syNm")), stringProperty(MXPCode("syDN")), &name, &dnsName)) return;
  onKeychainQueue("delete disk password", [name, dnsName](WBSetupController& self) {
    auto wrapper = KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName(_UserFullName().c_str(),
                                                                                   name.c_str(), dnsName.c_str());
    if (!wrapper) return;
    wrapper->removeWavedrivePasswords();
    // Dropping a cached password also turns the disk flag off, so later calls of
    // updateKeychainWithPasswords do not store it again until remembering is turned back on.
    self.setKeychainDiskPassword(nullptr);
  });
}

// --- Together ---

MXPStatus WBSetupController::updateKeychainWithPasswords() {
  // The saves only queue their work, so the result is no error whatever the keychain later says;
  // failures show up in the log alone.
  const bool base = rememberBasePassword();
  WB_LOG(setup_controller, kLogLevelTrace, "self.rememberBasePassword %d\n", base ? 1 : 0);
  if (base) saveKeychainBasePassword();
  if (rememberWiFiPassword()) saveKeychainWirelessPassword();
  if (rememberDiskPassword()) saveKeychainDiskPassword();
  return kMXPStatus_NoError;
}

MXPStatus WBSetupController::updateKeychainWithPasswordsWithStatus(MXPStatus status) {
  // The device asked for authentication, so the stored password is not the right one. It is
  // deleted, and nothing is saved in this call.
  if (status == kMXPStatus_AuthRequired) {
    deleteKeychainBasePassword();
    return kMXPStatus_NoError;
  }
  return updateKeychainWithPasswords();
}

void WBSetupController::updateRememberKeychainFlagsIfInitializing() {
  // The mark is set only once there is a record to load from. A call that comes too early
  // therefore changes nothing, and a later one still does the loading.
  if (m_initializedBasePasswordFlag || !hailnetRecord()) return;
  m_initializedBasePasswordFlag = true;
  updateRememberKeychainFlagsButSkipBasePassword(false);
}

void WBSetupController::updateRememberKeychainFlagsButSkipBasePassword(bool skip) {
  // The loads run on the keychain queue, so cached passwords and flags may still hold their old
  // values when this returns. With `skip` the device password and its flag keep their present
  // state.
  if (!skip) loadKeychainBasePassword();
  loadKeychainWirelessPassword();
  loadKeychainDiskPassword();
}
