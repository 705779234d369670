/*
 * Simulates a Wi-Fi host from a fixture dictionary or a property list file. Create reads the
 * fixture into one State, which the service and its interfaces share behind a mutex; scans and
 * joins answer from its network list, after a delay if the fixture sets one. A join that succeeds
 * is recorded there, then published as IPv4 state to the attached store, then announced through
 * the change handler; leaving a network takes the same path. Delays, store updates and the
 * executor run with the mutex released. Saved passwords are a separate table that joins do not
 * consult.
 */
#include "host/wifi/wifi_service_sim.h"

#include "host/runtime/clock.h"
#include "host/values/binary_plist.h"
#include "host/values/xml_plist.h"

#include <fstream>
#include <iterator>

namespace wb {

// One simulated network. Without a password it is open; a joinStatus other than 0 makes a join
// fail with that code; an invisible network stays in the list but is neither scanned nor joined.
// The delay is in seconds.
struct SimulatedWiFiService::Network {
  Ref<Dictionary> record;
  std::optional<std::string> password;
  std::optional<int> joinStatus;
  double joinDelay = 0;
  bool visible = true;
  std::string address;
  std::string signature;
};

// Interfaces hold this by shared_ptr, so one that a caller keeps goes on working after the service
// is gone.
struct SimulatedWiFiService::State {
  mutable std::mutex lock;
  std::vector<Network> networks;                      // guarded by lock
  std::vector<WiFiNetworkProfile> profiles;           // guarded by lock
  std::map<std::string, std::string> passwords;       // guarded by lock; network name -> password
  std::map<std::string, bool> power;                  // guarded by lock; interface name -> on
  std::map<std::string, Ref<Dictionary>> associated;  // guarded by lock; interface name -> record
  std::shared_ptr<NetConfigFakeStore> netConfig;      // guarded by lock
  Executor changeExecutor;                            // guarded by lock
  WiFiService::ChangeHandler changeHandler;           // guarded by lock
  double scanDelay = 0;
  int scanError = 0;     // guarded by lock
  int scans = 0;         // guarded by lock
  int associations = 0;  // guarded by lock
};

namespace {

// Null, missing and non-string values all give an empty string, so callers treat an absent field
// and an empty one alike.
std::string _Text(const Dictionary* dict, std::string_view key) {
  const Value* value = dict ? dict->get(key) : nullptr;
  return value && value->isString() ? value->asString()->str() : std::string();
}

std::optional<double> _Number(const Dictionary& dict, std::string_view key) {
  const Value* value = dict.get(key);
  if (value && value->isNumber()) return value->asNumber()->doubleValue();
  return std::nullopt;
}

bool _Flag(const Dictionary& dict, std::string_view key, bool otherwise) {
  const Value* value = dict.get(key);
  return value && value->isBoolean() ? value->asBoolean()->value() : otherwise;
}

// Fails only for a missing or wrongly typed record, before anything is written to out. A delay or
// visible flag of the wrong kind falls back to 0 or true.
bool _ReadNetwork(const Dictionary& entry, SimulatedWiFiService::Network* out) {
  const Value* record = entry.get("record");
  if (!record || !record->isDictionary()) return false;
  // An immutable copy, because scans hand this very record out to callers, and later changes to
  // the fixture must not reach it.
  out->record =
      Ref<Dictionary>::retain(ValueDeepCopy(record, Mutability::Immutable)->asDictionary());
  if (entry.contains("password")) out->password = _Text(&entry, "password");
  if (auto status = _Number(entry, "joinStatus")) out->joinStatus = static_cast<int>(*status);
  out->joinDelay = _Number(entry, "joinDelay").value_or(0);
  out->visible = _Flag(entry, "visible", true);
  out->address = _Text(&entry, "address");
  out->signature = _Text(&entry, "signature");
  return true;
}

std::string _SSIDText(std::span<const uint8_t> ssid) {
  return std::string(ssid.begin(), ssid.end());
}

}  // namespace

class SimulatedWiFiService::Interface final : public WiFiInterface {
 public:
  Interface(std::shared_ptr<State> state, std::string name)
      : m_state(std::move(state)), m_name(std::move(name)) {}

  std::string name() const override { return m_name; }

  bool powerOn() const override {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->power[m_name];
  }

  std::vector<WiFiNetworkProfile> networkProfiles() const override {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->profiles;
  }

