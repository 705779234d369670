/*
 * Checks what the settings screens are offered: fixed and device-model choices, scanned networks
 * and rows for connected clients. The fixtures build on one dual-band context whose value delegate
 * answers from a member the test fills. A test first writes device properties, scan records or
 * clients, then calls the settings function and compares its status and the whole list. The small
 * readers turn lists and rows into plain vectors and strings, with visible markers for absent or
 * unexpected values. Several tests reuse one output reference across calls, so the order of those
 * calls matters.
 */
#include "settings/settings_possible_values.h"

#include "core/values/cf_build_format.h"
#include "core/wifi/wifi_test_support.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A value delegate that answers "connectedClients" with a status and a value.
struct ClientsDelegate {
  // Until a test supplies clients, the delegate answers as one that has none; the failure test
  // starts from this state.
  MXPStatus status = kMXPStatus_NotFound;
  wb::ValuePtr clients;

  // The refcon is the ClientsDelegate itself, so a change a test makes to its fields shows in the
  // next call. Value and status are handed over independently, which lets a test pair a failure
  // with a value or a success with the wrong kind.
  static MXPStatus Callback(void* refcon, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
    auto* self = static_cast<ClientsDelegate*>(refcon);
    const wb::Value* key = params->get(kSettingsCallbackParamKey_SettingKey);
    if (!key || key->asString()->view() != "connectedClients") return kMXPStatus_NotFound;
    *outValue = self->clients;
    return self->status;
  }
};

// A null list reads as an empty vector, and an item that is not text becomes a marker, so a wrong
// kind shows up as a mismatch instead of a crash.
std::vector<std::string> Texts(const wb::Array* list) {
  std::vector<std::string> texts;
  for (const auto& item : list ? list->items() : std::span<const wb::ValuePtr>()) {
    texts.push_back(item->asString() ? item->asString()->str() : "<not text>");
  }
  return texts;
}

// A null list reads as {}, so a case that expects a failure can simply expect no numbers. An item
// without an exact integer value fails the test and is still entered as -1, which keeps the later
// positions aligned.
std::vector<int64_t> Numbers(const wb::Array* list) {
  std::vector<int64_t> numbers;
  for (const auto& item : list ? list->items() : std::span<const wb::ValuePtr>()) {
    int64_t number = -1;
    EXPECT_TRUE(item->asNumber() && item->asNumber()->exactInt64(&number));
    numbers.push_back(number);
  }
  return numbers;
}

std::string Field(const wb::Value* row, const char* key) {
  const wb::Value* value = row && row->asDictionary() ? row->asDictionary()->get(key) : nullptr;
  if (!value) return "<none>";
  if (value->asString()) return value->asString()->str();
  int64_t number = 0;
  if (value->asNumber() && value->asNumber()->exactInt64(&number)) return std::to_string(number);
  return "<" + std::string(wb::ValueKindName(value->kind())) + ">";
}

// The dual-band context with a delegate for the connected clients.
class PossibleValuesTest : public wb::settings_testing::ReadDualBandContextTest {
 protected:
  // The base set-up goes first because it provides the context the delegate is attached to. The
  // context gets the address of the member, not a snapshot, so tests may fill it afterwards.
  void SetUp() override {
    ReadDualBandContextTest::SetUp();
    SettingsContext_SetValueDelegate(context(), ClientsDelegate::Callback, &m_delegate);
  }
  MXPStatus values(const char* key, const char* metadataKey, bool includeHidden, wb::Ref<wb::Array>* out) {
    return SettingsContext_CopyPossibleValues(context(), key, metadataKey, includeHidden, out);
  }

  ClientsDelegate m_delegate;
};

