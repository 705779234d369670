/*
 * Lets a test drive the engine's lifecycle object one step at a time and look at the result after
 * each step. A test calls addStation to start a simulator and build its record, sets a keychain
 * password if the station is to be read with one, then hands the record over with post, or with
 * enter, which also waits for the node's read status. Each such step runs on the engine queue
 * through onEngine, and drain then serves the main loop until that work is done. The password,
 * probe and reconfirm hooks answer from maps and lists in the fixture, all under one lock, so
 * tests can change the answers between steps.
 */
#pragma once
// Test code only: the discovery engine with simulated base stations on
// loopback, records handed to it as the browser session hands them, probes
// aimed at the simulators, and a recording delegate. The records' services
// name the simulator's address, so each node's setup controller reads the
// real simulated device.
#include "core/log/log.h"
#include "host/activity/process_activity.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/topo_delegate/recording_topo_delegate.h"
#include "topology/engine/topo_discovery.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle.h"
#include "topology/engine/topo_discovery_lifecycle_internal.h"
#include "topology/engine/recording_disk_task_controller.h"
#include "topology/engine/topo_software_update.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace topo_testing {

// Waits (bounded) until `done` holds, serving the main loop meanwhile, on
// which the engine waits for its delegate and the controllers report.
inline bool WaitServingMainLoop(const std::function<bool()>& done) {
  // Qt events are delivered before each check, so a condition that depends on a queued event can
  // come true in the same poll.
  return SpinMainLoopPollingUntil([&] {
    QCoreApplication::processEvents();
    return done();
  });
}

// One simulated base station and the record discovery sees of it.
struct SimStation {
  std::unique_ptr<wb::testing::BaseStationSim> sim;
  // Tests edit this record in place before posting it, or post a changed copy to play a later
  // announcement.
  Ref<Dictionary> record;
  std::string name;
  std::string radioMAC;
};