  // The lock is taken twice, with the wait between, so the power, error code and networks used are
  // those at the end of the scan. scanCount rises while the scan still waits.
  int scan(const std::string* ssid, std::vector<Ref<Dictionary>>* outRecords) override {
    double delay;
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      ++m_state->scans;
      delay = m_state->scanDelay;
    }
    if (delay > 0)
      Clock_SleepFor(
          std::chrono::duration_cast<ClockDuration>(std::chrono::duration<double>(delay)));
    std::lock_guard<std::mutex> lock(m_state->lock);
    // Cleared before the error checks, so that a failed scan leaves no records from an earlier
    // call.
    outRecords->clear();
    if (m_state->scanError != 0) return m_state->scanError;
    if (!m_state->power[m_name]) return kWiFiServiceError_NetworkNotFound;
    for (const auto& network : m_state->networks) {
      if (!network.visible) continue;
      if (ssid && _Text(network.record.get(), "SSID_STR") != *ssid) continue;
      outRecords->push_back(network.record);
    }
    return 0;
  }

  // Finds the network, waits, checks the password, then records, publishes and announces the join.
  // A failed join leaves any present association as it was.
  int associate(const Dictionary& scanRecord, const std::string* password, const std::string*,
                bool remember) override {
    const std::string bssid = _Text(&scanRecord, "BSSID");
    const std::string ssid = _Text(&scanRecord, "SSID_STR");
    if (bssid.empty() && ssid.empty()) return kWiFiServiceError_BadRecord;
    Network network;
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      ++m_state->associations;
      const Network* found = nullptr;
      for (const auto& candidate : m_state->networks) {
        // The BSSID decides when there is one; the name is used only without it. A record with an
        // unknown BSSID and a known name is thus not found.
        if (bssid.empty() ? _Text(candidate.record.get(), "SSID_STR") == ssid
                          : _Text(candidate.record.get(), "BSSID") == bssid) {
          found = &candidate;
          break;
        }
      }
      if (!found || !found->visible) return kWiFiServiceError_NetworkNotFound;
      // A copy, since addNetwork or removeNetwork may move or destroy the list's elements during
      // the wait below.
      network = *found;
    }
    if (network.joinDelay > 0) {
      Clock_SleepFor(std::chrono::duration_cast<ClockDuration>(
          std::chrono::duration<double>(network.joinDelay)));
    }
    // The fixture's status comes before the password check, so it is returned even when the
    // password is right.
    if (network.joinStatus && *network.joinStatus != 0) return *network.joinStatus;
    if (network.password) {
      if (!password || password->empty()) return kWiFiServiceError_PasswordNeeded;
      if (*password != *network.password) return kWiFiServiceError_PasswordWrong;
    }
    std::shared_ptr<NetConfigFakeStore> store;
    bool switched = false;
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      auto current = m_state->associated.find(m_name);
      // Joining the network already in use is no switch. BSSIDs are compared as text, so two
      // records without one count as the same network.
      switched = current != m_state->associated.end() &&
                 _Text(current->second.get(), "BSSID") != _Text(network.record.get(), "BSSID");
      if (switched) m_state->associated.erase(current);
      store = m_state->netConfig;
    }
    // A host that moves straight to another network leaves the first one:
    // its link goes down before it comes up on the new network, so that the
    // store changes even when both give the same address.
    if (switched && store) publishAddress(*store, nullptr);
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      m_state->associated[m_name] = network.record;
      if (remember) {
        // Removing first leaves one profile of this name, at the end of the list and with a fresh
        // time.
        std::erase_if(m_state->profiles,
                      [&](const WiFiNetworkProfile& p) { return p.ssid == ssid; });
        m_state->profiles.push_back({ssid, network.password ? 4 : 0, Clock_WallSecondsSince2001()});
      }
      store = m_state->netConfig;
    }
    if (store) publishAddress(*store, &network);
    // Last, so that a handler finds the association and the store already up to date.
    SimulatedWiFiService::notifyChange(*m_state, m_name);
    return 0;
  }

  void disassociate() override {
    std::shared_ptr<NetConfigFakeStore> store;
    {
      std::lock_guard<std::mutex> lock(m_state->lock);
      // Nothing was joined: no store change and no notification, so a second call in a row has no
      // effect.
      if (!m_state->associated.erase(m_name)) return;
      store = m_state->netConfig;
    }
    if (store) publishAddress(*store, nullptr);
    SimulatedWiFiService::notifyChange(*m_state, m_name);
  }

  std::optional<std::string> bssid() const override { return associatedText("BSSID"); }
  std::optional<std::string> ssid() const override { return associatedText("SSID_STR"); }

  WiFiInterfaceMode mode() const override { return WiFiInterfaceMode::Station; }

  // The interface's service gains the network's address and signature, or
  // loses its IPv4 state without a network.
  void publishAddress(NetConfigFakeStore& store, const Network* network) {
    const std::string key = NetConfigKey_ServiceState(m_name, kNetConfigEntity_IPv4);
    // A network without an address clears the state as well, so joining it does not leave the
    // address of an earlier network behind.
    if (!network || network->address.empty()) {
      store.removeValue(key);
    } else {
      auto ipv4 = Dictionary::create();
      auto addresses = Array::create();
      addresses->append(MakeString(network->address));
      ipv4->set(kNetConfigKey_Addresses, addresses);
      ipv4->set(kNetConfigKey_InterfaceName, MakeString(m_name));
      if (!network->signature.empty())
        ipv4->set(kNetConfigKey_NetworkSignature, MakeString(network->signature));
      store.setValue(key, ipv4);
    }
    store.commitChanges();
  }

 private:
  // No value both when nothing is joined and when the record lacks the field: after joining a
  // network without a BSSID, ssid() can answer while bssid() does not.
  std::optional<std::string> associatedText(std::string_view key) const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    auto it = m_state->associated.find(m_name);
    if (it == m_state->associated.end()) return std::nullopt;
    std::string text = _Text(it->second.get(), key);
    if (text.empty()) return std::nullopt;
    return text;
  }

  std::shared_ptr<State> m_state;
  std::string m_name;
};