// The same field name can be valid for one setting and unknown for another: "allowAll" has choices
// under "bsFE" and none under "DRes". The pair decides, so the table holds both kinds.
TEST_F(PossibleValuesTest, FieldsOfListEntriesHaveFixedLists) {
  struct Case {
    const char* key;
    const char* field;
    MXPStatus status;
    // Order counts, as the vectors are compared item by item: {1, 0} and {2, 1} are not sorted. In
    // the "timedesc.day" list the single bits 1 to 64 are followed by sums: 31 is 1+2+4+8+16, 96
    // is 32+64 and 127 is all seven.
    std::vector<int64_t> expected;
  } cases[] = {
      {"6fwl", "allowAll", 0, {0, 1}},
      {"bsFE", "allowAll", 0, {0, 1}},
      {"fire", "firewallEntryIsIPv6", 0, {1, 0}},
      {"bsFE", "firewallEntryIsIPv6", 0, {1, 0}},
      {"DRes", "type", 0, {2, 1}},
      {"usrd", "fileSharingAccess", 0, {0, 1, 2}},
      {"wirelessAccessTimes", "timedesc.day", 0, {0, 1, 2, 4, 8, 16, 32, 64, 31, 96, 127}},
      {"DRes", "allowAll", kMXPStatus_NotFound, {}},
      {"usrd", "type", kMXPStatus_NotFound, {}},
      {"tACL", "timedesc.day", kMXPStatus_NotFound, {}},
      {"syNm", "anything", kMXPStatus_NotFound, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.field);
    // A fresh reference for each case, so that a list from the case before cannot pass for the
    // answer of a failing call.
    wb::Ref<wb::Array> list;
    EXPECT_EQ(values(c.key, c.field, false, &list), c.status);
    EXPECT_EQ(Numbers(list.get()), c.expected);
  }

  // The service menu of a mapping is the type of every predefined service, in order.
  wb::Ref<wb::Array> services = BSSettings_CopySharedFirewallServices();
  // Must hold before the loop, which reads the first entry and the one at count() - 1; with an
  // empty list neither exists.
  ASSERT_TRUE(services && !services->empty());
  // Both fields offer the same list: "description" is answered with the services' types too, not
  // with their description texts. The count and the two ends are compared.
  for (const char* field : {"type", "description"}) {
    wb::Ref<wb::Array> list;
    ASSERT_EQ(values("fire", field, false, &list), kMXPStatus_NoError);
    ASSERT_EQ(list->count(), services->count());
    EXPECT_TRUE(list->at(0)->equals(*services->at(0)->asDictionary()->get("type")));
    EXPECT_TRUE(list->at(list->count() - 1)->equals(*services->at(services->count() - 1)->asDictionary()->get("type")));
  }
}

TEST_F(PossibleValuesTest, DeviceModelListsWithoutTheDividerAndFixedChoices) {
  wb::Ref<wb::Array> list;
  // The divider 8888 of the device model's menus is left out.
  ASSERT_EQ(values("bsWM", nullptr, false, &list), kMXPStatus_NoError);
  EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{0, 1, 2, 3}));
  // Hidden values only when asked for.
  ASSERT_EQ(values("waCV", nullptr, false, &list), kMXPStatus_NoError);
  EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{768, 1024}));
  ASSERT_EQ(values("waCV", nullptr, true, &list), kMXPStatus_NoError);
  // The hidden value 2304 comes in addition; the two ordinary ones keep their places.
  EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{768, 1024, 2304}));
  for (const char* selector : {"DHCPRange.selector", "DHCPGuestRange.selector"}) {
    ASSERT_EQ(values(selector, nullptr, false, &list), kMXPStatus_NoError);
    EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{0, 1, 2}));
  }
  // Time zones are names, handed on as the device model lists them.
  for (bool hidden : {false, true}) {
    // The expected zones come from the device model with the same hidden flag, so the comparison
    // holds for whatever names it lists.
    wb::Ref<wb::Array> zones;
    ASSERT_EQ(BSCopyAllowedValues(target(), "bsTZ", &zones, hidden), kMXPStatus_NoError);
    ASSERT_EQ(values("bsTZ", nullptr, hidden, &list), kMXPStatus_NoError);
    EXPECT_TRUE(list->equals(*zones));
    // Without this, two empty lists would also count as equal.
    EXPECT_FALSE(Texts(list.get()).empty());
  }
  EXPECT_EQ(values("syNm", nullptr, false, &list), kMXPStatus_NotFound);  // no allowed values
  EXPECT_EQ(values("showPasswords", nullptr, false, &list), kMXPStatus_NotFound);
  // The reference still held the time zones before the two failing calls, so a null here shows
  // that a failure clears the output.
  EXPECT_FALSE(list);
  EXPECT_EQ(values(nullptr, nullptr, false, &list), kMXPStatus_BadArgument);
  EXPECT_EQ(values("bsWM", nullptr, false, nullptr), kMXPStatus_BadArgument);
}

