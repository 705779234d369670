/*
 * Tests the compound setting updates against simulated base stations: a test puts properties into
 * the device model, runs one operation through the context and reads the properties back. The
 * address composition is tested as a plain function, without a device. The other tests share a
 * fixture with a dual-band device, and the scan tests extend it with a simulated Wi-Fi environment
 * and a set of scan records. Tests that need another device point the context at a local target
 * and set it back before they end. Out values are often preset to a telling value, so that a
 * missing write, or one that should not happen, shows up.
 */
#include "settings/settings_compound_updates.h"

#include "core/values/cf_build_format.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bs_radios.h"
#include "settings/settings_test_support.h"
#include "testing/fixtures/simulated_wifi_environment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// A null text gives a null reference, so a table row can stand for a missing argument. In calls of
// the form Text(...).get() the temporary keeps the string alive until the call is over.
wb::Ref<wb::String> Text(const char* text) { return text ? wb::MakeString(text) : nullptr; }

// Builds the same index-free path that the code under test writes to, so the tests read and set
// exactly that property.
std::string RadioPath(const char* code) {
  char path[32] = {};
  return BSBuildRadioKeyPath(path, sizeof(path), -1, BSGetPropertyCodeFromString(code));
}

TEST(ComposeDHCPAddress, Cases) {
  struct {
    const char* address;
    const char* prefix;
    MXPStatus status;
    const char* composed;
    bool hadHostOctet;
  } cases[] = {
      {"10.0.1.20", "192.168", kMXPStatus_NoError, "192.168.1.20", true},
      {"10.0.1.1", "192.168", kMXPStatus_NoError, "192.168.1.2", false},
      {"10.0.1.2", "192.168", kMXPStatus_NoError, "192.168.1.2", true},
      {"", "192.168", kMXPStatus_NoError, "192.168.1.2", false},
      {nullptr, "192.168", kMXPStatus_NoError, "192.168.1.2", false},
      {"10.0.7", nullptr, kMXPStatus_NoError, "10.0.7.2", false},
      {"10.0..9", nullptr, kMXPStatus_NoError, "10.0.1.9", true},
      {"172.16.4.", nullptr, kMXPStatus_NoError, "172.16.4.2", false},
      {"10.0.1.255", nullptr, kMXPStatus_NoError, "10.0.1.255", true},
      {nullptr, nullptr, kMXPStatus_BadArgument, nullptr, false},
      {"10", nullptr, kMXPStatus_BadArgument, nullptr, false},
      {"", nullptr, kMXPStatus_BadArgument, nullptr, false},
      // Octets are decimal numbers from 0 to 255.
      {"10.0.1.256", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.300.2", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.1.-1", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.1.0x10", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.a.2", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.1. 5", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.1.0005", "192.168", kMXPStatus_OutOfRange, nullptr, false},
      {"999.0.1.2", nullptr, kMXPStatus_OutOfRange, nullptr, false},
      {"10.0.1.2.3", nullptr, kMXPStatus_OutOfRange, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address ? c.address : "(none)") + " in " + (c.prefix ? c.prefix : "(none)"));
    // Starts as the opposite of the expected flag, so a call that never writes it fails the check
    // below.
    bool had = !c.hadHostOctet;
    wb::Ref<wb::String> composed;
    EXPECT_EQ(Settings_ComposeDHCPAddress(Text(c.address).get(), Text(c.prefix).get(), &had, &composed), c.status);
    if (c.status != kMXPStatus_NoError) {
      // A failed composition must leave the out address empty.
      EXPECT_FALSE(composed);
      continue;
    }
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->str(), c.composed);
    EXPECT_EQ(had, c.hadHostOctet);
  }
}

// A read dual-band base station with reservations, the DMZ host and both
// firewalls, as the target of a base-station context.
class CompoundUpdatesTest : public wb::settings_testing::ReadDualBandContextTest {
 protected:
  void SetUp() override {
    ReadDualBandContextTest::SetUp();
    // These features are added on top of the dual-band record so that the reservations, the DMZ
    // host and both firewalls exist on the device. A later test leaves one of them out on purpose.
    for (const char* feature : {"DRes", "NDeH", "FrWl", "ip6F"}) BSAddFeature(ref(), BSGetPropertyCodeFromString(feature));
  }
  BSRef ref() const { return m_target.ref(); }

