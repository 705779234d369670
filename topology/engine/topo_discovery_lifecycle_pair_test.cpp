// End to end, between two network namespaces on a veth pair, each with its
// own avahi-daemon (scripts/dnssd-pair-integration): the peer publishes a
// simulated base station; the other side's engine, on the real Avahi and
// link layer, browses, probes the station's management port, reads it with
// a real setup controller and hangs it in the tree. Elsewhere it is skipped.
#include "topology/engine/topo_discovery.h"

#include "core/platform/localized_strings.h"
#include "device/mxp/mxp_header.h"
#include "host/activity/process_activity.h"
#include "host/keychain/keychain_backend.h"
#include "host/keychain/keychain_fake.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "settings/settings_table.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim_dnssd/basestation_publisher.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/topo_delegate/recording_topo_delegate.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;

// One limit for the whole chain of browsing, probing and reading, since the host test waits once
// for the end state and not for each step.
constexpr std::chrono::milliseconds kPairBound{60000};
// Both roles must use the same text: the peer gives it to the simulator, and the host installs it
// as the default device password.
constexpr char kPairPassword[] = "pair-factory-pw-6d";
// The peer publishes this as raMA and the host looks the node up by the very same string, so its
// spelling and case must match on both sides.
constexpr char kPairRadioMAC[] = "02:B0:00:00:00:01";

// getenv returns null for an unset variable, which a std::string must not be built from. Unset
// becomes empty here, and an empty role matches neither "peer" nor "host".
std::string _Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

bool _InPair(const char* role) { return _Env("WB_DNSSD_PAIR_ROLE") == role; }

// The simulated base station listens on loopback only: the relay listens on
// every address of the peer's namespace and carries each connection to it.
class LoopbackRelay {
 public:
  // Binds to port 0, so the kernel picks a free port and getsockname reads it back. If any step
  // fails, m_port stays 0 and no thread is started; the test checks port() for that.
  explicit LoopbackRelay(int targetPort) : m_target(targetPort) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    // The steps run left to right and stop at the first failure. length is both input and output
    // for getsockname, so it must still hold the full structure size at that point.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // The listener may be open already when a later step fails; the destructor closes it.
      return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { acceptLoop(); });
  }
  // The order matters. The flag and the shutdown get the accept thread out of its blocking accept,
  // and joining it first means m_pumps can no longer grow while the last loop walks it. The
  // listener is closed after the join, so its number cannot be reused while accept still holds it.
  ~LoopbackRelay() {
    m_stopping.store(true);
    if (m_listener >= 0) shutdown(m_listener, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    if (m_listener >= 0) close(m_listener);
    for (std::thread& pump : m_pumps) pump.join();
  }
  int port() const { return m_port; }

 private:
  // Ends on a failed accept of whatever cause, which is also how the shutdown in the destructor
  // stops it.
  void acceptLoop() {
    while (!m_stopping.load()) {
      const int client = accept(m_listener, nullptr, nullptr);
      if (client < 0) return;
      // The descriptor is captured by value and belongs to the pump from here on, which closes it.
      m_pumps.emplace_back([this, client] { pump(client); });
    }
  }
  // Runs on its own thread, one for each connection, and carries both directions. If the simulator
  // cannot be reached, the client simply sees its connection close.
  void pump(int client) {
    const int device = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_target));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (device >= 0 && connect(device, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      pollfd fds[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
      char buffer[16384];
      // A timeout returns 0 and keeps the loop going, so an idle connection looks at m_stopping
      // about every 200 ms. Without the timeout the destructor could wait forever in join.
      while (!m_stopping.load() && poll(fds, 2, 200) >= 0) {
        bool ended = false;
        for (int side = 0; side < 2 && !ended; ++side) {
          // Hang-ups and errors are also sent to read, which then returns 0 or -1 and ends the
          // loop instead of letting poll spin on them.
          if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t got = read(fds[side].fd, buffer, sizeof(buffer));
          // Bytes from one side go to the other: side 0 reads from the client and writes to
          // fds[1], the device. End of file, an error or a short write on either side ends both
          // directions.
          ended = got <= 0 || write(fds[1 - side].fd, buffer, static_cast<size_t>(got)) != got;
        }
        if (ended) break;
      }
    }
    if (device >= 0) close(device);
    close(client);
  }

  const int m_target;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::thread m_thread;
  std::vector<std::thread> m_pumps;  // the accept thread only, then the destructor
};

}  // namespace

