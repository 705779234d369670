/*
 * Reads, stores and removes passwords in the system keychain: a generic password per account, and
 * a disk password filed under four network names. The operations check gAccessRefused, then hold
 * m_lock while they search with a query built from the wrapper's names; a store updates the item
 * it found or adds a new one. When the user refuses a password search the flag is set, and later
 * operations return without asking until the unlock callback clears it. keychainWrapperInitialize
 * registers that callback, so it has to run for a refusal to end.
 */
#include "core/keychain/keychain_wrapper.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "host/values/utf8.h"

#include <atomic>
#include <utility>

using wb::KeychainAccess;
using wb::KeychainAttributes;
using wb::KeychainItemClass;
using wb::KeychainMatch;
using wb::KeychainSecret;
using wb::Ref;
using wb::String;

// Failures that leave a password unsaved (and a failed event registration)
// reach the system log by default; the trace lines only when asked for.
WB_LOG_CATEGORY_DEFINE(keychainwrapper, "keychainwrapper", kLogLevelWarning, 0);

// Keys into the settings string table, not the stored text itself: _Localized turns them into the
// service name of a base station item and the description of a disk item.
static constexpr char kBaseStationTypeKey[] = "keychainBaseStationType";
static constexpr char kWavedriveDescriptionKey[] = "keychainWavedriveDescription";
static constexpr char kWaveboxGroup[] = "Wavebox";
static constexpr char kWaveboxDiskGroup[] = "WaveboxDisk";

// Set when the user refuses keychain access; cleared by an unlock. Shared by
// every thread, so atomic.
static std::atomic<bool> gAccessRefused{false};

static std::string _Localized(const char* key) {
  return LocString_FromTable(key, kStringTable_WaveboxSettings)->str();
}

// Keeps a dot inside a name apart from the dots that join the parts of a network name: "My.Disk"
// becomes "My\.Disk", and a backslash is doubled so that it cannot pass for an escape. Reserving
// twice the length covers a name in which every character needs one.
std::string KeychainWrapper_CreateEscapedName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size() * 2);
  for (char c : name) {
    if (c == '\\' || c == '.') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Lock events arrive here too and change nothing. Relaxed order is enough because the flag stands
// alone and publishes no other data.
void KeychainWrapper_EventCallback(uint32_t event, void* context) {
  if (event == wb::kKeychainEvent_Unlock) gAccessRefused.store(false, std::memory_order_relaxed);
}

// A failed registration is logged and not returned. Without the callback no unlock clears
// gAccessRefused, so one refusal then stays in force.
void KeychainWrapper::keychainWrapperInitialize() {
  const MXPStatus status = wb::Keychain_AddCallback(
      KeychainWrapper_EventCallback, wb::kKeychainEventMask_Lock | wb::kKeychainEventMask_Unlock, nullptr);
  if (status != kMXPStatus_NoError) {
    WB_LOG(keychainwrapper, kLogLevelError, "### cannot register the keychain callback: %d\n", status);
  }
}

void KeychainWrapper::keychainWrapperFinalize() {
  const MXPStatus status = wb::Keychain_RemoveCallback(KeychainWrapper_EventCallback);
  if (status != kMXPStatus_NoError) {
    WB_LOG(keychainwrapper, kLogLevelError, "### cannot remove the keychain callback: %d\n", status);
  }
}

bool KeychainWrapper::accessRefused() { return gAccessRefused.load(std::memory_order_relaxed); }

// A store skipped while access is refused saves nothing; callers take the 0 as "not saved".
static MXPStatus _RefusedStore() {
  WB_LOG(keychainwrapper, kLogLevelWarning, "### keychain access refused until it is unlocked: password not saved\n");
  return kMXPStatus_NoError;
}

// Without a Secret Service every call fails with kKeychainStatus_NotAvailable;
// each operation says so once.
static MXPStatus _NoteUnavailable(MXPStatus status, const char* consequence) {
  if (status == wb::kKeychainStatus_NotAvailable) {
    WB_LOG(keychainwrapper, kLogLevelWarning, "### no keychain service (%d): %s\n", status, consequence);
  }
  return status;
}

// The account is the normalized address, not the text passed in, so items have to be stored and
// looked up through here to agree on it. Returns null for a null pointer or a text that is no
// address.
std::unique_ptr<KeychainWrapper> KeychainWrapper::keychainWrapperWithMACAddress(const char* macAddress) {
  if (!macAddress) return nullptr;
  Ref<String> account = MACAddressString_Normalize(macAddress, false);
  if (!account) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### not a hardware address: \"%s\"\n", macAddress);
    return nullptr;
  }
  return std::make_unique<KeychainWrapper>(account->str(), _Localized(kBaseStationTypeKey));
}