  // Parses a property-list style text and sets it at the path. The assertion ends only this
  // helper, so a bad format fails the test but does not stop its body.
  void setFormat(const char* path, const char* format) {
    wb::ValuePtr value;
    ASSERT_EQ(CFCreateWithFormat(&value, format), kMXPStatus_NoError) << format;
    set(path, value);
  }
  std::string text(const char* path) {
    wb::ValuePtr value;
    if (BSCopyPropertyCF(ref(), path, &value) != kMXPStatus_NoError || !value || !value->asString()) return "<none>";
    return value->asString()->str();
  }
  // The configuration the applicability rules read, stored as the device's:
  // router mode with NAT and DHCP, IPv6 mode 3 with or without its firewall.
  void storeConfiguration(bool nat, bool ipv6Firewall) { StoreConfiguration(ref(), nat, ipv6Firewall); }
  // Static and given its target, so that it also serves devices other than the fixture's. The
  // merge tests vary only NAT and the IPv6 firewall, which decide whether "fire" and "6fwl" apply.
  static void StoreConfiguration(BSRef target, bool nat, bool ipv6Firewall) {
    const std::vector<std::pair<const char*, wb::ValuePtr>> settings = {
        {"bsIC", wb::MakeNumber(6)},       {"bsNM", wb::MakeNumber(0)},       {"bs8M", wb::MakeNumber(6)},
        {"bsSM", wb::MakeNumber(7)},       {"raNA", wb::MakeBoolean(nat)},    {"naFl", wb::MakeNumber(0)},
        {"raDS", wb::MakeBoolean(true)},   {"bsFS", wb::MakeBoolean(false)},  {"auRR", wb::MakeBoolean(false)},
        {"peSC", wb::MakeBoolean(false)},  {"6cfg", wb::MakeNumber(3)},       {"6aut", wb::MakeBoolean(false)},
        {"6sfw", wb::MakeBoolean(ipv6Firewall)}, {"wbEn", wb::MakeBoolean(false)}, {"bsAT", wb::MakeNumber(1)},
    };
    BaseStation::RawAccess raw(*target->model);
    for (const auto& [code, value] : settings) {
      // Radio properties are stored under the path of radio 0 and the others under their bare
      // code, since both kinds share one table.
      const std::string path = BSIsRadioPropertyCode(BSGetPropertyCodeFromString(code))
                                   ? BaseStation::RadioPathForIndex(0) + code
                                   : std::string(code);
      // Written as the device's original value, not as an edit.
      ASSERT_EQ(BSSetPropertyCFOrig(target, path.c_str(), value.get()), kMXPStatus_NoError) << path;
    }
  }

};

TEST_F(CompoundUpdatesTest, OperationsNeedATarget) {
  // A context that was never given a configuration has no target, which the operations must notice
  // before they read or write.
  ContextPtr bare = MakeContext(kSettingsDeviceKind_BaseStation);
  // Preset to true and checked at the end: none of the rejected calls may write an answer.
  bool matches = true;
  wb::Ref<wb::Array> merged;
  EXPECT_EQ(SettingsContext_MergeFirewallEntries(bare.get(), wb::Array::create().get(), true, &merged),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_DHCPRangeMatchesPrefix(bare.get(), MXPCode("dhBg"), Text("10.0").get(), 1, &matches),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_MoveDHCPRangeToNetwork(bare.get(), MXPCode("dhBg"), Text("10.0.1.1").get()),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_RebaseNetworkHosts(bare.get(), Text("10.0.1.2").get()), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_ConformSecurityModes(bare.get()), kMXPStatus_BadArgument);
  EXPECT_FALSE(SettingsContext_AdoptScannedNetworkSecurity(bare.get(), Text("HomeNet").get()));
  // Another code than a range start, or no address.
  EXPECT_EQ(SettingsContext_DHCPRangeMatchesPrefix(context(), MXPCode("dhEn"), Text("10.0").get(), 1, &matches),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("laIP"), Text("10.0.1.1").get()),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("dhBg"), nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_RebaseNetworkHosts(context(), nullptr), kMXPStatus_BadArgument);
  EXPECT_TRUE(matches);
}

