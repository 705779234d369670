/*
 * Builds a network around the host inside the test process: a scripted Wi-Fi radio, service
 * discovery, a keychain and simulated base stations, and answers an assistant's questions from
 * them. What a station's simulator holds flows outwards: restarts and writes are noticed by
 * polling its counters, then its config, scan entry and published service are brought into line.
 * Timed steps wait in m_script, which advance and runDue work off on the main thread. Blocking
 * radio and keychain work runs on threads that tearDown joins; m_lock guards that thread list and
 * the join counters, not the stations or the script. setUp comes before other use.
 */
#include "testing/network_world/network_world.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/config_change_logs.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"
#include "device/discovery/mxp_browser_session.h"
#include "device/mxp/mxp_value_codec.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/keychain/keychain_backend.h"
#include "host/netconfig/netconfig_store.h"
#include "host/runtime/bounded_test_wait.h"
#include "engines/assistant/assistant_test_support.h"
#include "host/runtime/main_loop.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "update/settings_override.h"
#include "update/wb_data_cache.h"

#include <cstdio>
#include <optional>
#include <span>
#include <strings.h>

WB_LOG_CATEGORY_DEFINE(network_world, "network_world", kLogLevelNotice, 0);

namespace wb::testing {

namespace {

constexpr char kWideAreaDomain[] = "wavebox.example.";
// The firmware version every station publishes ("syVs").
constexpr char kStationFirmwareVersion[] = "7.9.1";

// `productID` 0: a network that is no base station's.
// A base station's network carries its product in the maker's element, with
// the unconfigured flag (0x0002) while the device is unconfigured ("syFl" 0x40).
Ref<Dictionary> _NetworkEntry(const std::string& name, const std::string& bssid, const std::string& password,
                              const std::string& hostAddress, uint8_t productID, bool unconfigured = false) {
  ScanRecordFields fields;
  fields.ssid = name;
  fields.bssid = bssid;
  if (productID != 0) fields.ie = DeviceInfoIE(productID, unconfigured ? 0x0002 : 0);
  // An empty password makes an open network: the record gets no privacy or RSN fields, and the
  // entry has no "password" key.
  if (!password.empty()) {
    fields.privacy = true;
    fields.rsnCipher = 4;
    fields.rsnAKMs = {2};
  }
  auto entry = Dictionary::create();
  entry->set("record", MakeRecord(fields));
  if (!password.empty()) entry->set("password", MakeString(password));
  entry->set("address", MakeString(hostAddress));
  return entry;
}

// Null and non-string values both give the empty string, so callers can pass a dictionary lookup
// straight in.
std::string _Text(const Value* value) { return value && value->asString() ? value->asString()->str() : std::string(); }

// The device's value of a property, decoded; null when it has none.
ValuePtr _DeviceValue(const BaseStationSim& sim, MXPPropertyCode code) {
  const std::vector<uint8_t> bytes = sim.propertyBytes(code);
  ValuePtr value;
  // Bytes that cannot be decoded count as no value, just like a property the device lacks.
  if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &value) != 0)
    return nullptr;
  return value;
}

// A device with radios in "WiFi" sends one network: every radio gets its name.
// Names every radio's network and gives the radios the station's radio
// address (six bytes, as the device keeps it): the address its TXT record
// and its network publish, which a read of the device reports as its "raMA".
void _SetRadioNetworkNamesAndAddress(BaseStationSim& sim, const std::string& name, const std::string& mac) {
  ValuePtr wifi = _DeviceValue(sim, MXPCode("WiFi"));
  if (!wifi || !wifi->asDictionary()) return;
  // The decoded value is copied with mutable containers so that the radios can be edited in place;
  // the device changes only when the whole copy is written back at the end.
  ValuePtr copy = ValueDeepCopy(wifi.get(), Mutability::MutableContainers);
  const Value* radios = copy->asDictionary()->get("radios");
  unsigned bytes[6];
  // Each pair is read as hex, so "1f" becomes 31. If fewer than six pairs parse, the radios still
  // get the name but keep the address they had.
  const bool parsed = std::sscanf(mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &bytes[0], &bytes[1], &bytes[2], &bytes[3],
                                  &bytes[4], &bytes[5]) == 6;
  for (const ValuePtr& radio : radios && radios->asArray() ? radios->asArray()->items() : std::span<const ValuePtr>()) {
    if (!radio || !radio->asDictionary()) continue;
    radio->asDictionary()->set("raNm", MakeString(name));
    // A radio that has no "raMA" of its own does not gain one.
    if (parsed && radio->asDictionary()->get("raMA")) {
      uint8_t address[6];
      for (int i = 0; i < 6; ++i) address[i] = static_cast<uint8_t>(bytes[i]);
      radio->asDictionary()->set("raMA", MakeData(address, sizeof(address)));
    }
  }
  sim.setProperty(MXPCode("WiFi"), *copy);
}

