/*
 * Checks the station lookups against small hand-made records: one station with all four addresses,
 * one with a single radio, and one whose addresses are not text. A table runs each address through
 * normalizing, source name and membership together, so the three answers must agree.
 */
#include "topology/engine/topo_base_station_lookup.h"

#include <gtest/gtest.h>

namespace {

using wb::Dictionary;
using wb::Ref;

// A null argument leaves that address out of the record. The addresses go into the nested "txt"
// dictionary, and the first radio's also into the record itself.
std::shared_ptr<TopoWaveboxDeviceNode> Station(const char* radio, const char* radio5, const char* wan,
                                               const char* lan = nullptr) {
  Ref<Dictionary> txt = Dictionary::create();
  if (radio) txt->set("raMA", wb::String::create(radio));
  if (radio5) txt->set("raM2", wb::String::create(radio5));
  if (wan) txt->set("waMA", wb::String::create(wan));
  if (lan) txt->set("laMA", wb::String::create(lan));
  Ref<Dictionary> record = Dictionary::create();
  record->set("txt", txt);
  if (radio) record->set("raMA", wb::String::create(radio));
  record->set("name", wb::String::create("Box"));
  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(record.get());
  return node;
}

TEST(BaseStationLookup, EveryAddressOfAStationNormalizesToItsWANAddress) {
  auto box = Station("02:30:00:00:00:01", "02:30:00:00:00:02", "02:30:00:00:00:00", "02:30:00:00:00:03");
  auto noWan = Station("02:31:00:00:00:01", nullptr, nullptr);
  const TopoStationsByMAC stations{{"02:30:00:00:00:01", box}, {"02:31:00:00:00:01", noWan}};
  struct {
    const char* mac;
    const char* normalized;
    const char* source;
  } cases[] = {
      {"02:30:00:00:00:01", "02:30:00:00:00:00", "2.4 GHz"},
      {"2:30:0:0:0:2", "02:30:00:00:00:00", "5.0 GHz"},
      {"02:30:00:00:00:00", "02:30:00:00:00:00", "WAN"},
      // The LAN port is no address tree construction meets the station by.
      {"02:30:00:00:00:03", "02:30:00:00:00:03", nullptr},
      {"02:31:00:00:00:01", "02:31:00:00:00:01", "2.4 GHz"},
      {"0a:bb:cc:dd:ee:ff", "0A:BB:CC:DD:EE:FF", nullptr},
      {"not a mac", "", nullptr},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mac);
    // The short form 2:30:0:0:0:2 must find the second radio 02:30:00:00:00:02 and give the WAN
    // address, which a comparison of text would miss.
    EXPECT_EQ(TopoBaseStations_NormalizeAddressForTopo(stations, c.mac), c.normalized);
    const char* source = TopoBaseStations_GetMACAddressSource(stations, c.mac);
    EXPECT_EQ(std::string(source ? source : "<none>"), std::string(c.source ? c.source : "<none>"));
    EXPECT_EQ(TopoBaseStations_IsThisMACAddressABaseStation(stations, c.mac), c.source != nullptr);
  }
  // The LAN address counts here, although the registry lookups above don't find the station by it.
  EXPECT_TRUE(TopoBaseStations_IsMACAddressThisBase("02:30:00:00:00:03", box.get()));
  EXPECT_FALSE(TopoBaseStations_IsMACAddressThisBase("02:31:00:00:00:01", box.get()));
  EXPECT_FALSE(TopoBaseStations_IsMACAddressThisBase("02:30:00:00:00:03", nullptr));
}

// A record's address of another type than text is device input that names
// no address.
TEST(BaseStationLookup, AnAddressThatIsNoTextMatchesNothing) {
  auto box = Station("02:40:00:00:00:01", nullptr, nullptr);
  Ref<Dictionary> record = Dictionary::create();
  Ref<Dictionary> txt = Dictionary::create();
  // The same six bytes as the address looked up below, so the type alone keeps them from matching.
  const uint8_t bytes[6] = {2, 0x40, 0, 0, 0, 0};
  txt->set("waMA", wb::Data::create(bytes, sizeof bytes));
  txt->set("raMA", wb::Number::create(7));
  record->set("txt", txt);
  // Replaces the record made by Station, so its text radio address is gone as well.
  box->setInfo(record.get());
  const TopoStationsByMAC stations{{"x", box}};
  EXPECT_EQ(TopoBaseStations_FindUsingMACAddress(stations, "02:40:00:00:00:00"), nullptr);
}

}  // namespace