TEST_F(CompoundUpdatesTest, RangeMatchesPrefixByWholeAddressParts) {
  struct {
    const char* begin;
    const char* prefix;
    int thirdOctet;
    MXPStatus status;
    bool matches;
  } cases[] = {
      {"172.16.0.2", "172.16", 0, kMXPStatus_NoError, true},
      {"172.16.0.2", "172.16", 1, kMXPStatus_NoError, false},
      {"172.160.0.2", "172.16", 0, kMXPStatus_NoError, false},
      {"10.0.1.2", "172.16", 1, kMXPStatus_NoError, false},
      {"", "10.0", 1, kMXPStatus_NoError, false},
      {"10.0.1", "10.0", 1, kMXPStatus_WrongSize, true},
      {"10.0.1.2.3", "10.0", 1, kMXPStatus_WrongSize, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + " in " + c.prefix);
    set("dhBg", wb::MakeString(c.begin));
    bool matches = !c.matches;
    // For the failing rows the preset is true and true is expected, which shows that an error
    // leaves the answer alone.
    if (c.status != kMXPStatus_NoError) matches = true;
    EXPECT_EQ(SettingsContext_DHCPRangeMatchesPrefix(context(), MXPCode("dhBg"), Text(c.prefix).get(), c.thirdOctet,
                                                     &matches),
              c.status);
    EXPECT_EQ(matches, c.matches);
  }
}

TEST_F(CompoundUpdatesTest, GuestRangeWithoutGuestNetworkLeavesTheAnswer) {
  set("gnBg", wb::MakeString("172.16.0.2"));
  bool matches = false;
  // The fixture's device does have a guest network, so here the address is really compared and the
  // false preset turns true.
  ASSERT_EQ(SettingsContext_DHCPRangeMatchesPrefix(context(), MXPCode("gnBg"), Text("172.16").get(), 0, &matches),
            kMXPStatus_NoError);
  EXPECT_TRUE(matches);

  Target plain;  // a device whose capabilities do not include a guest network
  plain.setRecord(BaseStationRecord(120).get());
  plain.load("basestation_legacy");
  // Guards the premise: with a guest network on this device, the loop below would test the
  // comparison instead of the early return.
  ASSERT_FALSE(BSHasFeature(plain.ref(), MXPCode("GstN")));
  SettingsContext_SetConfiguration(context(), plain.configuration());
  // Both presets are tried, because a single one could not tell an untouched answer from a written
  // one that happens to be equal.
  for (bool answer : {false, true}) {
    matches = answer;
    EXPECT_EQ(SettingsContext_DHCPRangeMatchesPrefix(context(), MXPCode("gnBg"), Text("172.16").get(), 0, &matches),
              kMXPStatus_NoError);
    EXPECT_EQ(matches, answer);
  }
  // `plain` is local to this test, so the context goes back to the fixture's target before it is
  // destroyed.
  SettingsContext_SetConfiguration(context(), m_target.configuration());
}

TEST_F(CompoundUpdatesTest, MovingARangeKeepsItsHostOctets) {
  struct {
    const char* begin;
    const char* end;
    const char* address;
    const char* movedBegin;
    const char* movedEnd;
  } cases[] = {
      {"10.0.1.2", "10.0.1.200", "192.168.5.7", "192.168.5.2", "192.168.5.200"},
      {"10.0.1.210", "10.0.1.205", "10.0.1.1", "10.0.1.210", "10.0.1.211"},
      {"10.0.1.210", "10.0.1.205", "172.16.3.1", "172.16.3.210", "172.16.3.211"},
      {"10.0.1.255", "10.0.1.20", "10.0.1.1", "10.0.1.255", "10.0.1.0"},
      {"10.0.1.20", "10.0.1.20", "10.0.1.1", "10.0.1.20", "10.0.1.200"},
      {"10.0.1.2", "10.0.1.100", "10.0.1.50", "10.0.1.2", "10.0.1.100"},
      {"10.0.1.2", "10.0.2.100", "10.0.1.50", "10.0.1.2", "10.0.1.100"},
      {"10.0.1.5", "10.0.1.1", "10.0.1.9", "10.0.1.5", "10.0.1.200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.begin) + "-" + c.end + " to " + c.address);
    set("dhBg", wb::MakeString(c.begin));
    set("dhEn", wb::MakeString(c.end));
    // The begin and end are set anew for each row, so no row builds on the result of the one
    // before.
    EXPECT_EQ(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("dhBg"), Text(c.address).get()),
              kMXPStatus_NoError);
    EXPECT_EQ(text("dhBg"), c.movedBegin);
    EXPECT_EQ(text("dhEn"), c.movedEnd);
  }
}