// The network the device sends: a radio of "WiFi" renamed from `current`,
// else its "raNm".
std::string _DeviceNetworkName(const BaseStationSim& sim, const std::string& current) {
  ValuePtr wifi = _DeviceValue(sim, MXPCode("WiFi"));
  const Value* radios = wifi && wifi->asDictionary() ? wifi->asDictionary()->get("radios") : nullptr;
  for (const ValuePtr& radio : radios && radios->asArray() ? radios->asArray()->items() : std::span<const ValuePtr>()) {
    const Value* name = radio && radio->asDictionary() ? radio->asDictionary()->get("raNm") : nullptr;
    // The first radio whose name differs from `current` wins: with current "Old" and radios "Old"
    // and "New" the result is "New". A write that renames just one radio is thus still seen as a
    // rename.
    if (name && name->asString() && !name->asString()->empty() && name->asString()->str() != current)
      return name->asString()->str();
  }
  // With a radio list in which no name differs, nothing was renamed. The plain "raNm" counts only
  // for a device without such a list, and the result is empty if that is absent too.
  if (radios) return current;
  ValuePtr network = _DeviceValue(sim, MXPCode("raNm"));
  return network && network->asString() ? network->asString()->str() : std::string();
}

}  // namespace

// m_clock stays null unless the options ask for a manual clock, and advance needs it to move time.
// m_start is the zero point for the times given to at and returned by elapsed.
NetworkWorld::NetworkWorld(const NetworkWorldOptions& options)
    : m_clock(options.clock == NetworkWorldOptions::Clock::Manual ? std::make_unique<ManualClock>() : nullptr),
      m_programRegisters(options.programRegisters),
      m_start(Clock_MonotonicNow()) {}

NetworkWorld::~NetworkWorld() { tearDown(); }

MXPStatus NetworkWorld::setUp() {
  if (!m_programRegisters) {
    BSDeviceServices_Register();
    WBDataCache_RegisterProductDataService();
    SettingsOverride_RegisterService();
  }
  m_dnssd.addInterface(kWiFiInterface, "wlan0");
  m_dnssd.addInterface(kWiredInterface, "en0");
  MXPStatus status = m_wifi.install();
  if (status != kMXPStatus_NoError) return status;
  KeychainBackend_Install(&m_keychain);
  // When the program under test registers its own services, it is also left to create the shared
  // WiFiUtils; otherwise it is created here, after the fake radio and keychain are in place.
  if (!m_programRegisters && !WiFiUtils::sharedInstance()) return kMXPStatus_NotInitialized;
  // The observer captures this world, so tearDown has to remove it before the world goes away.
  m_linkObserver = NotificationCenter::Default().addObserver(kWiFiShim_LinkChangeNotification, nullptr, Executor(),
                                                             [this](const Notification&) { updateVisibility(); });
  m_installed = true;
  return kMXPStatus_NoError;
}

void NetworkWorld::tearDown() {
  // Cleared at once below, so the destructor's call does nothing after an explicit tearDown.
  if (!m_installed) return;
  m_installed = false;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The threads are taken out under the lock but joined without it: a join worker takes m_lock
    // itself, and waiting for it while holding the lock would deadlock.
    threads.swap(m_threads);
  }
  // Joined before the stations stop and the fakes are uninstalled, because the workers still use
  // the radio, the store and the keychain.
  for (std::thread& thread : threads) thread.join();
  NotificationCenter::Default().removeObserver(m_linkObserver);
  for (auto& station : m_stations) {
    if (station->serviceID >= 0) m_dnssd.removeService(station->serviceID);
    station->serviceID = -1;
    station->sim->stop();
  }
  // Released discovery sessions start, stop and end their requests on their
  // own queues, after what was queued before the release; the fake outlives
  // them. (A simulated program ends with the sessions it still holds.)
  if (!m_programRegisters && !SpinMainLoopPollingUntil([] { return MXPBrowserSession_LiveCount() == 0; })) {
    WB_LOG(network_world, kLogLevelWarning, "### %zu browse session(s) left at the end of the world\n",
           MXPBrowserSession_LiveCount());
  }
  SpinMainLoopPollingUntil([this] { return m_dnssd.openRequestCount() == 0; });
  WiFiUtils::sharedInstanceRelease();
  m_wifi.uninstall();
  // The installed backend is a member of this world, so the pointer to it is taken out before the
  // member is destroyed.
  KeychainBackend_Install(nullptr);
}

void NetworkWorld::addNetwork(const std::string& name, const std::string& bssid, const std::string& password,
                              const std::string& hostAddress) {
  m_wifi.radio->addNetwork(_NetworkEntry(name, bssid, password, hostAddress, 0));
}

