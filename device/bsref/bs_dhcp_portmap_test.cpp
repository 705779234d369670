/*
 * Checks the reservation, port-mapping and port-conflict functions against BaseStation models
 * built in memory. Small helpers turn codes and short texts into property values and store them as
 * a model's original values, so that a pending value can later be told from the stored one. The
 * larger tests walk a table of cases under SCOPED_TRACE, and where a model is involved each case
 * gets its own, so no setting carries over to the next row. Refused arguments and failed reads are
 * checked after the tables.
 */
#include "device/bsref/bs_dhcp_portmap.h"

#include "core/values/range_list.h"
#include "device/basestation/basestation.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bs_settings_records.h"
#include "device/bsref/bs_settings_test_support.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// {"dhcpReservations" = [{"ipv4Address" = each address}]}.
wb::Ref<wb::Dictionary> Reservations(std::initializer_list<const char*> addresses) {
  auto entries = wb::Array::create();
  for (const char* address : addresses) {
    auto entry = wb::Dictionary::create();
    // A null address leaves the key "ipv4Address" out, while "" stores an empty text. The tests
    // rely on both forms.
    if (address) entry->set("ipv4Address", wb::MakeString(address));
    entry->set("macAddress", wb::MakeString("00:11:22:33:44:55"));
    entries->append(entry);
  }
  auto reservations = wb::Dictionary::create();
  reservations->set("dhcpReservations", entries);
  return reservations;
}

MXPPropertyCode Code(const char* text) {
  // The temporary text lives until the end of the full expression, so the borrowed pointer is
  // valid during the call.
  return BSSettings_GetCodeFromString(wb::MakeString(text).get());
}

void SetOriginal(BaseStation& model, const char* code, wb::ValuePtr value) {
  // A failed ASSERT leaves only this helper; the calling test goes on with the setting unset. The
  // streamed code tells which one it was.
  ASSERT_EQ(model.SetPropertyForCode(Code(code), value.get(), eWhichValue_Original), 0) << code;
}

std::string IPv4(uint32_t address) { return BSSettings_CopyIPv4String(address)->str(); }

std::string Text(const wb::Value* value) {
  return value && value->isString() ? value->asString()->str() : "<none>";
}

TEST(BSDHCPReservations, FirstUnreservedAddress) {
  struct Case {
    const char* first;
    const char* last;
    // The list only refers to its backing array. Initializing the aggregate with braces keeps that
    // array alive as long as `cases`; a copy of a Case that outlived the table would be left
    // dangling.
    std::initializer_list<const char*> reserved;
    MXPStatus status;
    const char* address;
  } cases[] = {
      {"10.0.1.2", "10.0.1.4", {"10.0.1.2", "10.0.1.3"}, 0, "10.0.1.4"},
      {"10.0.1.2",
       "10.0.1.4",
       {"10.0.1.3", "10.0.1.2", "10.0.1.4"},
       kMXPStatus_DHCPRangeReserved,
       nullptr},
      // A reservation without an address is skipped, not the end of the list.
      {"10.0.1.2", "10.0.1.4", {nullptr, "10.0.1.2"}, 0, "10.0.1.3"},
      // The walk ends at the top of the address space.
      {"255.255.255.254",
       "255.255.255.255",
       {"255.255.255.254", "255.255.255.255"},
       kMXPStatus_DHCPRangeReserved,
       nullptr},
      {"10.0.1.9", "10.0.1.2", {}, kMXPStatus_DHCPRangeReserved, nullptr},
      {"0.0.0.1", "255.255.255.255", {"0.0.0.1"}, 0, "0.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ".." + c.last);
    BaseStation model;
    model.AddFeature(MXPCode("DRes"));
    SetOriginal(model, "dhBg", wb::MakeString(c.first));
    SetOriginal(model, "dhEn", wb::MakeString(c.last));
    auto reservations = Reservations(c.reserved);
    uint32_t address = 0;
    EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(&model, reservations.get(), &address),
              c.status);
    // The address is compared only where the row names one; after kMXPStatus_DHCPRangeReserved
    // nothing is expected of it.
    if (c.address) { EXPECT_EQ(IPv4(address), c.address); }
    SetOriginal(model, "DRes", reservations);
    // Cleared so that the address found by the first call can't satisfy the check of the second.
    address = 0;
    EXPECT_EQ(BSSettings_GetFirstUnreservedDHCPAddress(&model, &address), c.status);
    if (c.address) { EXPECT_EQ(IPv4(address), c.address); }
    // Without reservations the range's first address is free.
    EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(&model, nullptr, &address), 0);
    EXPECT_EQ(IPv4(address), c.first);
  }
  // Nothing is set on this model, not even the range, and the missing capability is what gets
  // reported.
  BaseStation model;
  uint32_t address = 0;
  EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(&model, nullptr, &address),
            kMXPStatus_NoDHCPReservations);
  EXPECT_EQ(BSSettings_GetFirstUnreservedDHCPAddress(nullptr, &address),
            kMXPStatus_MissingOrWrongType);
}