// Moves the guest range first and the main range second on the same device, so that whatever leaks
// from one into the other is visible.
TEST_F(CompoundUpdatesTest, MainRangeTakesItsHostsAlongAndTheGuestRangeDoesNot) {
  setFormat("DRes", "{dhcpReservations=[{ipv4Address=10.0.1.30;}{ipv4Address=10.0.1.31;}]}");
  set("nDMZ", wb::MakeString("10.0.1.40"));
  set("dhBg", wb::MakeString("10.0.1.2"));
  set("dhEn", wb::MakeString("10.0.1.200"));
  set("gnBg", wb::MakeString("172.16.42.2"));
  set("gnEn", wb::MakeString("172.16.42.50"));

  ASSERT_EQ(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("gnBg"), Text("172.16.7.1").get()),
            kMXPStatus_NoError);
  EXPECT_EQ(text("gnBg"), "172.16.7.2");
  EXPECT_EQ(text("gnEn"), "172.16.7.50");
  EXPECT_EQ(text("nDMZ"), "10.0.1.40");

  ASSERT_EQ(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("dhBg"), Text("192.168.5.7").get()),
            kMXPStatus_NoError);
  EXPECT_EQ(text("dhBg"), "192.168.5.2");
  EXPECT_EQ(text("nDMZ"), "192.168.5.40");
  EXPECT_EQ(text("DRes.dhcpReservations.[0].ipv4Address"), "192.168.5.30");
  EXPECT_EQ(text("DRes.dhcpReservations.[1].ipv4Address"), "192.168.5.31");
  // Guest hosts are not the main network's.
  EXPECT_EQ(text("gnBg"), "172.16.7.2");

  // An address of three parts is refused. The new address is parsed before the first write, so the
  // start keeps the value of the earlier move.
  EXPECT_NE(SettingsContext_MoveDHCPRangeToNetwork(context(), MXPCode("dhBg"), Text("192.168.5").get()),
            kMXPStatus_NoError);
  EXPECT_EQ(text("dhBg"), "192.168.5.2");
}

// Checks the order by its traces: after a failure in the middle step, the reservations have moved
// and the DMZ host has not.
TEST_F(CompoundUpdatesTest, HostsAreRebasedInOrderUntilOneFails) {
  setFormat("DRes", "{dhcpReservations=[{ipv4Address=10.0.1.30;}]}");
  set("nDMZ", wb::MakeString("10.0.1.40"));
  // A port-mapping entry whose hosts are no list stops the walk before the DMZ host.
  setFormat("fire", "{entries=[{hosts=[10.0.1.50;]}{hosts=10.0.1.51;}]}");
  EXPECT_NE(SettingsContext_RebaseNetworkHosts(context(), Text("192.168.9.2").get()), kMXPStatus_NoError);
  EXPECT_EQ(text("DRes.dhcpReservations.[0].ipv4Address"), "192.168.9.30");
  EXPECT_EQ(text("nDMZ"), "10.0.1.40");

  // With a proper host list the same call goes through all three steps. The reservation is already
  // in the new network by now, and the DMZ host finally follows.
  setFormat("fire", "{entries=[{hosts=[10.0.1.50;]}]}");
  ASSERT_EQ(SettingsContext_RebaseNetworkHosts(context(), Text("192.168.9.2").get()), kMXPStatus_NoError);
  EXPECT_EQ(text("fire.entries.[0].hosts.[0]"), "192.168.9.50");
  EXPECT_EQ(text("nDMZ"), "192.168.9.40");
}