MXPStatus NetworkWorld::joinHost(const std::string& name, const std::string& password) {
  // Stays in force when the scan fails or finds no such network, since only an association attempt
  // overwrites it.
  int status = wb::kWiFiServiceError_NetworkNotFound;
  // The thread is joined right away, which keeps the locals it captures by reference alive.
  std::thread([&] {
    std::vector<Ref<Dictionary>> records;
    auto radio = m_wifi.radio->defaultInterface();
    if (radio->scan(&name, &records) == 0 && !records.empty())
      status = radio->associate(*records[0], password.empty() ? nullptr : &password, nullptr, false);
  }).join();
  // Waits until the interface reports the new network; draining then delivers what was posted
  // meanwhile. The direct updateVisibility call publishes that network's stations before
  // returning, whether or not the link notification has already done so.
  if (status == 0) SpinMainLoopPollingUntil([&] { return hostNetwork() == name; });
  DrainMainLoop();
  updateVisibility();
  return status;
}

void NetworkWorld::addHostWiredNetwork(const std::string& routerMAC) {
  m_wifi.store->addService("wired", "en0", kNetConfigType_Ethernet);
  Ref<Dictionary> state = Dictionary::create();
  Ref<Array> addresses = Array::create();
  addresses->append(MakeString("10.77.1.20"));
  state->set(kNetConfigKey_Addresses, addresses);
  // The router's hardware address is part of the signature, so a different routerMAC gives the
  // host a different wired network identity.
  state->set(kNetConfigKey_NetworkSignature,
             MakeString("IPv4.Router=10.77.1.1;IPv4.RouterHardwareAddress=" + routerMAC));
  m_wifi.store->setValue(NetConfigKey_ServiceState("wired", kNetConfigEntity_IPv4), state);
  m_wifi.store->commitChanges();
}

// Empty when the host is on no network, which therefore matches no named station network.
std::string NetworkWorld::hostNetwork() { return m_wifi.radio->defaultInterface()->ssid().value_or(std::string()); }

Ref<Dictionary> NetworkWorld::scanRecord(const std::string& name) {
  // Stays null when the scan fails or returns nothing; of several matches the first is taken.
  Ref<Dictionary> found;
  // A scan blocks; the radio answers from a thread of its own.
  std::thread([&] {
    std::vector<Ref<Dictionary>> records;
    if (m_wifi.radio->defaultInterface()->scan(&name, &records) == 0 && !records.empty()) found = records[0];
  }).join();
  return found;
}

NetworkWorld::Station& NetworkWorld::addStation(StationConfig config) {
  auto station = std::make_unique<Station>();
  station->config = std::move(config);
  SimConfig simConfig;
  simConfig.password = station->config.adminPassword;
  simConfig.firmwareProgress = station->config.firmwareProgress;
  simConfig.setStatuses = station->config.setStatuses;
  simConfig.restartMs = station->config.restartMs;
  simConfig.loginRefusal = station->config.loginRefusal;
  station->sim = std::make_unique<BaseStationSim>(simConfig);
  if (!station->config.fixture.empty()) {
    Ref<Dictionary> fixture = SimFixture_CopyWithFeatures(station->config.fixture.c_str(), station->config.features);
    // A fixture that fails to load is logged and the station still starts, with just the
    // properties set below.
    if (!fixture || station->sim->loadFixture(*fixture) != kMXPStatus_NoError)
      WB_LOG(network_world, kLogLevelError, "### station fixture %s cannot be loaded\n", station->config.fixture.c_str());
  }
  station->sim->start();
  const StationConfig& c = station->config;
  // Set after the fixture is loaded, so the config's names, flags and addresses override the
  // fixture's.
  station->sim->setProperty(MXPCode("syNm"), *MakeString(c.name));
  station->sim->setProperty(MXPCode("raNm"), *MakeString(c.networkName));
  _SetRadioNetworkNamesAndAddress(*station->sim, c.networkName, c.radioMAC);
  station->sim->setProperty(MXPCode("syFl"), *MakeNumber(static_cast<int64_t>(c.systemFlags)));
  // The device reports the addresses its TXT record and its network publish,
  // as a real one does: what is read of it is filed under the same keys.
  station->sim->setProperty(MXPCode("raMA"), *MakeString(c.radioMAC));
  station->sim->setProperty(MXPCode("waMA"), *MakeString(c.wanMAC));
  if (c.hasNetwork())
    m_wifi.radio->addNetwork(_NetworkEntry(c.networkName, c.radioMAC, c.wifiPassword, c.hostAddress, c.productID,
                                           (c.systemFlags & 0x40) != 0));
  // Stored before updateVisibility, which walks m_stations and would otherwise miss the new
  // station. The station lives in its own allocation, so the returned reference stays good when
  // more are added.
  m_stations.push_back(std::move(station));
  updateVisibility();
  return *m_stations.back();
}

