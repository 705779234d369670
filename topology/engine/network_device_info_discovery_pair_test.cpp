// End to end, between two network namespaces on a veth pair, each with its
// own avahi-daemon (scripts/dnssd-pair-integration): the peer publishes a
// screen-sharing host with a "_device-info._tcp" model and a streaming
// receiver with its own TXT model; the other side's naming, on the real
// Avahi, ICMP and PTR back ends, delivers records with the peer's address
// and models, pings its /24 (the requests are counted on the wire) and names
// the peer from a PTR question to the peer's Avahi. Elsewhere it is skipped.
#include "topology/engine/network_device_info_discovery.h"

#include "core/log/log.h"
#include "host/netconfig/netconfig_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/syslog/system_log.h"
#include "topology/engine/topo_internet_info.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;

constexpr std::chrono::milliseconds kPairBound{30000};

std::string _Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

bool _InPair(const char* role) { return _Env("WB_DNSSD_PAIR_ROLE") == role; }

std::string _Text(const Dictionary& record, const char* key) {
  const wb::Value* value = record.get(key);
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

class RecordingDelegate : public NetworkDeviceDiscoveryDelegate {
 public:
  bool implements(Operation operation) const override { return operation == Operation::NetworkDeviceInfoUpdated; }
  void networkDeviceInfoUpdated(const Ref<wb::Array>& devices) override {
    const Dictionary* record = devices->at(0)->asDictionary();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(_Text(*record, kNetworkDeviceInfoKey_Name) + "|" + _Text(*record, kNetworkDeviceInfoKey_Model) +
                      "|" + _Text(*record, kNetworkDeviceInfoKey_IPv4Addresses));
  }
  bool waitForLine(const std::string& line) {
    return SpinMainLoopPollingUntil(
        [&] {
          std::lock_guard<std::mutex> lock(m_mutex);
          return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
        },
        kPairBound);
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// The address and mask of an interface, from the kernel.
bool _InterfaceIPv4(const std::string& name, std::string* address, std::string* mask) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || name != entry->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof(text));
    *address = text;
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_netmask)->sin_addr, text, sizeof(text));
    *mask = text;
    found = true;
  }
  freeifaddrs(list);
  return found;
}

// The addresses that frames leaving an interface ask for: the destination of
// each ICMP echo request, and the target of each ARP request (a request to a
// neighbour not yet known waits for its ARP answer).
class OutgoingEchoCapture {
 public:
  explicit OutgoingEchoCapture(const std::string& interfaceName) {
    m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ALL);
    local.sll_ifindex = static_cast<int>(if_nametoindex(interfaceName.c_str()));
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) return;
    // Room for the whole burst of ARP requests at once (root may exceed the system's maximum).
    const int bufferSize = 8 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferSize, sizeof(bufferSize));
    m_thread = std::thread([this] { run(); });
  }
  ~OutgoingEchoCapture() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  bool isCapturing() const { return m_thread.joinable(); }
  std::set<std::string> echoTargets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_echo;
  }
  std::set<std::string> arpTargets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arp;
  }

 private:
  void run() {
    uint8_t frame[2048];
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      sockaddr_ll from{};
      socklen_t length = sizeof(from);
      const ssize_t n = recvfrom(m_fd, frame, sizeof(frame), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 14 || from.sll_pkttype != PACKET_OUTGOING) continue;
      const uint16_t etherType = static_cast<uint16_t>(frame[12] << 8 | frame[13]);
      const uint8_t* payload = frame + 14;
      const size_t size = static_cast<size_t>(n) - 14;
      char text[INET_ADDRSTRLEN] = {};
      if (etherType == ETHERTYPE_IP && size >= 28 && payload[9] == IPPROTO_ICMP) {
        const size_t header = size_t{payload[0] & 0x0Fu} * 4;
        if (header + 8 > size || payload[header] != 8) continue;  // echo requests only
        inet_ntop(AF_INET, payload + 16, text, sizeof(text));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_echo.insert(text);
      } else if (etherType == ETHERTYPE_ARP && size >= 28 && payload[7] == 1) {
        inet_ntop(AF_INET, payload + 24, text, sizeof(text));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arp.insert(text);
      }
    }
  }

  int m_fd = -1;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::set<std::string> m_echo, m_arp;  // guarded by m_mutex
  std::thread m_thread;
};

// `avahi-publish -s NAME TYPE PORT [TXT]` for as long as the peer serves.
class Publication {
 public:
  explicit Publication(std::vector<std::string> arguments) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv{const_cast<char*>("avahi-publish"), const_cast<char*>("-s")};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // the publisher ends with the test
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    m_output = fdopen(fds[0], "r");
  }
  ~Publication() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_output) fclose(m_output);
  }
  // Blocks until the daemon has established the service (true) or the
  // publisher ended (false).
  bool waitEstablished() {
    char line[512];
    while (m_output && fgets(line, sizeof(line), m_output)) {
      std::cout << "peer: " << line;
      if (strstr(line, "Established")) return true;
    }
    return false;
  }

 private:
  pid_t m_pid = -1;
  FILE* m_output = nullptr;
};

}  // namespace