TEST_F(PossibleValuesTest, BandSettingsReadTheirRadioAndTheChannelsAlwaysIncludeHiddenOnes) {
  // Region limits whose 5 GHz channels the device model lists only with its hidden values.
  wb::ValuePtr limits;
  // The arguments fill the format from left to right: region 1, then 1 and 6 for 2.4 GHz, then 36
  // and 149 for 5 GHz. In "%i2_4GHz_channels" the placeholder ends at the i, and the key starts
  // with the 2.
  ASSERT_EQ(CFCreateWithFormat(&limits, "{regions=[{region=%i2_4GHz_channels=[%i%i]5GHz_channels=[%i%i]}]}", 1, 1, 6,
                               36, 149),
            kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCFOrig(target(), "syLR", limits.get()), kMXPStatus_NoError);
  // The same number as the region entry in the limits above, so that the entry applies to this
  // device.
  ASSERT_EQ(BSSetPropertyCFOrig(target(), "syRe", wb::MakeNumber(1).get()), kMXPStatus_NoError);
  // The radio indexes are asked for, not assumed, and go into the property paths below.
  const int fiveGHz = BSGet5GHzRadioIndex(target());
  const int twoGHz = BSGet24GHzRadioIndex(target());
  set(("WiFi.radios.[" + std::to_string(fiveGHz) + "].raMd").c_str(), wb::MakeNumber(4));
  // With a single index for both bands, the cases below could not tell whether a key reads its own
  // radio.
  ASSERT_NE(fiveGHz, twoGHz);
  // Builds the expected numbers straight from the device model, for example from the path
  // "WiFi.radios.[0].bsRC" for radio 0. The list then passes through the integer filter, so the
  // divider is gone here as well. If nothing is left, the result is an empty vector.
  auto allowed = [&](int radio, const char* code, bool hidden) {
    const std::string path = "WiFi.radios.[" + std::to_string(radio) + "]." + code;
    wb::Ref<wb::Array> list, choices;
    EXPECT_EQ(BSCopyAllowedValues(target(), path.c_str(), &list, hidden), kMXPStatus_NoError) << path;
    if (list) SettingsContext_CopyIntegerChoices(list.get(), &choices);
    return Numbers(choices.get());
  };
  // A precondition of the test: only if hidden values change the channel list can the cases show
  // that they were asked for.
  ASSERT_NE(allowed(fiveGHz, "bsRC", true), allowed(fiveGHz, "bsRC", false));

  struct Case {
    const char* key;
    int radio;
    const char* code;
    bool hidden;  // what the device model is asked for
  } cases[] = {
      {"radioChannel5GHz", fiveGHz, "bsRC", true},
      {"radioChannel2_4GHz", twoGHz, "bsRC", true},
      {"80211Mode5GHz", fiveGHz, "raMd", false},
      {"80211Mode2_4GHz", twoGHz, "raMd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The expectation uses the flag of the case, while the call under test passes false for each
    // key. The channel rows therefore match only if the settings code turns the flag on itself,
    // and the mode rows only if it passes false on.
    const std::vector<int64_t> expected = allowed(c.radio, c.code, c.hidden);
    wb::Ref<wb::Array> list;
    // An empty expectation stands for NotFound, since a list without choices is reported as a
    // failure and not as an empty success.
    EXPECT_EQ(values(c.key, nullptr, false, &list), expected.empty() ? kMXPStatus_NotFound : kMXPStatus_NoError);
    EXPECT_EQ(Numbers(list.get()), expected);
  }
  wb::Ref<wb::Array> list;
  ASSERT_EQ(values("radioChannel5GHz", nullptr, false, &list), kMXPStatus_NoError);
  // Ties the answer to the literal numbers of the limits, independent of the lambda, which reads
  // the same device model.
  EXPECT_EQ(Numbers(list.get()), (std::vector<int64_t>{36, 149}));
}

TEST(PossibleValuesIntegerChoices, ReadsIntegersInOrderWithoutTheDivider) {
  auto list = [](std::vector<wb::ValuePtr> items) {
    wb::Ref<wb::Array> array = wb::Array::create();
    for (auto& item : items) array->append(item);
    return array;
  };
  wb::Ref<wb::Array> out;
  // Covers three rules at once: 3, 8888, "7", 1 becomes 3, 7, 1. The divider is dropped, the text
  // "7" is converted to an integer, and the order stays.
  ASSERT_EQ(SettingsContext_CopyIntegerChoices(
                list({wb::MakeNumber(3), wb::MakeNumber(8888), wb::MakeString("7"), wb::MakeNumber(1)}).get(), &out),
            kMXPStatus_NoError);
  EXPECT_EQ(Numbers(out.get()), (std::vector<int64_t>{3, 7, 1}));
  EXPECT_EQ(SettingsContext_CopyIntegerChoices(list({wb::MakeNumber(8888)}).get(), &out), kMXPStatus_NotFound);
  // The reference held {3, 7, 1} from the first call, so null means the failing call cleared it.
  EXPECT_FALSE(out);
  EXPECT_EQ(SettingsContext_CopyIntegerChoices(list({}).get(), &out), kMXPStatus_NotFound);
  // Raw data has no conversion to an integer, and the conversion's own status comes back instead
  // of NotFound.
  EXPECT_EQ(SettingsContext_CopyIntegerChoices(list({wb::MakeData("x", 1)}).get(), &out), kMXPStatus_WrongKind);
}

// Scan results of the device's own radio, as a read stores them in "raSR".
class ScannedNetworksTest : public PossibleValuesTest {
 protected:
  // With an empty rsn list the cipher and key management fields keep their defaults; with privacy
  // set, that makes the "wep" record below.
  static wb::Ref<wb::Dictionary> Record(const char* ssid, const Bytes& ie, bool privacy, std::vector<int> rsn) {
    ScanRecordFields fields;
    fields.ssid = ssid;
    fields.ie = ie;
    fields.privacy = privacy;
    if (!rsn.empty()) {
      fields.rsnCipher = 4;
      fields.rsnAKMs = std::move(rsn);
    }
    return MakeRecord(fields);
  }
  // Wraps the records the way the scan property nests them: a dictionary whose "scan_results" is
  // an array with one entry, which maps the interface "wlan0" to the record list.
  void setScan(const std::vector<wb::Ref<wb::Dictionary>>& records) {
    wb::Ref<wb::Array> list = wb::Array::create();
    for (const auto& record : records) list->append(record);
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("wlan0", list);
    wb::Ref<wb::Array> entries = wb::Array::create();
    entries->append(entry);
    wb::Ref<wb::Dictionary> scan = wb::Dictionary::create();
    scan->set("scan_results", entries);
    set("raSR", scan);
  }
  // 20 extends a network wirelessly, which needs "DWDS".
  void setNetworkMode(int mode) {
    BSAddFeature(target(), MXPCode("DWDS"));
    set("WiFi.radios.[*].bsNM", wb::MakeNumber(mode));
    // Reads the mode back, because a mode the device model did not keep would make the lists below
    // come from another one. The start value -1 is no mode used here. A failing ASSERT leaves this
    // helper, not the calling test.
    int32_t stored = -1;
    ASSERT_EQ(BSGetPropertyInt(target(), "WiFi.radios.[*].bsNM", &stored), kMXPStatus_NoError);
    ASSERT_EQ(stored, mode);
  }
};

TEST_F(ScannedNetworksTest, NetworkChoicesIgnoreWhatTheModeCannotJoinAndListEachNameOnce) {
  const Bytes current = DeviceInfoIE(120, 0);
  const Bytes old = DeviceInfoIE(3, 0);  // a product that cannot extend a network wirelessly
  // Each record probes one rule. "Guest", "Enterprise" and the empty name appear in no expected
  // list, "Old" is missing when extending, and "wep" is missing once "noLS" is set. "Alpha" comes
  // twice, with the second record differing in product and security.
  setScan({
      Record("charlie", current, true, {2}),
      Record("Guest", DeviceInfoIE(120, 0x0008), true, {2}),
      Record("Enterprise", current, true, {1}),
      Record("Old", old, true, {2}),
      Record("Alpha", current, true, {2}),
      Record("wep", current, true, {}),
      Record("", current, true, {2}),
      Record("bravo", current, true, {2}),
      Record("Alpha", old, false, {}),
  });
  struct Case {
    int networkMode;
    bool noLegacySecurity;
    // Sorted without regard to case: "Old" stands between "charlie" and "wep". A plain byte order
    // would put it before "bravo", since capitals sort first.
    std::vector<std::string> names;
  } cases[] = {
      // Extending (20) also leaves out networks that cannot be extended.
      {20, false, {"Alpha", "bravo", "charlie", "wep"}},
      {1, false, {"Alpha", "bravo", "charlie", "Old", "wep"}},
      {20, true, {"Alpha", "bravo", "charlie"}},
      {1, true, {"Alpha", "bravo", "charlie", "Old"}},
  };
  // The rows must keep their order. The "noLS" feature is added and not removed again, so the rows
  // without it have to run first.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.networkMode) + (c.noLegacySecurity ? " noLS" : ""));
    if (c.noLegacySecurity) BSAddFeature(target(), MXPCode("noLS"));
    setNetworkMode(c.networkMode);
    wb::Ref<wb::Array> names;
    ASSERT_EQ(values("raNm.choose", nullptr, false, &names), kMXPStatus_NoError);
    EXPECT_EQ(Texts(names.get()), c.names);
  }

  // The records in scan order, a name seen twice with its first record.
  wb::Ref<wb::Array> names, records;
  // Still runs in the state of the last case, mode 1 with "noLS", which is why "wep" is missing
  // from the records too.
  ASSERT_EQ(SettingsContext_CopyScannedNetworks(context(), kSettingsScannedNetworks_Join, &names, &records),
            kMXPStatus_NoError);
  std::vector<std::string> order;
  for (const auto& record : *records) order.push_back(record->asDictionary()->get("SSID_STR")->asString()->str());
  EXPECT_EQ(order, (std::vector<std::string>{"charlie", "Old", "Alpha", "bravo"}));
  // Index 2 is "Alpha". Its two records differ in privacy, so the capabilities tell which of them
  // was kept.
  EXPECT_NE(records->at(2)->asDictionary()->get("CAPABILITIES")->asNumber()->int64Value(), 0x0401);
  EXPECT_EQ(SettingsContext_CopyScannedNetworks(context(), kSettingsScannedNetworks_Join, nullptr, &records),
            kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_CopyScannedNetworks(context(), kSettingsScannedNetworks_Join, nullptr, nullptr),
            kMXPStatus_BadArgument);
}