std::string NetworkWorld::txt(const Station& station) const {
  const StationConfig& c = station.config;
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%x", c.systemFlags);
  std::string pairs = "waMA=" + c.wanMAC + ",raMA=" + c.radioMAC + ",raNm=" + c.networkName + ",syNm=" + c.name +
                      ",syFl=" + flags + ",syVs=" + kStationFirmwareVersion + ",syWV=" + std::to_string(c.productID);
  // Seed 0 means the station publishes no seed, so the pair is left out.
  if (c.seed != 0) pairs += ",hlSd=" + std::to_string(c.seed);
  for (const auto& [key, value] : station.txtValues) pairs += "," + key + "=" + value;
  // The record is a single string: one length byte, then the pairs joined by commas. A text of 120
  // characters gets a leading byte of 120; the text must not exceed 255 characters, as the length
  // has just that one byte.
  return std::string(1, static_cast<char>(pairs.size())) + pairs;
}

// Builds directly what a browse would report for the station, without going through discovery. The
// TXT values appear twice, at the top level and under "txt", and the product and seed are numbers
// here, where txt writes them as text.
Ref<Dictionary> NetworkWorld::browseRecord(const Station& station) {
  const StationConfig& c = station.config;
  auto txt = Dictionary::create();
  txt->set("waMA", MakeString(c.wanMAC));
  txt->set("raMA", MakeString(c.radioMAC));
  txt->set("raNm", MakeString(c.networkName));
  txt->set("syNm", MakeString(c.name));
  // The version and product the station publishes: a device handle is made only from a record with both.
  txt->set("syVs", MakeString(kStationFirmwareVersion));
  txt->set("syWV", MakeNumber(static_cast<int64_t>(c.productID)));
  if (c.seed != 0) txt->set("hlSd", MakeNumber(static_cast<int64_t>(c.seed)));
  auto record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", MakeString(c.name));
  auto service = Dictionary::create();
  service->set("ifname", MakeString("wlan0"));
  service->set("domain", MakeString("local."));
  service->set("dnsName", MakeString(c.name + ".local."));
  // Only a station reached over Wi-Fi names the network its service was seen on.
  if (c.reach == StationConfig::Reach::WiFi) service->set("wifiname", MakeString(c.networkName));
  auto services = Array::create();
  services->append(service);
  record->set("services", services);
  return record;
}

// Main thread: publishes each station the host can see now and withdraws the others.
void NetworkWorld::updateVisibility() {
  const std::string network = hostNetwork();
  for (auto& station : m_stations) {
    const StationConfig& c = station->config;
    // A Wi-Fi station is seen only while the host is on that station's network; for the other
    // kinds it is enough to be up.
    const bool visible = station->up && (c.reach != StationConfig::Reach::WiFi || network == c.networkName);
    // serviceID is the publication state, with -1 for unpublished. A station already in the right
    // state is left alone, so repeated calls are harmless, but a changed TXT text is not picked up
    // here either.
    if (visible && station->serviceID < 0) {
      const uint32_t interface = c.reach == StationConfig::Reach::WiFi ? kWiFiInterface : kWiredInterface;
      const std::string host = c.name + ".local.";
      // The host name resolves to loopback and the service carries the simulator's own port, so a
      // client that resolves the record connects to the simulator.
      m_dnssd.addAddress(interface, host, "127.0.0.1");
      station->serviceID =
          m_dnssd.addService(interface, c.name, "_wavebox._tcp",
                             c.reach == StationConfig::Reach::WideArea ? kWideAreaDomain : "local.", host,
                             static_cast<uint16_t>(station->sim->port()), txt(*station));
    } else if (!visible && station->serviceID >= 0) {
      m_dnssd.removeService(station->serviceID);
      station->serviceID = -1;
    }
  }
}

