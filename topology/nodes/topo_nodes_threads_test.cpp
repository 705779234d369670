// Nodes are read on the main thread (a popover) and on a settings copy
// thread while the engine queue changes them; run under ThreadSanitizer
// (scripts/tsan) this shows that every field they share is safe to share.
#include "settings/settings_screens.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace topo_testing;

// An engine thread rewrites a small tree of one internet node and two stations, while a second
// thread copies whole settings and the main thread asks for single values. Both threads wait at
// one flag until the main thread opens it, so the work starts together; a second flag, set after
// the last round, ends both reading loops. The values read are hardly checked, since a reader may
// meet the state of any round. Both threads are joined before the last checks, as they use the
// test's local variables by reference.
class NodeThreadsTest : public NodesTest {};

TEST_F(NodeThreadsTest, ReadersOnTheMainAndCopyThreadsWhileTheEngineWrites) {
  auto internet = TopoInternetNode::create();
  auto attic = StationNode("Attic", "00:11:22:33:44:01");
  auto garage = StationNode("Garage", "00:11:22:33:44:02");
  attachChildDeviceToParentWithConnectionMedium(attic, internet, kTopoConnectionMedium_Ethernet);
  attachChildDeviceToParentWithConnectionMedium(garage, attic, kTopoConnectionMedium_WiFi);
  constexpr int kRounds = 500;
  std::atomic<bool> reading{false}, done{false};

  std::thread engine([&] {
    while (!reading) std::this_thread::yield();
    // The parent alternates with round % 2 and the medium with round % 3, so six rounds in a row
    // run through every pairing of the two.
    for (int round = 0; round < kRounds; ++round) {
      garage->setConfigReadStatus(round % 2 ? kTopoConfigRead_Failed : kTopoConfigRead_NotFound);
      garage->setDiscoveryStatus(round % 5);
      garage->setIpv4Address(0x0A000100 + static_cast<uint32_t>(round));
      garage->setIsDHCPServer(round % 2);
      garage->setInfo(BrowseRecord(round % 2 ? "Garage" : "Shed", "00:11:22:33:44:02").get());
      Ref<Dictionary> clients = Dictionary::create();
      clients->set("00:11:22:33:44:aa", MakeNumber(round));
      garage->setConnectedClients(clients.get());
      garage->setSystemInterfaces(Dictionary::create().get());
      internet->setIpv4Address(0xCB007100 + static_cast<uint32_t>(round));
      internet->setCurrentDNS(1, round % 2 ? "10.0.0.53" : "10.0.0.54");
      // The link above the garage changes medium, data and place.
      attachChildDeviceToParentWithConnectionMedium(garage, round % 2 ? internet : TopoNodePtr(attic),
                                                    round % 3);
      // A move relinks this connection node with the garage still below it, so the engine writes
      // to the same object the readers may be reaching.
      if (auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(garage->parent())) {
        Ref<Dictionary> link = Dictionary::create();
        link->set("rssi_local", MakeNumber(-40 - round % 50));
        connection->setDownstreamConnectionInfo(link.get());
      }
    }
    done = true;
  });
  std::thread copier([&] {
    while (!reading) std::this_thread::yield();
    while (!done) {
      Ref<Dictionary> settings;
      SettingsContext_CopyAllSettings(garage->settingsContext(), &settings);
      SettingsContext_CopyAllSettings(internet->settingsContext(), &settings);
    }
  });
  // The popover on the main thread.
  size_t reads = 0;
  reading = true;
  while (!done) {
    for (const char* key : {"deviceNotFound", "enterBasePassword", "connectionStats", "connectedClients"}) {
      ValuePtr value;
      garage->copyValueForSettingKey(&value, key);
    }
    ValuePtr address;
    internet->copyValueForSettingKey(&address, "waIP");
    reads += garage->debugLine().size() + internet->debugDescription().size();
    reads += garage->hasWirelessConnection() + (garage->info() ? 1 : 0);
    QCoreApplication::processEvents();
  }
  engine.join();
  copier.join();
  // With both threads ended nothing new is posted from them, and what is still queued runs while
  // the nodes exist.
  QCoreApplication::processEvents();
  EXPECT_GT(reads, 0u);
  EXPECT_TRUE(garage->parent());
}

}  // namespace