// Firewall entries are told apart by their family flag.
wb::Ref<wb::Dictionary> Entry(const char* name, bool ipv6) {
  wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
  entry->set("description", wb::MakeString(name));
  entry->set("firewallEntryIsIPv6", wb::MakeBoolean(ipv6));
  return entry;
}

wb::Ref<wb::Array> Entries(std::initializer_list<std::pair<const char*, bool>> entries) {
  wb::Ref<wb::Array> list = wb::Array::create();
  for (const auto& [name, ipv6] : entries) list->append(Entry(name, ipv6));
  return list;
}

// Reduces a list to its descriptions so that content and order are compared together. Entries must
// be dictionaries; a null list gives no names.
std::vector<std::string> Names(const wb::Array* entries) {
  std::vector<std::string> names;
  for (const wb::ValuePtr& entry : entries ? entries->items() : std::span<const wb::ValuePtr>()) {
    const wb::Value* name = entry->asDictionary()->get("description");
    names.push_back(name && name->asString() ? name->asString()->str() : "?");
  }
  return names;
}

// Runs through the three firewall combinations on one device by storing a new configuration each
// time. The device entries are set without a family flag, and the merge takes it from what reading
// "bsFE" returns.
TEST_F(CompoundUpdatesTest, FirewallEntriesOfTheInactiveFamilySurviveAnEdit) {
  using Names_ = std::vector<std::string>;
  setFormat("fire", "{entries=[{description=device v4;}]}");
  setFormat("6fwl", "{entries=[{description=device v6 a;}{description=device v6 b;}]}");
  // The families alternate, so the display checks also prove that filtering keeps the given order.
  const wb::Ref<wb::Array> shown = Entries({{"v4 a", false}, {"v6 a", true}, {"v4 b", false}});
  wb::Ref<wb::Array> merged;

  // Only the IPv4 firewall applies.
  storeConfiguration(/*nat=*/true, /*ipv6Firewall=*/false);
  // The expectations below hold only if exactly one firewall applies, so this is confirmed first.
  ASSERT_TRUE(BSSettingAppliesByCode(ref(), MXPCode("fire")));
  ASSERT_FALSE(BSSettingAppliesByCode(ref(), MXPCode("6fwl")));
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), shown.get(), true, &merged), kMXPStatus_NoError);
  EXPECT_EQ(Names(merged.get()), (Names_{"v4 a", "v4 b"}));
  const wb::Ref<wb::Array> edited = Entries({{"edited v4", false}});
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), edited.get(), false, &merged), kMXPStatus_NoError);
  // The edited entry comes first and the device's IPv6 entries follow in their own order. "device
  // v4" must not return, because the edit replaces that family.
  EXPECT_EQ(Names(merged.get()), (Names_{"edited v4", "device v6 a", "device v6 b"}));
  EXPECT_NE(merged->at(0), edited->at(0));  // a copy
  EXPECT_TRUE(merged->at(0)->isMutable());

  // Only the IPv6 firewall applies.
  storeConfiguration(/*nat=*/false, /*ipv6Firewall=*/true);
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), shown.get(), true, &merged), kMXPStatus_NoError);
  EXPECT_EQ(Names(merged.get()), (Names_{"v6 a"}));
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), Entries({{"edited v6", true}}).get(), false, &merged),
            kMXPStatus_NoError);
  // The mirror case: now the IPv4 entry is the one carried over and the IPv6 entries give way to
  // the edit.
  EXPECT_EQ(Names(merged.get()), (Names_{"edited v6", "device v4"}));

  // Both apply: the entries as given.
  storeConfiguration(/*nat=*/true, /*ipv6Firewall=*/true);
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), shown.get(), true, &merged), kMXPStatus_NoError);
  // Compares pointers, not content: the very same array is handed back, for display and for
  // writing.
  EXPECT_EQ(merged.get(), shown.get());
  ASSERT_EQ(SettingsContext_MergeFirewallEntries(context(), shown.get(), false, &merged), kMXPStatus_NoError);
  EXPECT_EQ(merged.get(), shown.get());
}