void NetworkWorld::restartStation(Station& station, ClockDuration window, uint32_t newSeed,
                                  std::map<std::string, std::string> changes) {
  for (const auto& [code, value] : changes) {
    // These two names are left out because txt already writes them from the config; they get there
    // when bringBack reads them from the device.
    if (code != "syNm" && code != "raNm") station.txtValues[code] = value;
    if (code.size() == 4) {
      // Packs the four characters with the first in the top byte: "syNm" becomes 0x73794E6D. The
      // uint8_t casts keep a character above 0x7F from being sign-extended into the other bytes. A
      // key of another length reaches only the TXT record.
      const MXPPropertyCode property = (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                                       (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
      station.sim->setProperty(property, *MakeString(value));
    }
  }
  station.sim->restart();
  // Marks this restart as seen, so noticeRestarts does not take the station down again with its
  // own window and seed.
  station.restartsSeen = station.sim->restartCount();
  takeDown(station, window, newSeed);
}

// Main thread: a restart the device made itself takes its station down; a
// write it applied without one changes what it advertises.
void NetworkWorld::noticeRestarts() {
  for (auto& station : m_stations) {
    // A seed of 7 becomes 8, which shows browsers that the record changed; 0 stays 0, as such a
    // station publishes none.
    const uint32_t nextSeed = station->config.seed == 0 ? 0 : station->config.seed + 1;
    const int restarts = station->sim->restartCount();
    const int minimalWrites = station->sim->minimalWriteCount();
    const int wifiRestarts = station->sim->wifiRestartCount();
    // A restart takes precedence over a write, and several restarts since the last look cause one
    // takeDown.
    if (restarts != station->restartsSeen || wifiRestarts != station->wifiRestartsSeen) {
      takeDown(*station, m_restartWindow, nextSeed);
    } else if (minimalWrites != station->minimalWritesSeen && station->up) {
      // Withdrawn first because updateVisibility leaves a published service as it is; with
      // serviceID at -1, bringBack publishes it anew with the new seed and names. A station that
      // is down needs none of this, since its pending bringBack reads the device anyway.
      if (station->serviceID >= 0) m_dnssd.removeService(station->serviceID);
      station->serviceID = -1;
      bringBack(*station, nextSeed);
    }
    // The values read at the top are stored, not fresh ones, so a restart that happens during the
    // handling is noticed on the next pass.
    station->restartsSeen = restarts;
    station->minimalWritesSeen = minimalWrites;
    station->wifiRestartsSeen = wifiRestarts;
  }
}

// Main thread: the record and the network go for `window`; then the station
// comes back with `newSeed` and the names and flags the device now holds.
void NetworkWorld::takeDown(Station& station, ClockDuration window, uint32_t newSeed) {
  // Cleared before updateVisibility, which withdraws the service on seeing it.
  station.up = false;
  m_wifi.radio->setNetworkVisible(station.config.radioMAC, false);
  // A host on the vanished network loses its link too, so other stations on that network name also
  // drop out of sight.
  if (hostNetwork() == station.config.networkName) m_wifi.radio->defaultInterface()->disassociate();
  updateVisibility();
  // at counts from the start of the world, hence elapsed() is added: taken down at 10 s with a
  // window of 30 s, the station returns at 40 s. It returns only when advance or runDue reaches
  // that time.
  at(elapsed() + window, [this, &station, newSeed] { bringBack(station, newSeed); });
}

// Main thread: the station advertises `newSeed` and the names and flags the
// device now holds; a renamed network is seen under its new name.
void NetworkWorld::bringBack(Station& station, uint32_t newSeed) {
  StationConfig& c = station.config;
  c.seed = newSeed;
  if (ValuePtr name = _DeviceValue(*station.sim, MXPCode("syNm")); name && name->asString())
    c.name = name->asString()->str();
  int64_t flags = 0;
  // Noted before the flags are overwritten, since the scan entry has to be rebuilt when this state
  // changes.
  const bool wasUnconfigured = (c.systemFlags & 0x40) != 0;
  if (CFGetInt64(_DeviceValue(*station.sim, MXPCode("syFl")).get(), &flags) == kMXPStatus_NoError)
    c.systemFlags = static_cast<uint32_t>(flags);
  const bool unconfigured = (c.systemFlags & 0x40) != 0;
  const std::string network = _DeviceNetworkName(*station.sim, c.networkName);
  const bool renamed = !network.empty() && network != c.networkName;
  // Name and unconfigured flag are fixed in the scan entry when it is made, so a change of either
  // replaces the entry. If the flags go from 0x40 to 0 under the same name, the entry is still
  // rebuilt. The old one is removed by radio address, which does not change.
  if ((renamed || unconfigured != wasUnconfigured) && c.hasNetwork()) {
    m_wifi.radio->removeNetwork(c.radioMAC);
    m_wifi.radio->addNetwork(_NetworkEntry(renamed ? network : c.networkName, c.radioMAC, c.wifiPassword,
                                           c.hostAddress, c.productID, unconfigured));
  }
  if (!network.empty()) c.networkName = network;
  // Set after the config holds the new seed, names and flags, so that updateVisibility publishes
  // those.
  station.up = true;
  m_wifi.radio->setNetworkVisible(c.radioMAC, true);
  updateVisibility();
}

void NetworkWorld::setSystemFlags(Station& station, uint32_t flags) {
  station.config.systemFlags = flags;
  station.sim->setProperty(MXPCode("syFl"), *MakeNumber(static_cast<int64_t>(flags)));
  // Replaces the TXT record of the live service, so browsers see a changed record and not a
  // withdrawal. An unpublished station picks the flags up from its config when it is next
  // published.
  if (station.serviceID >= 0) m_dnssd.setServiceTXT(station.serviceID, txt(station));
}

void NetworkWorld::at(ClockDuration when, std::function<void()> action) {
  // Stored as an absolute time, so entries from at and from markTentative share one order.
  m_script.emplace(m_start + when, std::move(action));
}

ClockDuration NetworkWorld::elapsed() const { return Clock_MonotonicNow() - m_start; }

void NetworkWorld::advance(ClockDuration by) {
  // The end is fixed up front. With actions due at 3 s and 7 s, an advance by 5 s from 0 moves the
  // clock 3 s, runs the first, then moves the remaining 2 s and leaves the second waiting.
  const MonotonicTime end = Clock_MonotonicNow() + by;
  noticeRestarts();
  for (;;) {
    auto next = m_script.begin();
    if (next == m_script.end() || next->first > end) break;
    const MonotonicTime now = Clock_MonotonicNow();
    // An action already overdue runs without moving the clock, so time does not go backwards.
    if (next->first > now) m_clock->advance(next->first - now);
    std::function<void()> action = std::move(next->second);
    // Moved out and erased before it runs, because the action may itself add to m_script; the loop
    // then looks up the earliest entry afresh.
    m_script.erase(next);
    action();
    // Work the action posted is delivered at the action's own time, before the clock moves on. It
    // may add entries that are due within this same advance.
    DrainMainLoop();
    noticeRestarts();
  }
  const MonotonicTime now = Clock_MonotonicNow();
  if (end > now) m_clock->advance(end - now);
  DrainMainLoop();
  noticeRestarts();
}

// The counterpart of advance for a clock that runs by itself: it runs what is due and moves
// nothing. The time is read again in each round, so an entry that falls due while an earlier
// action runs is taken too.
void NetworkWorld::runDue() {
  noticeRestarts();
  for (auto next = m_script.begin(); next != m_script.end() && next->first <= Clock_MonotonicNow();
       next = m_script.begin()) {
    std::function<void()> action = std::move(next->second);
    m_script.erase(next);
    action();
    noticeRestarts();
  }
}

void NetworkWorld::failNextJoins(const std::string& name, int count, MXPStatus status) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Replaces what was scripted for this name before, including failures not yet used up; a count
  // of 0 lets joins through again.
  m_failJoins[name] = {count, status};
}

int NetworkWorld::joinCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_joins;
}