// This form serves the disk passwords. It sets no service name, and
// addGenericPasswordWithLabelAndDescription saves nothing for such a wrapper.
std::unique_ptr<KeychainWrapper> KeychainWrapper::keychainWrapperWithAccountNameServerNameDnsName(
    const char* accountName, const char* serverName, const char* dnsName) {
  if (!accountName || !serverName || !dnsName) return nullptr;
  return std::make_unique<KeychainWrapper>(accountName, serverName, dnsName);
}

std::optional<KeychainSecret> KeychainWrapper::keychainPasswordForMACAddress(const char* macAddress) {
  if (!macAddress || !*macAddress) return std::nullopt;
  std::unique_ptr<KeychainWrapper> wrapper = keychainWrapperWithMACAddress(macAddress);
  return wrapper ? wrapper->genericPassword() : std::nullopt;
}

// Unlike the look-up, this reports a bad address, with kMXPStatus_BadArgument; an address without
// a stored password still gives kMXPStatus_NoError through _deleteFound.
MXPStatus KeychainWrapper::removeKeychainPasswordForMACAddress(const char* macAddress) {
  if (!macAddress || !*macAddress) return kMXPStatus_BadArgument;
  std::unique_ptr<KeychainWrapper> wrapper = keychainWrapperWithMACAddress(macAddress);
  return wrapper ? wrapper->removeGenericPassword() : kMXPStatus_BadArgument;
}

static std::optional<KeychainAccess> _GroupAccess(const std::string& description, const char* group) {
  if (!group || !*group) return std::nullopt;
  return KeychainAccess{description, {group}};
}

std::optional<KeychainAccess> KeychainWrapper::createDefaultWaveboxGroupACL(const std::string& description) {
  return _GroupAccess(description, kWaveboxGroup);
}

std::optional<KeychainAccess> KeychainWrapper::createDefaultWavedriveGroupACL(const std::string& description) {
  return _GroupAccess(description, kWaveboxDiskGroup);
}

// The order matters twice: wavedrivePassword returns the first hit, and a rename pairs old and new
// names by index. Server "My.Disk" with DNS name "disk" gives "My\.Disk._vfpovertcp._tcp.local"
// and "disk.local" for kProtocolVFP, then "My\.Disk._smb._tcp.local" and "disk.local" for
// kProtocolSMB.
std::vector<KeychainWrapper::WavedriveDesc> KeychainWrapper::getWavedriveDescsForServerAndDNSName(
    const std::string& serverName, const std::string& dnsName) {
  const std::string server = KeychainWrapper_CreateEscapedName(serverName);
  const std::string dns = KeychainWrapper_CreateEscapedName(dnsName);
  return {{kProtocolVFP, server + "." + "_vfpovertcp._tcp.local"},
          {kProtocolVFP, dns + "." + "local"},
          {kProtocolSMB, server + "." + "_smb._tcp.local"},
          {kProtocolSMB, dns + "." + "local"}};
}

KeychainWrapper::KeychainWrapper(std::string accountName, std::string serviceName)
    : m_accountName(std::move(accountName)), m_serviceName(std::move(serviceName)) {}

KeychainWrapper::KeychainWrapper(std::string accountName, std::string serverName, std::string dnsName)
    : m_accountName(std::move(accountName)), m_serverName(std::move(serverName)), m_dnsName(std::move(dnsName)) {}

// Names the account alone, so the service does not narrow a search; it is filled in only when a
// new item is added.
std::optional<KeychainAttributes> KeychainWrapper::genericPasswordQuery() const {
  if (m_accountName.empty()) return std::nullopt;
  KeychainAttributes query;
  query.itemClass = KeychainItemClass::GenericPassword;
  query.account = m_accountName;
  return query;
}