// The fixture's hooks and the delegate pointer refer back to this object, so the discovery object
// must be gone before the members they use; TearDown sees to that.
class LifecycleTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    if (getenv("LC_DEBUG")) LogUtils_ApplyConfigString(getenv("LC_DEBUG"));
    wb::ProcessActivity_SetBackend(m_activities);
    DiskTaskController_RegisterFactory(RecordingDiskTaskController::factory());
    RecordingDiskTaskController::forgetMade();
    // The host's wired network holds the simulators' loopback addresses, so
    // that probes find them reachable; the fake DNS-SD knows its interface.
    m_dnssd.addInterface(4, "en0");
    m_network.store().addService("wired", "en0", wb::kNetConfigType_Ethernet);
    Ref<Dictionary> state = Dictionary::create();
    Ref<wb::Array> addresses = wb::Array::create();
    addresses->append(MakeString("127.0.0.5"));
    state->set(wb::kNetConfigKey_Addresses, addresses);
    state->set(wb::kNetConfigKey_NetworkSignature, MakeString("IPv4.Router=127.0.0.254"));
    m_network.store().setValue(wb::NetConfigKey_ServiceState("wired", wb::kNetConfigEntity_IPv4), state);
    m_network.store().commitChanges();
    // A failure here skips the test body but not TearDown, which therefore has to cope with
    // m_discovery still null and no stations.
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
    m_discovery->setDiscoveryOptions(0);
    m_discovery->setDelegate(&m_delegate);
    // The key is the record's raMA text, compared exactly, so a password must be stored under the
    // same spelling as the record's address. No entry means no stored password, which leaves the
    // station at kTopoConfigRead_NoStoredPassword unless another password fits.
    lifecycle().setKeychainLookup([this](const Dictionary* record) -> std::optional<wb::KeychainSecret> {
      std::lock_guard<std::mutex> hold(m_keychainLock);
      auto found = m_keychainPasswords.find(Text(record ? record->get("raMA") : nullptr));
      if (found == m_keychainPasswords.end()) return std::nullopt;
      return wb::KeychainSecret::fromText(found->second);
    });
    // Counts each request for a destination, also one that ends in failure. Targets are stored by
    // record name and looked up by the node's comparison key; a node without a target gets port 1
    // on loopback, the same address the failing-probe test uses.
    lifecycle().setProbeDestination([this](const TopoWaveboxDeviceNode& node, const std::string& fullName) {
      std::lock_guard<std::mutex> hold(m_keychainLock);
      ++m_probesStarted;
      auto found = m_probeTargets.find(node.comparisonKey());
      return found != m_probeTargets.end() ? found->second : std::string("127.0.0.1:1");
    });
    lifecycle().setReconfirm([this](const Dictionary* record) {
      std::lock_guard<std::mutex> hold(m_keychainLock);
      m_reconfirmed.push_back(Text(record ? record->get("name") : nullptr));
    });
    // The state is set to running directly, without starting discovery, and only after the
    // interface is selected and its per-interface dictionary asked for, since records posted later
    // are handled on that basis.
    onEngine([this] {
      const std::string en0 = "en0";
      engine().setCurrentSelectedInterface(en0);
      engine().getPerInterfaceTopoDictForInterfaceByName(&en0);
      engine().m_discoveryState.store(kTopoDiscoveryState_Running);
    });
  }
  void TearDown() override {
    // Goes first, while the simulators, the lock and the maps still exist. Leaving it to the
    // destructor would be too late: m_stations, m_keychainLock and the maps are declared after
    // m_discovery and so are destroyed before it.
    m_discovery.reset();
    for (auto& station : m_stations) station->sim->stop();
    DiskTaskController_RegisterFactory(nullptr);
    // Replaces the global backend, so the next user does not share this test's m_activities.
    wb::ProcessActivity_SetBackend(std::make_shared<wb::ProcessActivityFake>());
    NodesTest::TearDown();
  }

  TopoDiscoveryEngine& engine() { return m_discovery->engine(); }
  TopoDiscoveryLifecycle& lifecycle() { return engine().m_lifecycle; }

  // Runs the main loop until the engine has nothing left to do.
  void drain() {
    // The main-loop events served in one round may queue new engine work, which the next round
    // waits for. Three rounds cover short exchanges; for longer ones, such as a network read, use
    // waitFor with a condition.
    for (int round = 0; round < 3; ++round) {
      // The flag is shared with the callback because the wait can time out and leave this method
      // while the callback is still to come. A flag on the stack would then be gone.
      auto empty = std::make_shared<std::atomic<bool>>(false);
      DispatchGroup_Notify(TopoDiscoveryEngine::engineGroup(), MainThreadExecutor(), [empty] { empty->store(true); });
      ASSERT_TRUE(SpinMainLoopUntil([&] { return empty->load(); }));
      QCoreApplication::processEvents();
    }
  }
  void onEngine(std::function<void()> step) {
    // Call this from the main thread, as drain runs the main loop. Steps can hand results back
    // through captured locals, which the test reads once this returns.
    engine().queueEngineWork(nullptr, std::move(step));
    drain();
  }
  bool waitFor(const std::function<bool()>& done) { return WaitServingMainLoop(done); }

  // A simulated base station with its record; its probe reaches it.
  SimStation& addStation(const char* name, const char* radioMAC, const char* wanMAC, const char* password,
                         uint32_t flags = 0, int64_t product = 106,
                         const std::function<void(wb::testing::SimConfig&)>& configure = nullptr) {
    auto station = std::make_unique<SimStation>();
    wb::testing::SimConfig config;
    config.password = password;
    // Runs after the password is set, so a test can override that too.
    if (configure) configure(config);
    station->sim = std::make_unique<wb::testing::BaseStationSim>(config);
    Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_default_host", {});
    EXPECT_TRUE(fixture);
    if (fixture) EXPECT_EQ(station->sim->loadFixture(*fixture), kMXPStatus_NoError);
    EXPECT_EQ(station->sim->start(), kMXPStatus_NoError);
    // Set after the fixture is loaded, so that the fixture's own values do not replace them. With
    // WLnk at 4 a read station reports an Ethernet connection.
    station->sim->setProperty(MXPCode("WLnk"), *wb::MakeNumber(4));
    station->sim->setProperty(MXPCode("LLnk"), *wb::MakeNumber(0));
    wb::testing::SimBrowseRecordFields fields;
    fields.name = name;
    fields.product = static_cast<int32_t>(product);
    fields.radioMAC = radioMAC;
    fields.wanMAC = wanMAC;
    station->record = wb::testing::SimDevice_CopyBrowseRecord(station->sim->address(), fields);
    // Sixteen bytes are ample: 0x, at most eight digits and the terminator make eleven. Flags of
    // 0x40 give the text "0x40", and 0 gives "0x0".
    char text[16];
    snprintf(text, sizeof text, "0x%X", flags);
    // The flags go both into the nested txt dictionary and the record's top level, so the two
    // places agree.
    station->record->get("txt")->asDictionary()->set("syFl", MakeString(text));
    station->record->set("syFl", MakeString(text));
    station->name = name;
    station->radioMAC = radioMAC;
    {
      std::lock_guard<std::mutex> hold(m_keychainLock);
      // Keyed by name, so a second station of the same name takes over the probe target; the
      // earlier simulator keeps running until TearDown.
      m_probeTargets[name] = station->sim->address();
    }
    m_stations.push_back(std::move(station));
    // The reference stays valid when more stations are added, because the vector moves its
    // pointers and not the stations.
    return *m_stations.back();
  }
  void setKeychainPassword(const std::string& radioMAC, const std::string& password) {
    std::lock_guard<std::mutex> hold(m_keychainLock);
    m_keychainPasswords[radioMAC] = password;
  }
  void aimProbe(const std::string& name, const std::string& destination) {
    std::lock_guard<std::mutex> hold(m_keychainLock);
    m_probeTargets[name] = destination;
  }
  // Records reconfirmed with DNS-SD, by name.
  size_t reconfirmedOf(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_keychainLock);
    // The list is never cleared during a test, so compare the count before and after a step, as
    // the failed-read cases do.
    return static_cast<size_t>(std::count(m_reconfirmed.begin(), m_reconfirmed.end(), name));
  }
  int probesStarted() {
    std::lock_guard<std::mutex> hold(m_keychainLock);
    return m_probesStarted;
  }

  // The record as the browser session posts it.
  void post(const Dictionary* record) {
    // The queued step holds its own reference, so the record outlives the caller's. The engine is
    // handed the same object, not a copy.
    Ref<Dictionary> kept = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
    onEngine([this, kept] { lifecycle().baseStationAddOrChangeInternal(kept.get()); });
  }
  void postRemoved(const Dictionary* record) {
    Ref<Dictionary> kept = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
    onEngine([this, kept] { lifecycle().baseStationRemovedCore(kept.get()); });
  }
  std::shared_ptr<TopoWaveboxDeviceNode> node(const std::string& radioMAC) {
    // Looks in a local copy of the map by the exact address text; null means the station is not in
    // the tree.
    auto stations = m_discovery->baseStationNodes();
    auto found = stations.find(radioMAC);
    return found == stations.end() ? nullptr : found->second;
  }
  // Posts the record and waits until its node is in the tree with `status`.
  std::shared_ptr<TopoWaveboxDeviceNode> enter(const SimStation& station, int32_t status) {
    post(station.record.get());
    // A timeout is reported but does not stop the test, so callers check the returned node. In the
    // message, -1 means there was no node at all.
    EXPECT_TRUE(waitFor([&] {
      auto entered = node(station.radioMAC);
      return entered && entered->configReadStatus() == status;
    })) << station.name << " status " << (node(station.radioMAC) ? node(station.radioMAC)->configReadStatus() : -1);
    drain();
    // Looked up again after the drain, so the result is null if the follow-up work took the node
    // out.
    return node(station.radioMAC);
  }
  // A progress report as the node's controller sends it.
  void report(const std::shared_ptr<TopoWaveboxDeviceNode>& station, uint32_t selector, MXPStatus status,
              Ref<Dictionary> params) {
    // Taken before the step is queued, so the report names the controller the node had at the time
    // of the call.
    const void* controller = station->config().get();
    onEngine([=, this] { lifecycle().setupProgressUpdated(selector, status, params.get(), station, controller); });
  }

  ManualClock m_clock;
  wb::testing::RecordingICMPBackend m_icmp;  // naming pings nobody
  ScriptedNetwork m_network;
  DNSSDFake m_dnssd;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  std::shared_ptr<wb::ProcessActivityFake> m_activities = std::make_shared<wb::ProcessActivityFake>();
  RecordingTopoDelegate m_delegate;
  // Holds plain pointers to m_prefs and m_delegate, which must outlive it.
  std::unique_ptr<TopoDiscovery> m_discovery;
  std::vector<std::unique_ptr<SimStation>> m_stations;
  std::mutex m_keychainLock;
  std::map<std::string, std::string> m_keychainPasswords;  // guarded by m_keychainLock
  std::map<std::string, std::string> m_probeTargets;       // guarded by m_keychainLock; by record name
  int m_probesStarted = 0;                                 // guarded by m_keychainLock
  std::vector<std::string> m_reconfirmed;                  // guarded by m_keychainLock
};

// A dictionary of report parameters.
inline Ref<Dictionary> Params(std::initializer_list<std::pair<const char*, ValuePtr>> entries) {
  Ref<Dictionary> params = Dictionary::create();
  for (const auto& [key, value] : entries) params->set(key, value);
  return params;
}

}  // namespace topo_testing