void NetworkWorld::runInThread(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The thread is kept until tearDown, which joins it without running the main loop, so the work
  // must be able to finish without waiting for that loop.
  m_threads.emplace_back(std::move(work));
}

// The joined interface's IPv6 address, tentative for the scripted time.
void NetworkWorld::markTentative() {
  auto state = [](int flags) {
    auto ipv6 = Dictionary::create();
    auto addresses = Array::create();
    addresses->append(MakeString("fe80::1"));
    auto flagList = Array::create();
    flagList->append(MakeNumber(flags));
    ipv6->set(kNetConfigKey_Addresses, addresses);
    ipv6->set(kNetConfigKey_Flags, flagList);
    return ipv6;
  };
  const std::string key = NetConfigKey_ServiceState("wlan0", kNetConfigEntity_IPv6);
  // 0x2 marks the address tentative and 0x0 settled. With no tentative time scripted, the address
  // is settled from the start and nothing is scheduled.
  m_wifi.store->setValue(key, state(m_tentative > ClockDuration::zero() ? 0x2 : 0x0));
  m_wifi.store->commitChanges();
  if (m_tentative <= ClockDuration::zero()) return;
  const MonotonicTime clears = Clock_MonotonicNow() + m_tentative;
  // This runs on a join worker, and m_script has no lock, so the entry is added on the main
  // thread. The clearing time is computed beforehand and does not shift if the post is delivered
  // late.
  MainLoop_Post([this, clears, key, state] {
    m_script.emplace(clears, [this, key, state] {
      m_wifi.store->setValue(key, state(0x0));
      m_wifi.store->commitChanges();
    });
  });
}