TEST_F(ScannedNetworksTest, NoScanOrNoNetworkIsNotFound) {
  wb::Ref<wb::Array> names;
  // Set first, so that the NotFound that follows comes from the missing scan and not from an
  // unreadable network mode.
  setNetworkMode(1);
  EXPECT_EQ(values("raNm.choose", nullptr, false, &names), kMXPStatus_NotFound);  // no scan results
  // A scan exists now, but its one record is ignored; the outcome is the same NotFound, not an
  // empty list.
  setScan({Record("Guest", DeviceInfoIE(120, 0x0008), true, {2})});
  EXPECT_EQ(values("raNm.choose", nullptr, false, &names), kMXPStatus_NotFound);
  EXPECT_FALSE(names);
  // Without a device there is no network mode to read.
  SettingsContext_SetConfiguration(context(), nullptr);
  // Any failure will do here; the exact status is left open.
  EXPECT_NE(values("raNm.choose", nullptr, false, &names), kMXPStatus_NoError);
}

// The delegate's clients: the MAC address as key, the client's fields as value.
class ClientRowsTest : public PossibleValuesTest {
 protected:
  // The first client creates the dictionary. Each call also switches the delegate to success, so a
  // test that adds clients need not set the status. A repeated address replaces the earlier
  // client.
  void addClient(const char* mac, std::map<std::string, wb::ValuePtr> fields) {
    if (!m_delegate.clients) m_delegate.clients = wb::Dictionary::create();
    wb::Ref<wb::Dictionary> client = wb::Dictionary::create();
    for (auto& [key, value] : fields) client->set(key, value);
    m_delegate.clients->asDictionary()->set(mac, client);
    m_delegate.status = kMXPStatus_NoError;
  }
  // Info entries are passed as text. An empty map gives a dictionary without "subPropID", which is
  // how the missing id is tested.
  MXPStatus rows(std::map<std::string, std::string> info, wb::Ref<wb::Array>* out) {
    wb::Ref<wb::Dictionary> dictionary = wb::Dictionary::create();
    for (auto& [key, value] : info) dictionary->set(key, wb::MakeString(value));
    return SettingsContext_CopyPossibleSubpropertyValues(context(), dictionary.get(), false, out);
  }
  static std::vector<std::string> Column(const wb::Array* list, const char* key) {
    std::vector<std::string> column;
    for (const auto& row : list ? list->items() : std::span<const wb::ValuePtr>()) column.push_back(Field(row.get(), key));
    return column;
  }
};