// The peer's side: publishes, says it is ready, and serves until the script
// closes its standard input.
TEST(DNSSDPair, PeerPublishesAScreenSharingHostAndAStreamingReceiver) {
  if (!_InPair("peer")) GTEST_SKIP() << "runs as the peer of scripts/dnssd-pair-integration";
  Publication screen({"Peer Mac", "_rfb._tcp", "5900"});
  Publication info({"Peer Mac", "_device-info._tcp", "0", "model=Desk9,1"});
  Publication receiver({"Peer TV", "_sonacast._tcp", "7000", "model=SC-2"});
  ASSERT_TRUE(screen.waitEstablished());
  ASSERT_TRUE(info.waitEstablished());
  ASSERT_TRUE(receiver.waitEstablished());
  std::cout << "dnssd-pair: ready" << std::endl;
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
  }
}

TEST(DNSSDPair, HostNamesThePeerPingsItsSubnetAndAsksThePeersResponder) {
  if (!_InPair("host")) GTEST_SKIP() << "runs as the host of scripts/dnssd-pair-integration";
  const std::string interfaceName = _Env("WB_DNSSD_PAIR_INTERFACE");
  const std::string peer = _Env("WB_DNSSD_PAIR_PEER_ADDRESS");
  const std::string peerHost = _Env("WB_DNSSD_PAIR_PEER_HOST_NAME");
  std::string address, mask;
  ASSERT_TRUE(_InterfaceIPv4(interfaceName, &address, &mask)) << interfaceName;
  ASSERT_EQ(mask, "255.255.255.0");

  // The interface's status as the link layer gives it, with the subnet mask
  // that the rtnetlink store does not carry.
  auto store = std::make_shared<wb::NetConfigFakeStore>();
  store->addService("pair", interfaceName, wb::kNetConfigType_Ethernet);
  auto ipv4 = Dictionary::create();
  auto addresses = wb::Array::create();
  addresses->append(wb::MakeString(address));
  auto masks = wb::Array::create();
  masks->append(wb::MakeString(mask));
  ipv4->set(wb::kNetConfigKey_Addresses, addresses);
  ipv4->set(wb::kNetConfigKey_SubnetMasks, masks);
  store->setValue(wb::NetConfigKey_ServiceState("pair", wb::kNetConfigEntity_IPv4), ipv4);
  store->commitChanges();
  wb::NetConfigStore_SetShared(store);

  SystemLogCapture log;
  LogUtils_ApplyConfigString("network_info:level=trace,icmp_utils:level=trace");
  OutgoingEchoCapture capture(interfaceName);
  ASSERT_TRUE(capture.isCapturing());
  RecordingDelegate delegate;
  {
    NetworkDeviceInfoDiscovery naming;
    naming.setDelegate(&delegate);
    naming.startDiscovery(interfaceName);
    EXPECT_TRUE(delegate.waitForLine("Peer Mac|Desk9,1|" + peer));
    EXPECT_TRUE(delegate.waitForLine("Peer TV|SC-2|" + peer));
    naming.seekInfoForIPv4AddressOnInterface(peer, interfaceName);
    EXPECT_TRUE(delegate.waitForLine(peerHost + "|<none>|" + peer));
    for (const std::string& line : delegate.lines()) std::cout << "record: " << line << "\n";

    const std::string reply = "ping response from " + peer;
    EXPECT_TRUE(SpinMainLoopPollingUntil(
        [&] {
          for (const std::string& line : log.texts()) {
            if (line.find(reply) != std::string::npos) return true;
          }
          return false;
        },
        kPairBound))
        << reply;
    // Every other host of the /24 was asked for: by an echo request when its
    // address is known, else by the ARP request the echo request waits on.
    // The fixed multicast requests and the subnet's broadcast follow them.
    const std::string prefix = address.substr(0, address.rfind('.') + 1);
    std::set<std::string> missing;
    EXPECT_TRUE(SpinMainLoopPollingUntil(
        [&] {
          const auto echo = capture.echoTargets();
          const auto arp = capture.arpTargets();
          missing.clear();
          for (int host = 1; host <= 254; ++host) {
            const std::string target = prefix + std::to_string(host);
            if (target != address && !echo.count(target) && !arp.count(target)) missing.insert(target);
          }
          for (const std::string& target :
               {peer, std::string("224.0.0.1"), std::string("225.255.255.255"), prefix + "255"}) {
            if (!echo.count(target)) missing.insert(target);
          }
          return missing.empty();
        },
        kPairBound))
        << missing.size() << " requests not on the wire, the first " << *missing.begin();
    std::cout << capture.echoTargets().size() << " echo requests and " << capture.arpTargets().size()
              << " ARP requests on the wire\n";
    naming.setDelegate(nullptr);
    naming.stopDiscovery();
    bool stopped = false;
    naming.notifyWhenQueuedWorkDone(MainThreadExecutor(), [&] { stopped = true; });
    EXPECT_TRUE(SpinMainLoopUntil([&] { return stopped; }));
  }
  wb::NetConfigStore_SetShared(nullptr);
}