MXPStatus NetworkWorld::answerJoin(ScriptedAssistant& script, AssistantCallbackContextRef question) {
  // A device that restarted since the clock last moved is down by the time
  // the host tries to join: its network goes first.
  noticeRestarts();
  Value* value = nullptr;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_ScanInfo, &value) != kMXPStatus_NoError ||
      !value->asDictionary()) {
    return kMXPStatus_BadArgument;
  }
  // The worker outlives this call, so it holds its own references to the record and password.
  Ref<Dictionary> record = Ref<Dictionary>::retain(value->asDictionary());
  Ref<String> password;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_ScanInfoPassword, &value) == kMXPStatus_NoError)
    password = Ref<String>::retain(value->asString());
  int32_t remember = 1;
  BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_JoinRememberChoice, &remember);
  const std::string name = _Text(record->get("SSID_STR"));
  WiFiUtils* utils = WiFiUtils::sharedInstance();
  runInThread([this, &script, question, record, password, remember, name, utils] {
    MXPStatus status = kMXPStatus_NoError;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Attempts scripted to fail count as well. After failNextJoins with a count of 2, the first
      // two joins return the given status and the third goes to the radio. The lock is dropped
      // before the join itself, which blocks.
      ++m_joins;
      auto failing = m_failJoins.find(name);
      if (failing != m_failJoins.end() && failing->second.first > 0) {
        --failing->second.first;
        status = failing->second.second;
      }
    }
    // Without a password the host's Wi-Fi tries the one it has stored for the network.
    Ref<String> used = password;
    if (!used) WiFiShim_KeychainPasswordCopy(record.get(), &used);
    if (status == kMXPStatus_NoError)
      status = utils->joinNetworkWithScanInfoPasswordRememberChoice(record.get(), used.get(), remember);
    // Done before the answer, so whoever reacts to a successful join already finds the IPv6 state
    // in the store.
    if (status == kMXPStatus_NoError) markTentative();
    script.answer(question, status);
  });
  return kMXPStatus_NoError;
}

MXPStatus AnswerKeychainQuestion(eAssistantCallback selector, const Dictionary& params, Dictionary* answer) {
  const bool baseStation =
      _Text(params.get(kBSAssistantCallback_KeychainServiceType)) == kBSAssistant_KeychainBaseStationType;
  // Remains the result when none of the accounts asked for has a stored password.
  MXPStatus status = kMXPStatus_NotFound;
  if (selector == eAssistantCallback_GetKeychainPassword && baseStation) {
    const Value* accounts = params.get(kBSAssistantCallback_KeychainAccounts);
    for (const ValuePtr& account : accounts && accounts->asArray() ? accounts->asArray()->items()
                                                                   : std::span<const ValuePtr>()) {
      // Accounts are tried in the order given, and the first with a stored password ends the
      // search.
      std::optional<KeychainSecret> secret = KeychainWrapper::keychainPasswordForMACAddress(_Text(account.get()).c_str());
      if (!secret) continue;
      answer->set(kBSAssistantCallback_String, MakeString(std::string(secret->text())));
      status = kMXPStatus_NoError;
      break;
    }
  } else if (selector == eAssistantCallback_GetKeychainPassword) {
    const Value* record = params.get(kBSAssistantCallback_ScanInfo);
    Ref<String> password;
    status = WiFiShim_KeychainPasswordCopy(record ? record->asDictionary() : nullptr, &password);
    if (status == kMXPStatus_NoError) answer->set(kBSAssistantCallback_String, password);
  } else {
    // Any selector other than the get question lands here and stores a password.
    const std::string account = _Text(params.get(kBSAssistantCallback_KeychainAccount));
    const Value* password = params.get(kBSAssistantCallback_String);
    if (baseStation) {
      std::unique_ptr<KeychainWrapper> wrapper = KeychainWrapper::keychainWrapperWithMACAddress(account.c_str());
      const std::string label = _Text(params.get(kBSAssistantCallback_KeychainDeviceName));
      // Without a device name the account itself serves as the label. A null wrapper is reported
      // as a bad argument.
      status = wrapper ? wrapper->addGenericPasswordWithLabelAndDescription(_Text(password), label.empty() ? account : label,
                                                                            "base station password")
                       : kMXPStatus_BadArgument;
    } else {
      status = WiFiShim_KeychainPasswordSet(MakeString(account).get(), password ? password->asString() : nullptr);
    }
  }
  return status;
}

MXPStatus NetworkWorld::answerKeychain(ScriptedAssistant& script, AssistantCallbackContextRef question,
                                       eAssistantCallback selector) {
  if (!BSAssistant_CallbackHasParam(question, kBSAssistantCallback_KeychainServiceType)) return kMXPStatus_BadArgument;
  Ref<Dictionary> params = BSAssistant_CallbackCopyParams(question);
  // Keychain work runs off the main thread on its own copy of the parameters. The script is held
  // by reference, so it has to outlive the worker.
  runInThread([&script, question, selector, params] {
    auto answer = Dictionary::create();
    const MXPStatus status = AnswerKeychainQuestion(selector, *params, answer.get());
    script.answer(question, status, answer.get());
  });
  return kMXPStatus_NoError;
}