// The peer's side: publishes the station, says it is ready, and serves until
// the script closes its standard input.
TEST(LifecycleDNSSDPair, PeerPublishesASimulatedBaseStation) {
  if (!_InPair("peer")) GTEST_SKIP() << "runs as the peer of scripts/dnssd-pair-integration";
  wb::testing::SimConfig config;
  config.password = kPairPassword;
  wb::testing::BaseStationSim sim(config);
  Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_default_host", {});
  ASSERT_TRUE(fixture);
  ASSERT_EQ(sim.loadFixture(*fixture), kMXPStatus_NoError);
  ASSERT_EQ(sim.start(), kMXPStatus_NoError);
  // The relay keeps the port it is given here, so the simulator has to be started before it.
  LoopbackRelay relay(sim.port());
  ASSERT_GT(relay.port(), 0);
  wb::testing::BaseStationPublisher publisher;
  // Still on its factory password (flag 0x2000), which the host side knows.
  ASSERT_EQ(publisher.start("PairBox", relay.port(),
                            std::string("waMA=02:B0:00:00:00:00,raMA=") + kPairRadioMAC +
                                ",syVs=7.9.1,syWV=106,syFl=0x2000,syNm=PairBox,raNm=Pair Net"),
            kMXPStatus_NoError);
  // Printed once the station is published, as the script's signal to go on. std::endl flushes, so
  // the line gets out at once even when the output is a pipe.
  std::cout << "dnssd-pair: ready" << std::endl;
  char buffer[64];
  // Whatever arrives is thrown away; end of file or an error ends the wait.
  while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
  // The announcement is withdrawn while the station still answers, so that a browser is not led to
  // a dead port. The relay goes after both, at the end of the scope.
  publisher.stop();
  sim.stop();
}

TEST(LifecycleDNSSDPair, HostSeesThePeersStationEnterTheTreeAndReadsIt) {
  if (!_InPair("host")) GTEST_SKIP() << "runs as the host of scripts/dnssd-pair-integration";
  const std::string interfaceName = _Env("WB_DNSSD_PAIR_INTERFACE");
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  SettingsProtocol_Initialize();
  wb::KeychainFake keychain;
  // Installed by address although it is a local, so it has to be uninstalled before the test
  // returns.
  wb::KeychainBackend_Install(&keychain);
  auto activities = std::make_shared<wb::ProcessActivityFake>();
  wb::ProcessActivity_SetBackend(activities);
  wb::testing::RecordingICMPBackend icmp;
  // Nothing is stored in the fake keychain here, so the read depends on this default password.
  MXPSetDefaultDevicePassword(kPairPassword);
  // The interface as the link layer gives it.
  auto store = std::make_shared<wb::NetConfigFakeStore>();
  store->addService("pair", interfaceName, wb::kNetConfigType_Ethernet);
  auto ipv4 = Dictionary::create();
  auto addresses = wb::Array::create();
  addresses->append(wb::MakeString(_Env("WB_DNSSD_PAIR_ADDRESS")));
  ipv4->set(wb::kNetConfigKey_Addresses, addresses);
  store->setValue(wb::NetConfigKey_ServiceState("pair", wb::kNetConfigEntity_IPv4), ipv4);
  // The store is filled and committed before it is shared, so the engine does not start on an
  // interface without its address.
  store->commitChanges();
  wb::NetConfigStore_SetShared(store);
  QTemporaryDir prefsFolder;
  ASSERT_TRUE(prefsFolder.isValid());
  wb::NotificationCenter center;
  wb::Preferences prefs(prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain, &center);
  RecordingTopoDelegate delegate;
  {
    // The inner scope destroys the engine before the delegate it reports to and before the
    // process-wide settings below are put back.
    TopoDiscovery discovery(&prefs);
    discovery.setDiscoveryOptions(0);
    // Set before discovery starts, so that the "added" event cannot be missed.
    discovery.setDelegate(&delegate);
    discovery.startDiscovery();
    // Each poll first runs the pending Qt events, then asks for the node by its radio MAC. The
    // node merely being in the list is not enough: its status turns to OK after a completed read.
    const auto read = [&] {
      QCoreApplication::processEvents();
      auto stations = discovery.baseStationNodes();
      auto found = stations.find(kPairRadioMAC);
      return found != stations.end() && found->second->configReadStatus() == kTopoConfigRead_OK;
    };
    // EXPECT and not ASSERT, so that a timeout still reaches the cleanup below.
    EXPECT_TRUE(SpinMainLoopPollingUntil(read, kPairBound)) << "interface " << interfaceName;
    EXPECT_GE(delegate.count(std::string("added ") + kPairRadioMAC), 1u);
  }
  // These settings belong to the process and not to the test, so each is put back for whatever
  // runs next.
  MXPSetDefaultDevicePassword(nullptr);
  wb::NetConfigStore_SetShared(nullptr);
  wb::ProcessActivity_SetBackend(std::make_shared<wb::ProcessActivityFake>());
  wb::KeychainBackend_Install(nullptr);
  SettingsProtocol_Finalize();
}