// The inactive IPv4 family has no entries to preserve on this device, so the merge must return the
// edit alone and not fail.
TEST_F(CompoundUpdatesTest, DeviceWithOnlyAnIPv6FirewallAddsNothingToAnEdit) {
  Target ipv6Only;
  ipv6Only.setRecord(BaseStationRecord(120).get());
  ipv6Only.load("basestation_dualband");
  BSAddFeature(ipv6Only.ref(), MXPCode("ip6F"));
  // Without this feature the IPv4 firewall does not apply although NAT is on. On the fixture's
  // device the same configuration makes both apply, and the merge would return early.
  ASSERT_FALSE(BSHasFeature(ipv6Only.ref(), MXPCode("FrWl")));
  StoreConfiguration(ipv6Only.ref(), /*nat=*/true, /*ipv6Firewall=*/true);
  SettingsContext_SetConfiguration(context(), ipv6Only.configuration());
  wb::Ref<wb::Array> merged;
  EXPECT_EQ(SettingsContext_MergeFirewallEntries(context(), Entries({{"edited v6", true}}).get(), false, &merged),
            kMXPStatus_NoError);
  EXPECT_EQ(Names(merged.get()), std::vector<std::string>{"edited v6"});
  SettingsContext_SetConfiguration(context(), m_target.configuration());
}

// Only one firewall applies here, since otherwise the entries would be returned before their flags
// are read.
TEST_F(CompoundUpdatesTest, FirewallEntriesThatCannotBeSorted) {
  storeConfiguration(/*nat=*/true, /*ipv6Firewall=*/false);
  wb::Ref<wb::Array> merged;
  EXPECT_EQ(SettingsContext_MergeFirewallEntries(context(), wb::MakeString("entries").get(), true, &merged),
            kMXPStatus_WrongKind);
  EXPECT_EQ(SettingsContext_MergeFirewallEntries(context(), nullptr, true, &merged), kMXPStatus_WrongKind);
  wb::Ref<wb::Array> unflagged = Entries({{"v4", false}});
  // An empty dictionary has no family flag. It follows a valid entry, so the loop has already
  // begun filling its result when it fails.
  unflagged->append(wb::Dictionary::create());
  EXPECT_EQ(SettingsContext_MergeFirewallEntries(context(), unflagged.get(), true, &merged), kMXPStatus_NotFound);
  // The partly filled list is dropped and the caller's reference stays empty after all three
  // calls.
  EXPECT_FALSE(merged);
}

// Sets a guest mode that the radio mode does not allow and expects it to be replaced. Both values
// are set on the index-free path that the operation uses.
TEST_F(CompoundUpdatesTest, SecurityModesFollowTheRadioMode) {
  // 802.11n-only radios offer no WPA/WPA2 guest network.
  set(RadioPath("bs8M").c_str(), wb::MakeNumber(0x80007));
  set(RadioPath("bsGS").c_str(), wb::MakeNumber(5));
  ASSERT_EQ(SettingsContext_ConformSecurityModes(context()), kMXPStatus_NoError);
  int32_t guestMode = 0;
  ASSERT_EQ(BSGetPropertyInt(ref(), RadioPath("bsGS").c_str(), &guestMode), kMXPStatus_NoError);
  // Either of the two values is accepted; the test requires only that 5 is gone in favour of one
  // of them.
  EXPECT_TRUE(guestMode == 1 || guestMode == 7) << guestMode;
}

// Scan records as the device's own radio scan reports them.
wb::Ref<wb::Dictionary> ScanRecord(const char* name, bool secured) {
  wb::ValuePtr record;
  EXPECT_EQ(CFCreateWithFormat(&record, secured ? "{SSID_STR=%sCHANNEL=%iCAPABILITIES=%i"
                                                  "RSN_IE={IE_KEY_RSN_MCIPHER=%iIE_KEY_RSN_AUTHSELS=[%i]}}"
                                                : "{SSID_STR=%sCHANNEL=%iCAPABILITIES=%i}",
                               name, 6, secured ? 1041 : 1, 4, 2),
            kMXPStatus_NoError);
  return wb::Ref<wb::Dictionary>::retain(record->asDictionary());
}