void NetworkWorld::act(ScriptedAssistant& script) {
  using Answer = ScriptedAssistant;
  // The handlers installed from here on keep the script and this world by reference, so both must
  // outlive the questions still open.
  script.replace(eAssistantCallback_JoinNetwork,
                 Answer::Act([this, &script](AssistantCallbackContextRef q) { return answerJoin(script, q); }));
  // Serves both scan questions. An undirected scan leaves the name null and the type at both
  // bands, and so asks for everything in range.
  auto scan = [this, &script](AssistantCallbackContextRef question, bool directed) {
    noticeRestarts();  // as for joins
    Ref<String> name;
    int32_t type = kWiFiType_Both;
    Value* value = nullptr;
    if (directed && BSAssistant_CallbackGetParam(question, kBSAssistantCallback_String, &value) == kMXPStatus_NoError)
      name = Ref<String>::retain(value->asString());
    if (directed) BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_WiFiType, &type);
    WiFiUtils* utils = WiFiUtils::sharedInstance();
    runInThread([&script, question, name, type, utils] {
      Ref<Array> records;
      MXPStatus status =
          utils->scanInfoViaDirectedScanSyncWifiTypeScanInfo(name.get(), static_cast<WiFiType>(type), &records);
      auto answer = Dictionary::create();
      // A failed or empty scan still answers with an array, so the reader finds the key present.
      answer->set(kBSAssistantCallback_ScanInfoRecords, records ? records : Array::create());
      script.answer(question, status, answer.get());
    });
    return kMXPStatus_NoError;
  };
  script.replace(eAssistantCallback_DirectedScan,
                 Answer::Act([scan](AssistantCallbackContextRef q) { return scan(q, true); }));
  script.replace(eAssistantCallback_Scan, Answer::Act([scan](AssistantCallbackContextRef q) { return scan(q, false); }));
  script.replace(eAssistantCallback_CurrentAssociation, Answer::Act([this, &script](AssistantCallbackContextRef question) {
                   noticeRestarts();  // as for joins: the host of a restarted device is off its network
                   Ref<Dictionary> info = WiFiUtils::sharedInstance()->getCurrentAssociationInfo();
                   // Off any network the question is refused by the returned status, and no answer
                   // is sent.
                   if (!info || !info->get("SSID_STR")) return kMXPStatus_NotFound;
                   auto answer = Dictionary::create();
                   answer->set(kBSAssistantCallback_AssociationInfo, info);
                   script.answer(question, kMXPStatus_NoError, answer.get());
                   return kMXPStatus_NoError;
                 }));
  // A status of 0 from an acting handler promises a later answer; these answer at once.
  script.replace(eAssistantCallback_Disassociate, Answer::Act([&script](AssistantCallbackContextRef question) {
                   script.answer(question, WiFiUtils::sharedInstance()->dissassociateSync());
                   return kMXPStatus_NoError;
                 }));
  script.replace(eAssistantCallback_ClearScanCache, Answer::Act([&script](AssistantCallbackContextRef question) {
                   script.answer(question, WiFiUtils::sharedInstance()->clearScanCacheSync());
                   return kMXPStatus_NoError;
                 }));
  script.replace(eAssistantCallback_ConfigChangeLogs, Answer::Act([&script](AssistantCallbackContextRef question) {
                   Value* value = nullptr;
                   const Array* keys = nullptr;
                   if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_StringList, &value) == 0)
                     keys = value->asArray();
                   std::string mac;
                   if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_String, &value) == 0)
                     mac = _Text(value);
                   // Without a key list the first argument is true and the logs of all keys are
                   // requested.
                   Ref<Dictionary> files =
                       ConfigChangeLogs::configChangeLogFilesIncludingAllKeysOrSpecificKeys(keys == nullptr, keys);
                   auto logs = Array::create();
                   for (const auto& entry : files ? files->entries() : std::span<const Dictionary::Entry>()) {
                     // An empty address selects every entry; otherwise hex digits match in either
                     // case.
                     if (mac.empty() || strcasecmp(_Text(entry.key.get()).c_str(), mac.c_str()) == 0)
                       logs->append(entry.value);
                   }
                   auto answer = Dictionary::create();
                   answer->set(kBSAssistantCallback_ConfigChangeLogs, logs);
                   script.answer(question, kMXPStatus_NoError, answer.get());
                   return kMXPStatus_NoError;
                 }));
  for (eAssistantCallback selector : {eAssistantCallback_GetKeychainPassword, eAssistantCallback_SetKeychainPassword}) {
    // The selector is captured by value, as the loop variable is gone by the time a question
    // arrives.
    script.replace(selector, Answer::Act([this, &script, selector](AssistantCallbackContextRef q) {
                     return answerKeychain(script, q, selector);
                   }));
  }
}

}  // namespace wb::testing