// Clients are added out of order, and each lacks something different, so the label shows what the
// row falls back to: host name, then address, then hardware address.
TEST_F(ClientRowsTest, NamedClientsThenAddressesInNumericOrderThenHardwareAddresses) {
  addClient("02:00:00:00:00:01", {{"hostname", wb::MakeString("zed")}, {"addr", wb::MakeString("10.0.1.3")}});
  addClient("02:00:00:00:00:02", {{"addr", wb::MakeString("10.0.1.10")}});
  // The "macAddress" field wins over the dictionary key: the label ends in 33, not 03.
  addClient("02:00:00:00:00:03", {{"macAddress", wb::MakeString("02:00:00:00:00:33")}});
  addClient("02:00:00:00:00:04", {{"addr", wb::MakeString("10.0.1.9")}, {"guest", wb::MakeNumber(1)}});
  addClient("02:00:00:00:00:05", {{"hostname", wb::MakeString("Alpha")}, {"guest", wb::MakeNumber(0)}});
  addClient("02:00:00:00:00:06", {{"addr", wb::MakeString("fe80::1")}});
  // With neither name, address nor "macAddress", the key itself becomes the label.
  addClient("01:00:00:00:00:07", {{"quality", wb::MakeNumber(40)}});
  addClient("02:00:00:00:00:08", {{"addr", wb::MakeString("9.255.0.1")}});
  addClient("02:00:00:00:00:09", {{"addr", wb::MakeString("box")}});

  wb::Ref<wb::Array> list;
  ASSERT_EQ(rows({{"subPropID", "connectedClientList"}}, &list), kMXPStatus_NoError);
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_LabelKey"),
            (std::vector<std::string>{"Alpha", "zed", "9.255.0.1", "10.0.1.9", "10.0.1.10", "box", "fe80::1",
                                      "01:00:00:00:00:07", "02:00:00:00:00:33"}));
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_ValueFormatKey"),
            (std::vector<std::string>{"", "", "", "guestLabel", "", "", "", "", ""}));
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_UIType"), std::vector<std::string>(9, "16"));
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_Value"), std::vector<std::string>(9, ""));
  const wb::Value* info = list->at(1)->asDictionary()->get("subPropertyInfo");
  ASSERT_TRUE(info);
  EXPECT_EQ(Field(info, "subPropID"), "connectedClientInfo");
  // This client has no "macAddress" field, so the address can only come from the dictionary key.
  // The details are looked up by that key.
  EXPECT_EQ(Field(info, "macAddr"), "02:00:00:00:00:01");
}