TEST(BSDHCPReservations, TheWalkStopsAfter65536Addresses) {
  BaseStation model;
  model.AddFeature(MXPCode("DRes"));
  SetOriginal(model, "dhBg", wb::MakeString("10.0.0.0"));
  SetOriginal(model, "dhEn", wb::MakeString("10.255.255.255"));
  auto entries = wb::Array::create(true, 65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    auto entry = wb::Dictionary::create();
    entry->set("ipv4Address", BSSettings_CopyIPv4String(0x0A000000u + i));
    entries->append(entry);
  }
  auto reservations = wb::Dictionary::create();
  reservations->set("dhcpReservations", entries);
  uint32_t address = 0;
  EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(&model, reservations.get(), &address),
            kMXPStatus_DHCPRangeReserved);
  entries->remove(65535);
  EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(&model, reservations.get(), &address), 0);
  EXPECT_EQ(IPv4(address), "10.0.255.255");
}

TEST(BSDHCPReservations, IndexOfReservation) {
  auto reservations = Reservations({"10.0.1.2", nullptr, "10.0.1.20"});
  EXPECT_EQ(BSSettings_IndexOfReservation(wb::MakeString("10.0.1.2").get(), reservations.get()), 0);
  EXPECT_EQ(BSSettings_IndexOfReservation(wb::MakeString("10.0.1.20").get(), reservations.get()),
            2);
  EXPECT_EQ(BSSettings_IndexOfReservation(wb::MakeString("10.0.1.02").get(), reservations.get()),
            -1);
  EXPECT_EQ(BSSettings_IndexOfReservation(wb::MakeString("10.0.1.2").get(), nullptr), -1);

  BaseStation model;
  SetOriginal(model, "DRes", reservations);
  int index = -1;
  EXPECT_TRUE(
      BSSettings_IndexOfReservationForAddress(&model, wb::MakeString("10.0.1.20").get(), &index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(
      BSSettings_IndexOfReservationForAddress(&model, wb::MakeString("10.0.1.3").get(), &index));
}

TEST(BSDHCPReservations, HostPartIntoANetwork) {
  struct Case {
    const char* network;
    const char* host;
    int addressClass;
    const char* result;
  } cases[] = {
      {"192.168.5.1", "10.0.1.20", 3, "192.168.5.20"},
      {"192.168.5.1", "10.0.1.20", 2, "192.168.1.20"},
      {"192.168.5.1", "10.0.1.20", 1, "192.0.1.20"},
      {"192.168.5.1", "10.0.1.20", 4, "0.0.0.0"},
      {"192.168.5", "10.0.1.20", 3, ""},
      {"192.168.5.1", "", 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.network) + " " + c.host + " " + std::to_string(c.addressClass));
    // The result is dereferenced in every row, so an address that does not parse, such as the
    // three-part "192.168.5", must still give a text object and not null.
    EXPECT_EQ(BSSettings_CopyIPv4WithHostPart(wb::MakeString(c.network).get(),
                                              wb::MakeString(c.host).get(), c.addressClass)
                  ->str(),
              c.result);
  }
}

// A router that takes pending changes of its reservations and mappings.
void MakeRouter(BaseStation& model) {
  for (const char* feature : {"DRes", "FrWl", "NDeH"}) model.AddFeature(Code(feature));
  SetOriginal(model, "hw01", wb::MakeNumber(1));
}

TEST(BSDHCPReservations, RebasingMovesAddressesAsPendingChanges) {
  BaseStation model;
  MakeRouter(model);
  // The empty address in the middle must stay empty and must not end the walk: the entry after it
  // is expected to move as well.
  SetOriginal(model, "DRes", Reservations({"10.0.1.20", "", "10.0.1.21"}));
  // The 1 after the text fills %b. The second mapping has an empty "hosts" array, which leaves
  // nothing to move but is not the same as a missing key.
  SetOriginal(model, "fire",
              Build("{firewallEnabled=%bentries=[{hosts=[10.0.1.30;10.0.1.31;]}{hosts=[]}]}", 1));
  SetOriginal(model, "nDMZ", wb::MakeString("10.0.1.40"));
  auto network = wb::MakeString("192.168.5.1");
  // All three calls run before anything is read back, so each pending change must also survive the
  // calls that follow it.
  ASSERT_EQ(BSSettings_RebaseDHCPReservations(&model, network.get()), 0);
  ASSERT_EQ(BSSettings_RebaseFirewallHosts(&model, network.get()), 0);
  ASSERT_EQ(BSSettings_RebaseDMZHost(&model, network.get()), 0);

  wb::ValuePtr value;
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("DRes"), &value, eWhichValue_New), 0);
  // `reservations` points into the object that `value` holds, so its checks have to come before
  // `value` is reused for the next read.
  const wb::Array* reservations = value->asDictionary()->get("dhcpReservations")->asArray();
  EXPECT_EQ(Text(reservations->at(0)->asDictionary()->get("ipv4Address")), "192.168.5.20");
  EXPECT_EQ(Text(reservations->at(1)->asDictionary()->get("ipv4Address")), "");
  EXPECT_EQ(Text(reservations->at(2)->asDictionary()->get("ipv4Address")), "192.168.5.21");
  // The stored value must keep the old address; a change made in place on a shared object would
  // show up here.
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("DRes"), &value, eWhichValue_Original), 0);
  EXPECT_EQ(Text(value->asDictionary()
                     ->get("dhcpReservations")
                     ->asArray()
                     ->at(0)
                     ->asDictionary()
                     ->get("ipv4Address")),
            "10.0.1.20");
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("fire"), &value, eWhichValue_New), 0);
  const wb::Array* hosts = value->asDictionary()
                               ->get("entries")
                               ->asArray()
                               ->at(0)
                               ->asDictionary()
                               ->get("hosts")
                               ->asArray();
  EXPECT_EQ(Text(hosts->at(0)), "192.168.5.30");
  EXPECT_EQ(Text(hosts->at(1)), "192.168.5.31");
  ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("nDMZ"), &value, eWhichValue_New), 0);
  EXPECT_EQ(Text(value.get()), "192.168.5.40");

  // Nothing to move: no pending change. A mapping without hosts ends the walk quietly.
  BaseStation unchanged;
  MakeRouter(unchanged);
  SetOriginal(unchanged, "DRes", Reservations({"192.168.5.20"}));
  // The first mapping does have a host outside the network, 10.0.1.30. The missing "hosts" in the
  // second ends the call with 0 before a result is stored, so that move is dropped too.
  SetOriginal(unchanged, "fire", Build("{entries=[{hosts=[10.0.1.30;]}{description=x;}]}"));
  SetOriginal(unchanged, "nDMZ", wb::MakeString(""));
  EXPECT_EQ(BSSettings_RebaseDHCPReservations(&unchanged, network.get()), 0);
  EXPECT_EQ(BSSettings_RebaseFirewallHosts(&unchanged, network.get()), 0);
  EXPECT_EQ(BSSettings_RebaseDMZHost(&unchanged, network.get()), 0);
  // One check covers all three calls, since a pending change left by any of them would make it
  // fail.
  EXPECT_FALSE(unchanged.HasChanges());

  // The DMZ host has to be set for the next check: with the empty text stored before, there is
  // nothing to move and the call returns 0.
  SetOriginal(unchanged, "nDMZ", wb::MakeString("10.0.1.40"));
  EXPECT_EQ(BSSettings_RebaseDMZHost(&unchanged, wb::MakeString("not an address").get()),
            kMXPStatus_NoMemory);
  EXPECT_EQ(BSSettings_RebaseDHCPReservations(nullptr, network.get()), kMXPStatus_BadArgument);
}