// The search status goes to outStatus, while the result only says whether a usable password came
// back. A found item with empty or non-UTF-8 data gives nothing together with kMXPStatus_NoError,
// so wavedrivePassword moves on to the next name.
std::optional<KeychainSecret> KeychainWrapper::getPasswordFromQuery(const KeychainAttributes& query,
                                                                    MXPStatus* outStatus) {
  KeychainMatch match;
  const MXPStatus status = wb::Keychain_Search(query, wb::kKeychainReturn_Data, &match);
  if (outStatus) *outStatus = status;
  WB_LOG(keychainwrapper, kLogLevelTrace, "query: %s self.serviceName: %s self.accountName: %s status: %d\n",
         wb::KeychainAttributes_Describe(query).c_str(), m_serviceName.c_str(), m_accountName.c_str(), status);
  if (status == wb::kKeychainStatus_ItemNotFound) return std::nullopt;
  // Cancelling and failing to authenticate both count as a refusal. The flag is shared by all
  // wrappers, so one refusal here silences the others as well; other errors leave it alone and the
  // next call searches again.
  if (status == wb::kKeychainStatus_UserCanceled || status == wb::kKeychainStatus_AuthFailed) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### search refused: %d; not asking again until unlocked\n", status);
    gAccessRefused.store(true, std::memory_order_relaxed);
    return std::nullopt;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### search: %d\n", status);
    _NoteUnavailable(status, "no password read");
    return std::nullopt;
  }
  WB_LOG(keychainwrapper, kLogLevelTrace, "data (length): %ld\n", static_cast<long>(match.data.size()));
  if (match.data.empty() || !UTF8_IsValid(match.data.text())) return std::nullopt;
  // match.data is a member and is not moved implicitly; without std::move the return would ask for
  // a copy of the secret.
  return std::move(match.data);
}

// Takes no lock: genericPassword already holds m_lock when it calls this, and locking a std::mutex
// twice from one thread is undefined.
std::optional<KeychainSecret> KeychainWrapper::getGenericPassword() {
  std::optional<KeychainAttributes> query = genericPasswordQuery();
  return query ? getPasswordFromQuery(*query) : std::nullopt;
}

std::optional<KeychainSecret> KeychainWrapper::genericPassword() {
  if (accessRefused()) return std::nullopt;
  std::lock_guard<std::mutex> lock(m_lock);
  return getGenericPassword();
}

// The item a store changes: attributes, data and a reference. A failure
// other than a miss is logged; the caller then adds a new item.
static MXPStatus _SearchForStore(const KeychainAttributes& query, KeychainMatch* outFound) {
  // The data is asked for so that the caller can compare it with the new secret, the reference so
  // that _Update can name the item.
  const MXPStatus status = wb::Keychain_Search(
      query, wb::kKeychainReturn_Attributes | wb::kKeychainReturn_Data | wb::kKeychainReturn_Ref, outFound);
  if (status == kMXPStatus_NoError) {
    // What was found, without its data.
    WB_LOG(keychainwrapper, kLogLevelTrace, "found: %s\n", wb::KeychainAttributes_Describe(outFound->attributes).c_str());
  } else if (status != wb::kKeychainStatus_ItemNotFound) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### search %s: %d\n", wb::KeychainAttributes_Describe(query).c_str(),
           status);
  }
  return status;
}

static MXPStatus _Update(const KeychainMatch& found, const KeychainAttributes& changes, const KeychainSecret& secret) {
  const MXPStatus status = wb::Keychain_Update(found.item, changes, &secret);
  if (status != kMXPStatus_NoError) WB_LOG(keychainwrapper, kLogLevelTrace, "### update: %d\n", status);
  return status;
}

static MXPStatus _Add(const KeychainAttributes& attributes, const KeychainSecret& secret,
                      const std::optional<KeychainAccess>& access) {
  const MXPStatus status = wb::Keychain_Add(attributes, secret, access ? &*access : nullptr);
  if (status != kMXPStatus_NoError) WB_LOG(keychainwrapper, kLogLevelTrace, "### add: %d\n", status);
  return status;
}