// Adds the scan and the simulated host Wi-Fi that the scanned-network tests need. "HomeNet" and
// "Office" are built alike and differ only in whether the host has a password for them.
class AdoptScannedNetworkTest : public CompoundUpdatesTest {
 protected:
  void SetUp() override {
    CompoundUpdatesTest::SetUp();
    // A fatal failure here skips the test body, but TearDown still runs and uninstalls the
    // environment.
    ASSERT_EQ(m_wifi.install(), kMXPStatus_NoError);
    BSAddFeature(ref(), MXPCode("AES-"));  // security modes that differ by cipher stay apart
    wb::Ref<wb::Array> records = wb::Array::create();
    records->append(ScanRecord("CafeOpen", false));
    records->append(ScanRecord("HomeNet", true));
    records->append(ScanRecord("Office", true));
    wb::Ref<wb::Dictionary> byInterface = wb::Dictionary::create();
    byInterface->set("wlan0", records);
    wb::Ref<wb::Dictionary> scan = wb::Dictionary::create();
    // The scan is nested as results, then interface, then the list of records, and is stored whole
    // in "raSR".
    scan->set("scan_results", byInterface);
    set("raSR", scan);
    set(RadioPath("bsNM").c_str(), wb::MakeNumber(0));
    set(RadioPath("bsSM").c_str(), wb::MakeNumber(2));
  }
  void TearDown() override { m_wifi.uninstall(); }
  // Starts at -1, which no test expects, so a failed read cannot pass for a valid mode.
  int32_t securityMode() {
    int32_t mode = -1;
    EXPECT_EQ(BSGetPropertyInt(ref(), RadioPath("bsSM").c_str(), &mode), kMXPStatus_NoError);
    return mode;
  }

  SimulatedWiFiEnvironment m_wifi;
};

// The mode starts at 2 from SetUp, so 7 can only come from the scan record. The password is not
// set in this test; it comes from the simulated environment.
TEST_F(AdoptScannedNetworkTest, SecurityModeAndStoredPassword) {
  ASSERT_TRUE(SettingsContext_AdoptScannedNetworkSecurity(context(), Text("HomeNet").get()));
  EXPECT_EQ(securityMode(), 7);
  EXPECT_EQ(text(RadioPath("bsSK").c_str()), "home-pass-1");
}

TEST_F(AdoptScannedNetworkTest, OpenNetworkGivesNoPassword) {
  const std::string name = "CafeOpen";
  // Puts a password for the open network into the host's store. Without it the test would pass
  // even if the code did look for one.
  ASSERT_EQ(m_wifi.radio->setPassword(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()), 1,
                                      "left-over"),
            0);
  ASSERT_TRUE(SettingsContext_AdoptScannedNetworkSecurity(context(), Text("CafeOpen").get()));
  EXPECT_EQ(securityMode(), 1);
  // Only rules out the planted password, because the test does not set a known key beforehand.
  EXPECT_NE(text(RadioPath("bsSK").c_str()), "left-over");
}

TEST_F(AdoptScannedNetworkTest, SecuredNetworkWithoutStoredPasswordKeepsTheKey) {
  set(RadioPath("bsSM").c_str(), wb::MakeNumber(7));
  set(RadioPath("bsSK").c_str(), wb::MakeString("unchanged"));
  // The result is still true although no password was found, since the security mode itself was
  // set.
  ASSERT_TRUE(SettingsContext_AdoptScannedNetworkSecurity(context(), Text("Office").get()));
  EXPECT_EQ(securityMode(), 7);
  EXPECT_EQ(text(RadioPath("bsSK").c_str()), "unchanged");
}

// Covers two ways to find no record: a name that is not in the scan, and a scan without results.
// Mode 2 from SetUp must survive both.
TEST_F(AdoptScannedNetworkTest, UnknownNetworkOrNoScanChangesNothing) {
  EXPECT_FALSE(SettingsContext_AdoptScannedNetworkSecurity(context(), Text("Elsewhere").get()));
  EXPECT_EQ(securityMode(), 2);
  set("raSR", wb::Dictionary::create());
  // Uses a name that the first scan did contain, so the failure comes from the emptied scan and
  // not from the name.
  EXPECT_FALSE(SettingsContext_AdoptScannedNetworkSecurity(context(), Text("HomeNet").get()));
  EXPECT_EQ(securityMode(), 2);
}

}  // namespace