// Builds the state aside and writes outService at the end, so a fixture that is refused leaves the
// caller's pointer unchanged. Absent lists are accepted as empty.
MXPStatus SimulatedWiFiService::Create(const Dictionary& fixture,
                                       std::shared_ptr<SimulatedWiFiService>* outService) {
  if (!outService) return kMXPStatus_BadArgument;
  std::shared_ptr<SimulatedWiFiService> service(new SimulatedWiFiService());
  auto state = std::make_shared<State>();
  const Value* interfaces = fixture.get("interfaces");
  if (interfaces && !interfaces->isArray()) return kMXPStatus_WrongKind;
  for (const ValuePtr& item :
       interfaces ? interfaces->asArray()->items() : std::span<const ValuePtr>()) {
    const Dictionary* entry = item->asDictionary();
    std::string name = _Text(entry, "name");
    // Also catches an entry that is not a dictionary, as _Text gives an empty name for null; the
    // dereference below relies on this.
    if (name.empty()) return kMXPStatus_WrongKind;
    state->power[name] = _Flag(*entry, "power", true);
    service->m_interfaces.push_back(std::make_shared<Interface>(state, name));
  }
  const Value* networks = fixture.get("networks");
  if (networks && !networks->isArray()) return kMXPStatus_WrongKind;
  for (const ValuePtr& item :
       networks ? networks->asArray()->items() : std::span<const ValuePtr>()) {
    Network network;
    if (!item->isDictionary() || !_ReadNetwork(*item->asDictionary(), &network))
      return kMXPStatus_WrongKind;
    state->networks.push_back(std::move(network));
  }
  const Value* profiles = fixture.get("profiles");
  // Unlike the two lists above, a profiles value that is not an array is ignored; a single entry
  // of the wrong kind still fails.
  for (const ValuePtr& item : profiles && profiles->isArray() ? profiles->asArray()->items()
                                                              : std::span<const ValuePtr>()) {
    const Dictionary* entry = item->asDictionary();
    if (!entry) return kMXPStatus_WrongKind;
    WiFiNetworkProfile profile;
    profile.ssid = _Text(entry, "ssid");
    profile.securityKind = static_cast<int>(_Number(*entry, "securityKind").value_or(0));
    const Value* date = entry->get("lastConnected");
    if (date && date->isDate()) profile.lastConnected = date->asDate()->secondsSince2001();
    state->profiles.push_back(profile);
  }
  const Value* passwords = fixture.get("passwords");
  if (passwords && passwords->isDictionary()) {
    for (const auto& entry : *passwords->asDictionary()) {
      if (entry.key->isString() && entry.value->isString()) {
        state->passwords[entry.key->asString()->str()] = entry.value->asString()->str();
      }
    }
  }
  state->scanDelay = _Number(fixture, "scanDelay").value_or(0);
  service->m_state = std::move(state);
  *outService = std::move(service);
  return kMXPStatus_NoError;
}

MXPStatus SimulatedWiFiService::CreateFromFile(const std::string& path,
                                               std::shared_ptr<SimulatedWiFiService>* outService) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return kMXPStatus_CannotOpenFile;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
  ValuePtr root;
  // The length test guards the comparison: a file of five bytes goes to the XML reader instead of
  // being read past its end.
  MXPStatus status = bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, "bplist00")
                         ? PropertyList_ReadBinary(bytes, Mutability::Immutable, &root)
                         : PropertyList_ReadXML(bytes, Mutability::Immutable, &root);
  if (status != kMXPStatus_NoError) return status;
  if (!root || !root->isDictionary()) return kMXPStatus_WrongKind;
  return Create(*root->asDictionary(), outService);
}