MXPStatus KeychainWrapper::addGenericPasswordWithLabelAndDescription(std::string_view password,
                                                                     const std::string& label,
                                                                     const std::string& description) {
  if (accessRefused()) return _RefusedStore();
  std::optional<KeychainAttributes> query = genericPasswordQuery();
  // Without a service or account name nothing is saved and the status is still kMXPStatus_NoError.
  if (m_serviceName.empty() || !query) return kMXPStatus_NoError;
  // getPasswordFromQuery drops data that is not UTF-8, so such a password could be stored but
  // never read back.
  if (!UTF8_IsValid(password)) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### add generic password: not UTF-8\n");
    return kMXPStatus_BadArgument;
  }
  const KeychainSecret secret = KeychainSecret::fromText(password);
  // Held from the search to the add, so that two threads on this wrapper cannot both miss the item
  // and both add it.
  std::lock_guard<std::mutex> lock(m_lock);
  KeychainMatch found;
  if (_SearchForStore(*query, &found) == kMXPStatus_NoError) {
    // An item with the same data and label is left untouched, which saves a write. Otherwise the
    // update carries the new label and secret; the description is used for new items alone.
    if (found.data.equals(secret) && found.attributes.label == label) return kMXPStatus_NoError;
    KeychainAttributes changes;
    changes.label = label;
    return _Update(found, changes, secret);
  }
  std::optional<KeychainAccess> access = createDefaultWaveboxGroupACL(label);
  KeychainAttributes attributes = *query;
  attributes.service = m_serviceName;
  attributes.label = label;
  attributes.description = description;
  return _NoteUnavailable(_Add(attributes, secret, access), "password not saved");
}

MXPStatus KeychainWrapper::_deleteFound(const KeychainAttributes& query) {
  KeychainMatch found;
  // Asks for the reference alone, since a delete has no use for the password. Callers hold m_lock.
  const MXPStatus searchStatus = wb::Keychain_Search(query, wb::kKeychainReturn_Ref, &found);
  if (searchStatus == wb::kKeychainStatus_ItemNotFound) return kMXPStatus_NoError;  // nothing to remove
  if (searchStatus != kMXPStatus_NoError) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### search for delete: %d\n", searchStatus);
    return searchStatus;
  }
  const MXPStatus status = wb::Keychain_Delete(found.item);
  if (status != kMXPStatus_NoError) WB_LOG(keychainwrapper, kLogLevelTrace, "### delete: %d\n", status);
  return status;
}

MXPStatus KeychainWrapper::removeGenericPassword() {
  if (accessRefused()) {
    WB_LOG(keychainwrapper, kLogLevelWarning, "### keychain access refused until it is unlocked: password not removed\n");
    return kMXPStatus_NoError;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  std::optional<KeychainAttributes> query = genericPasswordQuery();
  return query ? _deleteFound(*query) : kMXPStatus_NoError;
}

std::optional<KeychainAttributes> KeychainWrapper::wavedrivePasswordQueryForServerProtocol(const std::string& server,
                                                                                         uint32_t protocol) const {
  if (m_accountName.empty() || server.empty()) return std::nullopt;
  KeychainAttributes query;
  query.itemClass = KeychainItemClass::InternetPassword;
  query.account = m_accountName;
  query.server = server;
  query.protocol = protocol;
  // The localized description is part of the search, so an item saved under another text is not
  // matched; _storeWavedriveItem deals with that for the first name through
  // _deleteItemWithoutDescription.
  query.description = _Localized(kWavedriveDescriptionKey);
  return query;
}

std::optional<KeychainSecret> KeychainWrapper::wavedrivePasswordForServerProtocol(const std::string& server,
                                                                                 uint32_t protocol) {
  std::optional<KeychainAttributes> query = wavedrivePasswordQueryForServerProtocol(server, protocol);
  return query ? getPasswordFromQuery(*query) : std::nullopt;
}

std::optional<KeychainSecret> KeychainWrapper::wavedrivePassword() {
  if (accessRefused()) return std::nullopt;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!_hasDiskNames()) return std::nullopt;
  // The first usable password ends the loop. A miss or an unusable item goes on to the next name,
  // so up to four searches are made.
  for (const WavedriveDesc& desc : getWavedriveDescsForServerAndDNSName(m_serverName, m_dnsName)) {
    std::optional<KeychainAttributes> query = wavedrivePasswordQueryForServerProtocol(desc.server, desc.protocol);
    if (!query) continue;
    MXPStatus status = kMXPStatus_NoError;
    if (std::optional<KeychainSecret> password = getPasswordFromQuery(*query, &status)) return password;
    // The user refused, or there is no keychain: ask no further.
    if (accessRefused() || status == wb::kKeychainStatus_NotAvailable) break;
  }
  return std::nullopt;
}