TEST(BSPortConflicts, OwnPorts) {
  struct Case {
    const char* name;
    std::vector<const char*> features;
    // In these rows bit 0x4 of "usbF" switches file sharing off where the model has "DisF". With
    // "MSto" alone the bit has no effect and the reported key is the one ending in "NoDisable".
    // Bit 0x2 of "snAF" switches SNMP off, so UDP rows about other services set it.
    int32_t usbFlags;
    int32_t snmpFlags;
    // Port 500 counts as taken only with the feature "nMBR" and at least one user; an empty
    // "users" array leaves it free.
    bool nimbraUsers;
    bool udp;
    // A range collides when it contains a port in use: "150-170" covers 161 and "5000-5010" covers
    // 5009. In the row "TCP after file sharing" port 5009 is found although file sharing is on, so
    // the check goes on past the file sharing ports.
    const char* ports;
    MXPStatus status;
    const char* key;
  } cases[] = {
      {"file sharing on",
       {"DisF"},
       0,
       0x2,
       false,
       true,
       "137",
       kMXPStatus_InUse,
       "ConflictingPortUDPFileSharing"},
      {"file sharing off", {"DisF"}, 0x4, 0x2, false, true, "137-138", 0, nullptr},
      {"disk, no switch",
       {"MSto"},
       0x4,
       0x2,
       false,
       true,
       "138",
       kMXPStatus_InUse,
       "ConflictingPortUDPFileSharingNoDisable"},
      {"no file sharing", {}, 0, 0x2, false, true, "137-138", 0, nullptr},
      {"SNMP", {}, 0, 0, false, true, "150-170", kMXPStatus_InUse, "ConflictingPortUDPSNMP"},
      {"SNMP off", {}, 0, 0x2, false, true, "161", 0, nullptr},
      {"no SNMP", {"noSN"}, 0, 0, false, true, "161", 0, nullptr},
      {"accounts with users",
       {"nMBR"},
       0,
       0x2,
       true,
       true,
       "500",
       kMXPStatus_InUse,
       "ConflictingPortUDPNimbra"},
      {"accounts without users", {"nMBR"}, 0, 0x2, false, true, "500", 0, nullptr},
      {"mDNS", {}, 0, 0x2, false, true, "5353", kMXPStatus_InUse, "ConflictingPortUDP"},
      {"free UDP", {"DisF", "nMBR"}, 0, 0, true, true, "80, 8080", 0, nullptr},
      {"TCP file sharing",
       {"DisF"},
       0,
       0,
       false,
       false,
       "445",
       kMXPStatus_InUse,
       "ConflictingPortTCPFileSharing"},
      {"TCP file sharing, no switch",
       {"MSto"},
       0,
       0,
       false,
       false,
       "548",
       kMXPStatus_InUse,
       "ConflictingPortTCPFileSharingNoDisable"},
      {"TCP after file sharing",
       {"DisF"},
       0,
       0,
       false,
       false,
       "5009",
       kMXPStatus_InUse,
       "ConflictingPortTCPMXP"},
      {"TCP file sharing off", {"DisF"}, 0x4, 0, false, false, "139", 0, nullptr},
      {"TCP 5009", {}, 0, 0, false, false, "5000-5010", kMXPStatus_InUse, "ConflictingPortTCPMXP"},
      {"bad ports", {}, 0, 0, false, false, "x", kMXPStatus_Malformed, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BaseStation model;
    for (const char* feature : c.features) model.AddFeature(Code(feature));
    // The three settings are stored in every case, also where a row lacks the feature that goes
    // with them, so the rows differ only in their features, flags and users.
    SetOriginal(model, "usbF", wb::MakeNumber(c.usbFlags));
    SetOriginal(model, "snAF", wb::MakeNumber(c.snmpFlags));
    SetOriginal(model, "nMbr", Build(c.nimbraUsers ? "{users=[{name=a;}]}" : "{users=[]}"));
    const char* key = nullptr;
    const MXPStatus status = c.udp ? BSSettings_CheckUDPPortConflict(&model, c.ports, &key)
                                   : BSSettings_CheckTCPPortConflict(&model, c.ports, &key);
    EXPECT_EQ(status, c.status);
    // EXPECT_STREQ compares the characters and takes two null pointers as equal, so the rows
    // without a key demand that `key` is still null, also after malformed ports.
    EXPECT_STREQ(key, c.key);
  }
  EXPECT_EQ(BSSettings_CheckUDPPortConflict(nullptr, "80", nullptr), kMXPStatus_MissingOrWrongType);
}

// Four mappings: web on TCP 80, a disabled one on TCP 80, a game on UDP
// 3070-3080, and a second web mapping on TCP 80.
wb::ValuePtr Mappings() {
  // The numbers fill the %b places in order: the first is "firewallEnabled", and 1, 0, 1, 1 are
  // the "entryEnabled" flags of the four mappings. An empty port text stands for a protocol
  // without ports.
  return Build(
      "{firewallEnabled=%bentries=["
      "{entryEnabled=%btcpPublicPorts=80;udpPublicPorts=;description=web;}"
      "{entryEnabled=%btcpPublicPorts=80;udpPublicPorts=;description=off;}"
      "{entryEnabled=%btcpPublicPorts=;udpPublicPorts=3070-3080;description=game;}"
      "{entryEnabled=%btcpPublicPorts=80;udpPublicPorts=;description=second web;}"
      "]}",
      1, 1, 0, 1, 1);
}

std::vector<bool> Enabled(const wb::Value* entries) {
  std::vector<bool> enabled;
  // Each entry must have a boolean "entryEnabled"; there is no check for null. The flags are
  // copied out, so the result does not follow later changes to the entries.
  for (const wb::ValuePtr& entry : entries->asArray()->items()) {
    enabled.push_back(entry->asDictionary()->get("entryEnabled")->asBoolean()->value());
  }
  return enabled;
}

TEST(BSPortConflicts, ClashingMappingsAreSwitchedOff) {
  // With 3 skipped, "80" switches off mapping 0 only; mapping 3 keeps its flag although it has the
  // same port. With -1 both 0 and 3 go off, so the walk does not stop at the first collision. In
  // the third row 443 meets nothing, but 3075 lies in 3070-3080 and switches off the game. In the
  // fourth, 79 and 3081 lie just outside 80 and 3070-3080, so nothing changes.
  struct Case {
    int skip;
    const char* tcp;
    const char* udp;
    MXPStatus status;
    std::vector<bool> enabled;
  } cases[] = {
      {3, "80", nullptr, kMXPStatus_InUse, {false, false, true, true}},
      {-1, "80", nullptr, kMXPStatus_InUse, {false, false, true, false}},
      {-1, "443", "3075", kMXPStatus_InUse, {true, false, false, true}},
      {-1, "70-79", "3081", 0, {true, false, true, true}},
      {-1, nullptr, nullptr, 0, {true, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skip) + " " + (c.tcp ? c.tcp : "-") + " " +
                 (c.udp ? c.udp : "-"));
    // Built anew for each row, because the check writes into the entries. `entries` is borrowed
    // from `mappings`, which has to outlive it.
    wb::ValuePtr mappings = Mappings();
    wb::Value* entries = mappings->asDictionary()->get("entries");
    EXPECT_EQ(BSSettings_CheckPortMapEntriesConflict(entries->asArray(), c.skip, c.tcp, c.udp),
              c.status);
    EXPECT_EQ(Enabled(entries), c.enabled);

    // Against the model's mappings, which stay as they were.
    BaseStation model;
    // A second set is built here, since the one above may already have mappings switched off.
    SetOriginal(model, "fire", Mappings());
    // Unlike the check on bare entries, which returns 0 when both texts are missing, the one on
    // the model refuses such a call.
    EXPECT_EQ(BSSettings_CheckPortConflictWithPortMappings(&model, c.skip, c.tcp, c.udp),
              c.tcp || c.udp ? c.status : kMXPStatus_BadArgument);
    wb::ValuePtr stored;
    ASSERT_EQ(model.GetPropertyForCodeLocked(MXPCode("fire"), &stored, eWhichValue_Current), 0);
    EXPECT_EQ(Enabled(stored->asDictionary()->get("entries")),
              (std::vector<bool>{true, false, true, true}));
  }
  // An enabled mapping without its external ports ends the walk.
  wb::ValuePtr broken = Build("[{entryEnabled=%b}]", 1);
  EXPECT_EQ(BSSettings_CheckPortMapEntriesConflict(broken->asArray(), -1, "80", nullptr),
            kMXPStatus_NotFound);
}

TEST(BSPortMappings, FlattenedArrayValues) {
  // The 2 that is in both "a" and "c" comes out once, at its first place. The text "b" and the
  // empty array "d" add nothing.
  wb::ValuePtr dictionary = Build("{a=[1;2;]b=x;c=[2;3;]d=[]}");
  wb::Ref<wb::Array> flattened;
  ASSERT_EQ(BSSettings_CopyFlattenedArrayValues(dictionary->asDictionary(), &flattened), 0);
  std::vector<std::string> texts;
  for (const wb::ValuePtr& item : flattened->items()) texts.push_back(Text(item.get()));
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", "3"}));
  // The value from Build lives until the end of the expression, which is long enough for the
  // borrowed dictionary pointer.
  EXPECT_EQ(BSSettings_CopyFlattenedArrayValues(Build("{b=x;}")->asDictionary(), &flattened),
            kMXPStatus_NotFound);
  EXPECT_EQ(BSSettings_CopyFlattenedArrayValues(nullptr, &flattened), kMXPStatus_BadArgument);
}

TEST(BSPortMappings, LegacyRecordsConvert) {
  // The first four bytes are the host 10.0.1.5. Each port takes two bytes with the high one first:
  // 0x1F, 0x90 is 31 * 256 + 144 = 8080.
  const uint8_t binary[kBSPortMapRecordSize] = {10,   0,  1,    5,
                                                0x00, 80, 0x1F, 0x90};  // private 80, external 8080
  wb::Ref<wb::Dictionary> record;
  ASSERT_TRUE(BSSettings_CreatePortMapRecord(binary, &record));
  auto legacy = wb::Array::create();
  legacy->append(record);
  wb::Ref<wb::Dictionary> mappings;
  ASSERT_EQ(BSSettings_CreatePortMappingsFromLegacy(legacy.get(), &mappings), 0);
  EXPECT_TRUE(mappings->get("firewallEnabled")->asBoolean()->value());
  // `entry` points into `mappings` and must not be used once `mappings` is passed as the output
  // again below.
  const wb::Dictionary* entry = mappings->get("entries")->asArray()->at(0)->asDictionary();
  EXPECT_TRUE(entry->get("entryEnabled")->asBoolean()->value());
  EXPECT_EQ(Text(entry->get("description")), "80");
  EXPECT_EQ(Text(entry->get("tcpPublicPorts")), "8080");
  EXPECT_EQ(Text(entry->get("udpPublicPorts")), "8080");
  EXPECT_EQ(Text(entry->get("tcpPrivatePorts")), "80");
  EXPECT_EQ(Text(entry->get("udpPrivatePorts")), "80");
  EXPECT_EQ(Text(entry->get("hosts")->asArray()->at(0)), "10.0.1.5");

  // `legacy` refers to `record` itself, so removing the key here changes what the next conversion
  // reads.
  record->remove("PORT_MAP_PUB_PORT");
  EXPECT_EQ(BSSettings_CreatePortMappingsFromLegacy(legacy.get(), &mappings), kMXPStatus_NotFound);
  EXPECT_EQ(BSSettings_CreatePortMappingsFromLegacy(nullptr, &mappings),
            kMXPStatus_MissingOrWrongType);
}

TEST(BSPortMappings, SharedServices) {
  auto services = BSSettings_CopySharedFirewallServices();
  // An ASSERT, because the rows below index up to 24 and dereference what they get.
  ASSERT_EQ(services->count(), 25u);
  struct Row {
    size_t index;
    const char* name;
    const char* tcp;
    const char* udp;
    const char* serviceType;
  } rows[] = {
      {0, "Personal File Sharing", "548", "", "_vfpovertcp._tcp"},
      {1, "Windows Sharing", "139, 445", "137-138", ""},
      {6, "Screen Sharing - VNC", "88, 5900", "88, 5900", "_rfb._tcp"},
      {18, "DeskelOS Server VPN - ISAKMP/IKE", "", "500", ""},
      {24, "Remote Directory Access", "625", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const wb::Dictionary* service = services->at(row.index)->asDictionary();
    EXPECT_EQ(Text(service->get("type")), row.name);
    EXPECT_EQ(Text(service->get("tcpPrivatePorts")), row.tcp);
    // Private and public ports are compared with the same column: a predefined service maps its
    // ports onto themselves.
    EXPECT_EQ(Text(service->get("tcpPublicPorts")), row.tcp);
    EXPECT_EQ(Text(service->get("udpPrivatePorts")), row.udp);
    EXPECT_EQ(Text(service->get("udpPublicPorts")), row.udp);
    EXPECT_EQ(Text(service->get("serviceType")), row.serviceType);
    EXPECT_FALSE(service->get("entryEnabled")->asBoolean()->value());
    EXPECT_FALSE(service->get("advertiseService")->asBoolean()->value());
  }
  // Every row's ports are valid range lists (or empty).
  for (const wb::ValuePtr& service : services->items()) {
    for (const char* key : {"tcpPublicPorts", "udpPublicPorts"}) {
      const std::string ports = Text(service->asDictionary()->get(key));
      // An empty text means that the service does not use the protocol, so it is not given to the
      // parser.
      if (!ports.empty()) {
        EXPECT_EQ(RangeList_CreateArrayFromString(ports.c_str(), nullptr), 0) << ports;
      }
    }
  }
}

}  // namespace