// The first interface of the fixture, whether its power is on or off; null when there are none.
std::shared_ptr<WiFiInterface> SimulatedWiFiService::defaultInterface() {
  return m_interfaces.empty() ? nullptr : m_interfaces.front();
}

std::vector<std::string> SimulatedWiFiService::interfaceNames() {
  std::vector<std::string> names;
  for (const auto& interface : m_interfaces) names.push_back(interface->name());
  return names;
}

std::shared_ptr<WiFiInterface> SimulatedWiFiService::interfaceWithName(const std::string& name) {
  for (const auto& interface : m_interfaces) {
    if (interface->name() == name) return interface;
  }
  return nullptr;
}

// outPassword may be null to ask just whether a password is saved; it stays untouched when there
// is none.
int SimulatedWiFiService::findPassword(std::span<const uint8_t> ssid, int,
                                       std::string* outPassword) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  auto it = m_state->passwords.find(_SSIDText(ssid));
  if (it == m_state->passwords.end()) return kWiFiServiceError_ItemNotFound;
  if (outPassword) *outPassword = it->second;
  return 0;
}

int SimulatedWiFiService::setPassword(std::span<const uint8_t> ssid, int,
                                      const std::string& password) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->passwords[_SSIDText(ssid)] = password;
  return 0;
}

int SimulatedWiFiService::deletePassword(std::span<const uint8_t> ssid, int) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->passwords.erase(_SSIDText(ssid)) ? 0 : kWiFiServiceError_ItemNotFound;
}

// Registers the interfaces with the store before joins can publish to it. A network joined earlier
// is not published here; a null store ends publishing.
void SimulatedWiFiService::attachNetConfig(std::shared_ptr<NetConfigFakeStore> store) {
  if (store) {
    for (const auto& interface : m_interfaces)
      store->addService(interface->name(), interface->name(), kNetConfigType_WiFi);
    store->commitChanges();
  }
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->netConfig = std::move(store);
}

void SimulatedWiFiService::setChangeHandler(Executor executor, ChangeHandler handler) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->changeExecutor = handler ? std::move(executor) : Executor();
  m_state->changeHandler = std::move(handler);
}

// Calls the executor on copies and without the lock, so that the handler may call the service, or
// set another handler, without blocking on the mutex. Posted work keeps the handler it was posted
// with.
void SimulatedWiFiService::notifyChange(State& state, const std::string& ifName) {
  Executor executor;
  ChangeHandler handler;
  {
    std::lock_guard<std::mutex> lock(state.lock);
    executor = state.changeExecutor;
    handler = state.changeHandler;
  }
  if (executor && handler) executor([handler, ifName] { handler(ifName); });
}

// Announces only the interfaces that change: with wlan0 on and wlan1 off, switching on reports
// wlan1 alone. Associations are kept.
void SimulatedWiFiService::setPower(bool on) {
  std::vector<std::string> changed;
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    for (auto& [name, power] : m_state->power) {
      if (power != on) changed.push_back(name);
      power = on;
    }
  }
  for (const auto& name : changed) notifyChange(*m_state, name);
}

// Applies to all entries with this BSSID. An interface already joined stays joined, and no change
// is announced.
void SimulatedWiFiService::setNetworkVisible(const std::string& bssid, bool visible) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  for (auto& network : m_state->networks) {
    if (_Text(network.record.get(), "BSSID") == bssid) network.visible = visible;
  }
}

// Ignores a null or malformed entry. A duplicate is appended, and since a join takes the first
// match, the older one keeps answering.
void SimulatedWiFiService::addNetwork(Ref<Dictionary> entry) {
  Network network;
  if (!entry || !_ReadNetwork(*entry, &network)) return;
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->networks.push_back(std::move(network));
}

// An association holds its own reference to the record, so it outlasts the removal.
void SimulatedWiFiService::removeNetwork(const std::string& bssid) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  std::erase_if(m_state->networks,
                [&](const Network& network) { return _Text(network.record.get(), "BSSID") == bssid; });
}

// 0 lets scans succeed again. A scan still in its delay gets the new value, since it reads the
// code afterwards.
void SimulatedWiFiService::setScanError(int code) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->scanError = code;
}

int SimulatedWiFiService::scanCount() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->scans;
}

// Counts joins that fail, too, but not records refused for having neither BSSID nor name.
int SimulatedWiFiService::associateCount() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->associations;
}

}  // namespace wb