// An earlier item of the first service may differ only in its description:
// it is removed so that the new one does not sit beside it.
void KeychainWrapper::_deleteItemWithoutDescription(const KeychainAttributes& query) {
  // A copy, because the caller goes on to build the new item from its own query. The outcome of
  // the removal is not looked at: the add follows either way.
  KeychainAttributes withoutDescription = query;
  withoutDescription.description.reset();
  _deleteFound(withoutDescription);
}

// Returns the status of the add or update made, or nothing when the item is left as it is.
std::optional<MXPStatus> KeychainWrapper::_storeWavedriveItem(size_t index, const WavedriveDesc& desc,
                                                              const std::string* newServer,
                                                              const std::string& newServerName,
                                                              const KeychainSecret& secret) {
  std::optional<KeychainAttributes> query = wavedrivePasswordQueryForServerProtocol(desc.server, desc.protocol);
  if (!query) return std::nullopt;
  KeychainMatch found;
  if (_SearchForStore(*query, &found) == kMXPStatus_NoError) {
    // Nothing is written when the secret and the label already match and the server name stays the
    // same. A new server name that differs gets past this check, so the item moves to it even if
    // the password has not changed.
    if (found.data.equals(secret) && found.attributes.label == m_serverName &&
        (!newServer || *newServer == desc.server)) {
      return std::nullopt;
    }
    KeychainAttributes changes;
    if (newServer) changes.server = *newServer;
    changes.label = newServerName;
    return _Update(found, changes, secret);
  }
  if (index == 0) _deleteItemWithoutDescription(*query);
  std::optional<KeychainAccess> access = createDefaultWavedriveGroupACL(m_serverName);
  std::optional<KeychainAttributes> attributes =
      newServer ? wavedrivePasswordQueryForServerProtocol(*newServer, desc.protocol) : query;
  if (!attributes) return std::nullopt;
  attributes->label = newServerName;
  return _Add(*attributes, secret, access);
}

MXPStatus KeychainWrapper::addInternetPasswordWithNewServerNameAndNewDNSName(std::string_view password,
                                                                            const char* newServerName,
                                                                            const char* newDNSName) {
  if (accessRefused()) return _RefusedStore();
  if (!_hasDiskNames()) return kMXPStatus_NoError;
  if (!UTF8_IsValid(password)) {
    WB_LOG(keychainwrapper, kLogLevelTrace, "### add internet password: not UTF-8\n");
    return kMXPStatus_BadArgument;
  }
  const KeychainSecret secret = KeychainSecret::fromText(password);
  std::lock_guard<std::mutex> lock(m_lock);
  // A rename needs both new names; with one missing or empty the items keep their old ones.
  // newDescs then has the same length and order as descs, so newDescs[i] is the new name of
  // descs[i]; without a rename it is empty and never indexed.
  const bool renamed = newServerName && *newServerName && newDNSName && *newDNSName;
  const std::vector<WavedriveDesc> descs = getWavedriveDescsForServerAndDNSName(m_serverName, m_dnsName);
  const std::vector<WavedriveDesc> newDescs =
      renamed ? getWavedriveDescsForServerAndDNSName(newServerName, newDNSName) : std::vector<WavedriveDesc>();
  const std::string label = renamed ? std::string(newServerName) : m_serverName;
  MXPStatus status = kMXPStatus_NoError;
  for (size_t i = 0; i < descs.size(); ++i) {
    const std::string* newServer = renamed ? &newDescs[i].server : nullptr;
    if (std::optional<MXPStatus> done = _storeWavedriveItem(i, descs[i], newServer, label, secret)) status = *done;
    if (status == wb::kKeychainStatus_NotAvailable) break;  // nothing can be saved
  }
  return _NoteUnavailable(status, "password not saved");
}

void KeychainWrapper::removeWavedrivePasswords() {
  if (accessRefused()) return;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!_hasDiskNames()) return;
  // Each name is deleted on its own; a miss or an error on one does not stop the others.
  for (const WavedriveDesc& desc : getWavedriveDescsForServerAndDNSName(m_serverName, m_dnsName)) {
    if (std::optional<KeychainAttributes> query = wavedrivePasswordQueryForServerProtocol(desc.server, desc.protocol)) {
      _deleteFound(*query);
    }
  }
}