TEST_F(ClientRowsTest, DetailsOfOneClientInTableOrder) {
  addClient("02:00:00:00:00:01", {{"macAddress", wb::MakeString("02:00:00:00:00:01")},
                                  {"addr", wb::MakeString("10.0.1.3")},
                                  {"phy_mode", wb::MakeString("802.11ac")},
                                  {"rssi", wb::MakeNumber(-51)},
                                  {"txrate", wb::MakeNumber(866)},
                                  {"quality", wb::MakeNumber(80)},
                                  {"hostname", wb::MakeString("laptop")}});
  addClient("02:00:00:00:00:02", {{"rssi", wb::MakeNumber(-70)}, {"addr", wb::MakeString("10.0.1.4")}});

  wb::Ref<wb::Array> list;
  ASSERT_EQ(rows({{"subPropID", "connectedClientInfo"}, {"macAddr", "02:00:00:00:00:01"}}, &list), kMXPStatus_NoError);
  // The order is that of a fixed table, not that in which the fields were added: the host name was
  // given last and is shown first.
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_LabelKey"),
            (std::vector<std::string>{"connectedClient.name", "connectionStats.Quality", "DataRate", "RSSI",
                                      "connectionStats.PHYMode", "connectedClient.ipaddress",
                                      "connectedClient.hwaddress"}));
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_Value"),
            (std::vector<std::string>{"laptop", "80", "866", "-51", "802.11ac", "10.0.1.3", "02:00:00:00:00:01"}));
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_UIType"),
            (std::vector<std::string>{"9", "2", "15", "15", "9", "9", "10"}));
  // Here a row without a format lacks the key altogether, unlike the rows of the client list,
  // which carry an empty one.
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_ValueFormatKey"),
            (std::vector<std::string>{"<none>", "connectionStats.Quality", "connectionStats.XmitSpeed.format",
                                      "connectionStats.SignalStrength.format", "<none>", "<none>", "<none>"}));
  const wb::Value* quality = list->at(1)->asDictionary()->get("subPropertyInfo");
  EXPECT_EQ(Field(quality, "subPropID"), "connectedClientConnectionQuality");
  EXPECT_EQ(Field(quality, "macAddr"), "02:00:00:00:00:01");
  // Only the quality row leads on to a further list; its info names the same client, so it can be
  // passed back as the next request.
  EXPECT_EQ(Column(list.get(), "subPropertyInfo"),
            (std::vector<std::string>{"<none>", "<dictionary>", "<none>", "<none>", "<none>", "<none>", "<none>"}));

  ASSERT_EQ(rows({{"subPropID", "connectedClientConnectionQuality"}, {"macAddr", "02:00:00:00:00:01"}}, &list),
            kMXPStatus_NoError);
  // The same three labels as in the details, in the same relative order, without the name, quality
  // and address rows.
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_LabelKey"),
            (std::vector<std::string>{"DataRate", "RSSI", "connectionStats.PHYMode"}));
  // Only the fields the client has.
  ASSERT_EQ(rows({{"subPropID", "connectedClientInfo"}, {"macAddr", "02:00:00:00:00:02"}}, &list), kMXPStatus_NoError);
  // Fields the client lacks produce no row, not an empty one, so positions vary from client to
  // client and a row is known by its label.
  EXPECT_EQ(Column(list.get(), "kSettingsSettingKey_LabelKey"),
            (std::vector<std::string>{"RSSI", "connectedClient.ipaddress"}));
}

TEST_F(ClientRowsTest, FailuresOfTheDelegateAndOfTheInfo) {
  wb::Ref<wb::Array> list;
  EXPECT_EQ(rows({{"subPropID", "connectedClientList"}}, &list), kMXPStatus_NotFound);  // delegate has none
  // Status and value are both wrong here. The delegate's status comes back, so it is checked
  // before the kind of the value.
  m_delegate.status = kMXPStatus_WrongKind;
  m_delegate.clients = wb::MakeString("garbage");
  EXPECT_EQ(rows({{"subPropID", "connectedClientList"}}, &list), kMXPStatus_WrongKind);
  // Now the delegate reports success, and the same text value fails the dictionary check instead,
  // for the list and for the details.
  m_delegate.status = kMXPStatus_NoError;
  EXPECT_EQ(rows({{"subPropID", "connectedClientList"}}, &list), kMXPStatus_ConversionFailed);
  EXPECT_EQ(rows({{"subPropID", "connectedClientInfo"}, {"macAddr", "02:00:00:00:00:01"}}, &list),
            kMXPStatus_ConversionFailed);

  m_delegate.clients = wb::Dictionary::create();
  // No clients at all is a success with an empty list, unlike the possible values, where nothing
  // to offer is NotFound.
  ASSERT_EQ(rows({{"subPropID", "connectedClientList"}}, &list), kMXPStatus_NoError);
  EXPECT_TRUE(list->empty());
  // A known address whose entry is no dictionary is a conversion failure; an unknown or missing
  // address is NotFound.
  m_delegate.clients->asDictionary()->set("02:00:00:00:00:09", wb::MakeNumber(1));
  EXPECT_EQ(rows({{"subPropID", "connectedClientInfo"}, {"macAddr", "02:00:00:00:00:09"}}, &list),
            kMXPStatus_ConversionFailed);
  EXPECT_EQ(rows({{"subPropID", "connectedClientInfo"}, {"macAddr", "02:00:00:00:00:01"}}, &list),
            kMXPStatus_NotFound);
  EXPECT_EQ(rows({{"subPropID", "connectedClientInfo"}}, &list), kMXPStatus_NotFound);
  EXPECT_EQ(rows({{"subPropID", "somethingElse"}}, &list), kMXPStatus_NotFound);
  EXPECT_EQ(rows({}, &list), kMXPStatus_BadArgument);
  // The reference held the empty list from the successful call above; null shows that the failures
  // after it cleared the output.
  EXPECT_FALSE(list);
}

}  // namespace
