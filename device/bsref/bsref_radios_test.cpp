/*
 * Checks the radio, key-display and scan-grouping functions against a dual-band device fixture and
 * a simulated Wi-Fi service. Tests of a device load the fixture into a settings handle, then
 * change single settings or features and ask again, so later checks in a test depend on the
 * changes made before them. The scan-group tests share a fixture class that installs the simulated
 * service, adds networks to it and scans once before each test body. Expected key texts come from
 * a hex helper of the tests' own and not from the code under test.
 */
#include "device/bsref/bsref_radios.h"

#include "core/log/log.h"
#include "core/wifi/wifi_test_support.h"
#include "device/bsref/bsref_internal.h"
#include "host/syslog/system_log.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using wb::Ref;

// Holds one ref and releases it at the end of the scope, also when a failed ASSERT leaves the test
// early. Pass it by pointer: a copy would release the same ref a second time.
struct Handle {
  BSRef ref = nullptr;
  ~Handle() { BSRelease(ref); }
};

// A settings handle filled from a device fixture; `model` replaces the
// plain device model when given.
void SettingsHandle(Handle* handle, const char* fixture, BaseStation* model = nullptr) {
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &handle->ref), kMXPStatus_NoError);
  if (model) {
    // The handle takes over the given model, so it must come from `new` and the caller must not
    // delete it. The swap comes before the load because the fixture goes into whichever model the
    // handle holds at that moment.
    delete handle->ref->model;
    handle->ref->model = model;
  }
  ASSERT_EQ(wb::testing::LoadFixtureIntoModel(fixture, handle->ref->model, true, nullptr),
            kMXPStatus_NoError);
}

// Appends `rest` straight to the radio's path prefix, adding no separator. The tests pass index -1
// for the default radio.
std::string Radio(int index, const char* rest) {
  return BaseStation::RadioPathForIndex(index) + rest;
}

// Writes through the "Orig" setter, while changes made later in a test mostly go through the plain
// setters. The path is added to the failure text because one test may set several.
void SetOriginal(BSRef ref, const std::string& path, wb::ValuePtr value) {
  ASSERT_EQ(BSSetPropertyCFOrig(ref, path.c_str(), value.get()), kMXPStatus_NoError) << path;
}

// Bytes count up from `first` and wrap at 256: size 32 from 0xE0 gives e0 to ff, and size 4000
// from 0 repeats the run. Up to 256 bytes all differ, so a swapped or dropped byte changes the
// expected text.
Ref<wb::Data> KeyData(size_t size, uint8_t first) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return wb::Data::create(bytes);
}

// Two digits for each byte, zero-padded, so 0x01 gives "01" and 32 bytes give 64 digits. `pair`
// has room for the two digits and the terminator.
std::string Hex(const wb::Data& data) {
  std::string text;
  for (uint8_t byte : data.vector()) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", byte);
    text += pair;
  }
  return text;
}

// Keeps the status beside the text, so a success without a text can be told from a failure.
struct Display {
  MXPStatus status;
  std::string text;  // "<none>" without a text
};

// `flag` starts as true so that the check proves the function wrote false on success. After a
// failure the flag is not checked.
Display Show(BSRef ref, int network) {
  Ref<wb::String> text;
  bool flag = true;
  const MXPStatus status = BSCopyWirelessPasswordDisplayString(ref, network, &flag, &text);
  if (status == kMXPStatus_NoError) { EXPECT_FALSE(flag); }
  return {status, text ? text->str() : std::string("<none>")};
}

// A model whose security-mode accessor answers a fixed mode.
class FixedSecurityMode : public BaseStation {
 public:
  explicit FixedSecurityMode(int32_t mode) : m_mode(wb::MakeNumber(mode)) {}
  // Answers the same number for every path. The pointer is borrowed from `m_mode`, so it is good
  // only while the model lives.
  MXPStatus GetBSWPAOptions(const char*, wb::Value** outValue, int) override {
    *outValue = m_mode.get();
    return kMXPStatus_NoError;
  }

 private:
  // Keeps the number alive for as long as callers may hold the pointer handed out above.
  Ref<wb::Number> m_mode;
};

// In this fixture radio 0 serves 5 GHz and radio 1 serves 2.4 GHz. Features are added and removed
// step by step so that each rule for the default mode gets its turn.
TEST(BSRefRadios, RadioIndexesAndDefaultWirelessMode) {
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  EXPECT_EQ(BSGet5GHzRadioIndex(dual.ref), 0);
  EXPECT_EQ(BSGet24GHzRadioIndex(dual.ref), 1);
  EXPECT_EQ(BSSettings_GetDefaultWirelessModeCode(dual.ref), 0x50006);
  // "sbDB" is still present here, so the new answer shows that "11ac" takes precedence over it.
  dual.ref->model->AddFeature(MXPCode("11ac"));
  EXPECT_EQ(BSSettings_GetDefaultWirelessModeCode(dual.ref), 0xa0006);
  dual.ref->model->RemoveFeature(MXPCode("11ac"));
  dual.ref->model->RemoveFeature(MXPCode("sbDB"));
  // Only the 2.4 GHz index can show the loss of "sbDB", since it falls from 1 to 0 while the 5 GHz
  // index was 0 already.
  EXPECT_EQ(BSGet24GHzRadioIndex(dual.ref), 0);
  // Without "sbDB" the default radio's "bs8M" decides.
  int32_t radioMode = 0;
  ASSERT_EQ(BSGetPropertyInt(dual.ref, Radio(-1, "bs8M").c_str(), &radioMode), kMXPStatus_NoError);
  // The expected code is worked out from the mode the fixture holds, so the check survives a
  // changed fixture: mode 4 expects 0x50003, mode 3 expects 6.
  EXPECT_EQ(BSSettings_GetDefaultWirelessModeCode(dual.ref),
            radioMode == 4 || radioMode == 5 || radioMode == 8 || radioMode == 10 ? 0x50003 : 6);

  // Without a handle the index is 0, which is also a valid radio index, so a caller cannot tell
  // the two apart. The mode code answers -1 instead.
  EXPECT_EQ(BSGet5GHzRadioIndex(nullptr), 0);
  EXPECT_EQ(BSSettings_GetDefaultWirelessModeCode(nullptr), -1);
  EXPECT_FALSE(BSIsWirelessClientMode(nullptr));
}

TEST(BSRefRadios, NetworkModeSummary) {
  struct Case {
    int32_t networkMode, wirelessMode24, routerMode, summary;
  };
  // Two rows show which inputs are ignored: {10, 2, 3} gives 1 because the router mode does not
  // count for network mode 10, and {2, 3, 0} gives 1 because the 2.4 GHz mode counts only for 10.
  for (const Case& c : std::vector<Case>{{1, 0, 0, 5},
                                         {3, 0, 3, 8},
                                         {10, 3, 0, 6},
                                         {10, 2, 3, 1},
                                         {20, 0, 0, 7},
                                         {0, 0, 3, 2},
                                         {2, 3, 0, 1}}) {
    EXPECT_EQ(BSNetworkModeSummaryForModes(c.networkMode, c.wirelessMode24, c.routerMode),
              c.summary)
        << c.networkMode << "/" << c.wirelessMode24 << "/" << c.routerMode;
  }
  EXPECT_EQ(BSGetNetworkModeSummary(nullptr), 1);

  // Through a handle, from the radios' network mode and the router mode.
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  int32_t networkMode = 0, routerMode = 0;
  ASSERT_EQ(BSGetPropertyInt(dual.ref, Radio(-1, "bsNM").c_str(), &networkMode), kMXPStatus_NoError);
  // The expected value below passes 0 for the 2.4 GHz mode, which makes no difference unless the
  // network mode is 10.
  ASSERT_NE(networkMode, 10);
  // A router mode that cannot be read counts as 0, that is, as not 3.
  if (BSGetPropertyIntByCode(dual.ref, MXPCode("bsRM"), &routerMode) != kMXPStatus_NoError) routerMode = 0;
  EXPECT_EQ(BSGetNetworkModeSummary(dual.ref), BSNetworkModeSummaryForModes(networkMode, 0, routerMode));
}

TEST(BSRefRadios, KeyDisplayForEachSecurityMode) {
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  // All these bytes have the high bit set, so a conversion that extends the sign would show up in
  // the text, as would upper-case digits.
  const Ref<wb::Data> key = KeyData(32, 0xE0);
  // Only radio 1 gets this key, and both networks in the loop must show it: the default radio of
  // this fixture is its 2.4 GHz radio.
  SetOriginal(dual.ref, Radio(1, "raWE"), key);
  // "raWM" -> security mode: 3 -> 4 (6 with "AES-"), 4 -> 5, 5 -> 7, 0 -> 1 (open).
  struct Case {
    int32_t kind;
    bool aes;
    MXPStatus status;
  };
  for (const Case& c : std::vector<Case>{{3, false, kMXPStatus_NoError},
                                         {4, false, kMXPStatus_NoError},
                                         {3, true, kMXPStatus_NoError},
                                         {5, false, kMXPStatus_NoError},
                                         {0, false, kMXPStatus_NotFound}}) {
    // The feature turns kind 3 from mode 4 into mode 6. It is removed at the end of the round so
    // that the kinds after it are read without it.
    if (c.aes) dual.ref->model->AddFeature(MXPCode("AES-"));
    ASSERT_EQ(BSSetPropertyInt(dual.ref, Radio(1, "raWM").c_str(), c.kind), kMXPStatus_NoError);
    for (int network : {kBSWirelessNetwork_Main, kBSWirelessNetwork_24GHz}) {
      const Display shown = Show(dual.ref, network);
      EXPECT_EQ(shown.status, c.status) << c.kind << " network " << network;
      // For kind 0 the key data is still stored, so it is the open mode alone that withholds the
      // text.
      EXPECT_EQ(shown.text, c.status == kMXPStatus_NoError ? Hex(*key) : "<none>");
    }
    dual.ref->model->RemoveFeature(MXPCode("AES-"));
  }

  // The 5 GHz network shows its own radio's key while it is a network of its own.
  const Ref<wb::Data> key5 = KeyData(32, 0x10);
  // These bytes run from 0x10 to 0x2f and share none with the first key, so a match proves which
  // radio was read.
  SetOriginal(dual.ref, Radio(0, "raWE"), key5);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_5GHz).text, Hex(*key5));
  // With this name the 5 GHz network no longer counts as separate. It is then refused although
  // radio 0 still holds its key.
  ASSERT_EQ(BSSetPropertyCF(dual.ref, Radio(0, "raNm").c_str(), wb::MakeString("Dual Net").get()),
            0);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_5GHz).status, kMXPStatus_NotFound);

  // Key data beyond 32 bytes is refused, never written past the display.
  ASSERT_EQ(BSSetPropertyInt(dual.ref, Radio(1, "raWM").c_str(), 4), kMXPStatus_NoError);
  // 33 bytes is the smallest size refused, as the 32-byte key above was shown.
  ASSERT_EQ(BSSetPropertyCF(dual.ref, Radio(1, "raWE").c_str(), KeyData(33, 0).get()),
            kMXPStatus_NoError);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Main).status, kMXPStatus_TooLarge);
  ASSERT_EQ(BSSetPropertyCF(dual.ref, Radio(1, "raWE").c_str(), KeyData(4000, 0).get()),
            kMXPStatus_NoError);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Main).status, kMXPStatus_TooLarge);

  Ref<wb::String> text;
  // The values just outside the known networks 1 to 4. The flag is optional, so passing none is
  // not what fails here.
  for (int network : {0, 5}) {
    EXPECT_EQ(BSCopyWirelessPasswordDisplayString(dual.ref, network, nullptr, &text),
              kMXPStatus_BadArgument);
  }
  EXPECT_EQ(BSCopyWirelessPasswordDisplayString(nullptr, 1, nullptr, &text),
            kMXPStatus_BadArgument);
  EXPECT_EQ(BSCopyWirelessPasswordDisplayString(dual.ref, 1, nullptr, nullptr),
            kMXPStatus_BadArgument);
}

TEST(BSRefRadios, ModeThirteenShowsNothing) {
  Handle dual;
  // The "raWM" kinds used in the previous test lead to modes 1, 4, 5, 6 and 7 only, so mode 13 is
  // forced through a model of its own.
  SettingsHandle(&dual, "basestation_dualband", new FixedSecurityMode(13));
  // With a full key in place, the missing text must come from the mode and not from a missing key.
  SetOriginal(dual.ref, Radio(1, "raWE"), KeyData(32, 1));
  const Display shown = Show(dual.ref, kBSWirelessNetwork_Main);
  EXPECT_EQ(shown.status, kMXPStatus_NoError);
  EXPECT_EQ(shown.text, "<none>");
}

TEST(BSRefRadios, GuestNetworkKeyDisplay) {
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  // The fixture's guest network is open.
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Guest).status, kMXPStatus_NotFound);

  const Ref<wb::Data> key = KeyData(32, 0x40);
  // Kind 4 gives security mode 5, one of the modes that show a key. The guest network keeps its
  // own mode and key under the radio's "vaps".
  SetOriginal(dual.ref, Radio(1, "vaps.[*].raWM"), wb::MakeNumber(4));
  SetOriginal(dual.ref, Radio(1, "vaps.[*].raWE"), key);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Guest).text, Hex(*key));
  // The main network's key is not the guest's.
  EXPECT_NE(Show(dual.ref, kBSWirelessNetwork_Main).text, Hex(*key));

  // Switching the guest network off and on again without writing the key anew shows that the
  // switch hides the key but does not erase it.
  ASSERT_EQ(BSSetPropertyBool(dual.ref, Radio(1, "bsGE").c_str(), false), kMXPStatus_NoError);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Guest).status, kMXPStatus_NotFound);
  ASSERT_EQ(BSSetPropertyBool(dual.ref, Radio(1, "bsGE").c_str(), true), kMXPStatus_NoError);
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Guest).status, kMXPStatus_NoError);
  // "bsGE" is true again at this point, so the refusal comes from the lost feature alone.
  dual.ref->model->RemoveFeature(MXPCode("GstN"));
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Guest).status, kMXPStatus_NotFound);
}

TEST(BSRefRadios, NoKeyOrPassphraseInTheLog) {
  // Every level is turned on, and the capture begins before the handle exists, so what is logged
  // while the fixture loads is searched as well.
  ASSERT_EQ(LogUtils_ApplyConfigString(".*:level=all"), 0);
  SystemLogCapture log;
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  const Ref<wb::Data> key = KeyData(32, 0xA0);
  SetOriginal(dual.ref, Radio(1, "raWE"), key);
  // 40 bytes are too many to display, so the 5 GHz request takes the failure path and its log
  // lines are covered too. The data starts with the same bytes as the main key, so one search
  // pattern serves both.
  SetOriginal(dual.ref, Radio(0, "raWE"), KeyData(40, 0xA0));
  for (int network = 1; network <= 4; ++network) Show(dual.ref, network);
  // Confirms that the searched key really was displayed; otherwise a log without it would prove
  // nothing.
  EXPECT_EQ(Show(dual.ref, kBSWirelessNetwork_Main).text, Hex(*key));
  LogUtils_ApplyConfigString(".*:level=off");
  // The first 16 digits stand for 8 bytes, a0 to a7, so a key cut short in the log is still found.
  const std::string digits = Hex(*key).substr(0, 16);
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find(digits), std::string::npos) << line;
    EXPECT_EQ(line.find("radio-pass"), std::string::npos) << line;
  }
}

TEST(BSRefRadios, ConformanceArguments) {
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  // The codes run one after another on the same handle, and only the status is checked, not the
  // values left behind.
  for (MXPPropertyCode code : {MXPCode("raCh"), MXPCode("bsWM"), MXPCode("syRe")}) {
    EXPECT_EQ(BSConformPropertyToAllowedValues(dual.ref, code), kMXPStatus_NoError) << code;
  }
  EXPECT_EQ(BSConformPropertyToAllowedValues(nullptr, MXPCode("raCh")), kMXPStatus_BadArgument);
  // The path and the handle are left out one at a time, so each must be refused by itself.
  EXPECT_EQ(BSConformSettingToAllowedValues(dual.ref, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConformSettingToAllowedValues(nullptr, "syRe"), kMXPStatus_BadArgument);
}

TEST(BSRefRadios, PreSharedKeyPresence) {
  auto withPSK = wb::Dictionary::create();
  withPSK->set("psk", wb::MakeString("x"));
  auto inSSIDs = wb::Dictionary::create();
  auto ssids = wb::Array::create();
  // The empty entry comes first, so the search must go on past an entry without "psk".
  ssids->append(wb::Dictionary::create());
  ssids->append(withPSK);
  inSSIDs->set("ssids", ssids);
  auto without = wb::Dictionary::create();
  without->set("ssids", wb::Array::create());
  EXPECT_TRUE(BSSettings_HasPSK(withPSK.get()));
  EXPECT_TRUE(BSSettings_HasPSK(inSSIDs.get()));
  EXPECT_FALSE(BSSettings_HasPSK(without.get()));
  EXPECT_FALSE(BSSettings_HasPSK(nullptr));
}

TEST(BSRefRadios, DeviceScanResults) {
  Handle dual;
  SettingsHandle(&dual, "basestation_dualband");
  Ref<wb::Array> results;
  const MXPStatus none = BSSettings_CopyWirelessScanResults(dual.ref, &results);
  // The array must exist even though the call did not succeed, so a caller can walk it without
  // looking at the status.
  EXPECT_NE(none, kMXPStatus_NoError);
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());

  auto record = [](const char* ssid) {
    auto r = wb::Dictionary::create();
    r->set("SSID_STR", wb::MakeString(ssid));
    return r;
  };
  auto first = wb::Dictionary::create();
  auto list = wb::Array::create();
  list->append(record("a"));
  list->append(record("b"));
  first->set("wlan0", list);
  // A number among the arrays, which must be passed over without ending the walk or adding a
  // result.
  first->set("count", wb::MakeNumber(2));
  auto second = wb::Dictionary::create();
  auto other = wb::Array::create();
  other->append(record("c"));
  second->set("wlan1", other);
  auto entries = wb::Array::create();
  entries->append(first);
  entries->append(second);
  auto scan = wb::Dictionary::create();
  scan->set("scan_results", entries);
  SetOriginal(dual.ref, "raSR", scan);
  ASSERT_EQ(BSSettings_CopyWirelessScanResults(dual.ref, &results), kMXPStatus_NoError);
  // Two records from "wlan0" and one from "wlan1". Index 2 is "c" only if the order of the entries
  // is kept.
  ASSERT_EQ(results->count(), 3u);
  EXPECT_EQ(results->at(2)->asDictionary()->get("SSID_STR")->asString()->str(), "c");
  EXPECT_NE(results->at(0), list->at(0));  // a copy
  EXPECT_EQ(BSSettings_CopyWirelessScanResults(dual.ref, nullptr), kMXPStatus_BadArgument);
}

// Scan records from the simulated Wi-Fi service: its fixture's networks plus
// a dual-band base station, a base station seen only as a guest network and
// a guest network without identifier.
class BSRefScanGroups : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs. The networks must be added
  // before the scan, or `records` would lack them.
  void SetUp() override {
    ASSERT_EQ(env.install(), kMXPStatus_NoError);
    // The identifiers differ only in the last byte, so a comparison that stops short would merge
    // the two base stations.
    const Bytes dual = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
    const Bytes guestOnly = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x02};
    // This network and the next two carry the same identifier under different BSSIDs, so they form
    // one group only when grouped by identifier.
    add("Dual Net", "02:aa:bb:cc:dd:01", 6, Cat({DeviceInfoIE(120, 0), SetupIE(IE(1, dual))}));
    add("Dual Net 5", "02:aa:bb:cc:dd:03", 149, Cat({DeviceInfoIE(120, 0), SetupIE(IE(1, dual))}));
    // Channel 6 is also the channel of "Dual Net"; the flag 0x0008 alone makes this a guest
    // network.
    add("Dual Guest", "02:aa:bb:cc:dd:04", 6,
        Cat({DeviceInfoIE(120, 0x0008), SetupIE(IE(1, dual))}));
    add("Lone Guest", "02:aa:bb:cc:dd:02", 11,
        Cat({DeviceInfoIE(120, 0x0008), SetupIE(IE(1, guestOnly))}));
    // There is no setup element here and so no identifier, which makes this the record that
    // grouping drops.
    add("Plain Guest", "02:aa:bb:cc:dd:05", 1, DeviceInfoIE(120, 0x0008));
    std::vector<Ref<wb::Dictionary>> found;
    ASSERT_EQ(env.radio->defaultInterface()->scan(nullptr, &found), 0);
    for (const auto& record : found) records->append(record);
  }
  void TearDown() override { env.uninstall(); }

  // The simulated service takes a network as a dictionary with the scan record under "record".
  // `env` must be installed first.
  void add(const char* ssid, const char* bssid, int channel, const Bytes& ie) {
    ScanRecordFields fields;
    fields.ssid = ssid;
    fields.bssid = bssid;
    fields.channel = channel;
    fields.ie = ie;
    auto entry = wb::Dictionary::create();
    entry->set("record", MakeRecord(fields));
    env.radio->addNetwork(entry);
  }

  // Sorted, so that the tests do not depend on the order of the scan. Each item must be a
  // dictionary with an "SSID_STR" text, as neither is checked.
  static std::vector<std::string> Names(const wb::Array* list) {
    std::vector<std::string> names;
    for (const auto& item : *list)
      names.push_back(item->asDictionary()->get("SSID_STR")->asString()->str());
    std::sort(names.begin(), names.end());
    return names;
  }

  SimulatedWiFiEnvironment env;
  // Each test gets a new fixture object, so the array starts empty every time.
  Ref<wb::Array> records = wb::Array::create();
};

TEST_F(BSRefScanGroups, ADualBandDeviceIsOneGroupAndLoneBandsGoToTheOthers) {
  auto others = wb::Array::create();
  auto groups = wb::Dictionary::create();
  // An entry left from earlier use; the count of 1 below holds only if `groups` is emptied first.
  groups->set("stale", wb::MakeNumber(1));
  ASSERT_EQ(BSSettings_GroupScanResultsByDevice(records.get(), others.get(), groups.get()),
            kMXPStatus_NoError);
  ASSERT_EQ(groups->count(), 1u);
  // The group takes its name from the 2.4 GHz record, so the key is "Dual Net" and not "Dual Net
  // 5".
  const wb::Value* group = groups->get("Dual Net");
  ASSERT_TRUE(group);
  EXPECT_EQ(Names(group->asDictionary()->get(kBSScanBand_24GHz)->asArray()),
            std::vector<std::string>{"Dual Net"});
  EXPECT_EQ(Names(group->asDictionary()->get(kBSScanBand_5GHz)->asArray()),
            std::vector<std::string>{"Dual Net 5"});
  EXPECT_EQ(Names(group->asDictionary()->get(kBSScanBand_Guest)->asArray()),
            std::vector<std::string>{"Dual Guest"});
  // The fixture's networks (the setup device's one band among them) and the
  // lone guest network; the guest network without identifier is left out.
  EXPECT_EQ(Names(others.get()),
            (std::vector<std::string>{"CafeOpen", "HomeNet", "HomeNet", "Lone Guest", "Office",
                                      "Speaker 51", "Wavebox Setup 4d2a"}));

  EXPECT_EQ(BSSettings_FindNetworkGroupForSSID(groups.get(), wb::MakeString("Dual Net").get()),
            group->asDictionary());
  // This name is no key of `groups`, so the group is found through the record in its 5 GHz band.
  EXPECT_EQ(BSSettings_FindNetworkGroupForSSID(groups.get(), wb::MakeString("Dual Net 5").get()),
            group->asDictionary());
  EXPECT_EQ(BSSettings_FindNetworkGroupForSSID(groups.get(), wb::MakeString("HomeNet").get()),
            nullptr);

  auto broken = wb::Array::create();
  broken->append(wb::MakeNumber(1));
  // Failing calls empty the outs as well, as the last two checks show. `group` was borrowed from
  // `groups`, so it must not be used from here on.
  EXPECT_EQ(BSSettings_GroupScanResultsByDevice(broken.get(), others.get(), groups.get()),
            kMXPStatus_NotFound);
  EXPECT_EQ(BSSettings_GroupScanResultsByDevice(nullptr, others.get(), groups.get()),
            kMXPStatus_BadArgument);
  EXPECT_TRUE(others->empty());
  EXPECT_TRUE(groups->empty());
}

TEST_F(BSRefScanGroups, BandKeys) {
  struct Case {
    int channel;
    uint16_t flags;
    const char* band;
  };
  // 14 and 15 are the two sides of the channel limit. The guest rows use one channel from each
  // side to show that the flag overrides the channel.
  for (const Case& c : std::vector<Case>{{14, 0, kBSScanBand_24GHz},
                                         {15, 0, kBSScanBand_5GHz},
                                         {36, 0x0008, kBSScanBand_Guest},
                                         {1, 0x0008, kBSScanBand_Guest}}) {
    ScanRecordFields fields;
    fields.channel = c.channel;
    fields.ie = DeviceInfoIE(120, c.flags);
    const char* band = nullptr;
    // The record is a temporary that ends with this statement, so the returned key must not point
    // into it.
    ASSERT_EQ(BSSettings_GetScanBandKey(MakeRecord(fields).get(), &band), kMXPStatus_NoError);
    EXPECT_STREQ(band, c.band) << c.channel;
  }
  auto noChannel = wb::Dictionary::create();
  const char* band = nullptr;
  EXPECT_EQ(BSSettings_GetScanBandKey(noChannel.get(), &band), kMXPStatus_BadArgument);
}

TEST_F(BSRefScanGroups, NetworksOfKnownBaseStations) {
  auto base = [](const char* mac) {
    auto b = wb::Dictionary::create();
    // A null address leaves "raMA" out altogether, for the failure case further down.
    if (mac) b->set("raMA", wb::MakeString(mac));
    return b;
  };
  auto bases = wb::Array::create();
  // No record has this address, so the base gets no entry, not even an empty one; the count below
  // stays at 1.
  bases->append(base("02-AA-BB-CC-DD-09"));
  bases->append(base("02:aa:bb:cc:dd:01"));
  Ref<wb::Dictionary> networks;
  ASSERT_EQ(BSSettings_CopyBaseNetworksBySSIDs(records.get(), bases.get(), &networks),
            kMXPStatus_NoError);
  ASSERT_EQ(networks->count(), 1u);
  std::vector<std::string> names;
  for (const auto& name : *networks->get("02:aa:bb:cc:dd:01")->asArray())
    names.push_back(name->asString()->str());
  std::sort(names.begin(), names.end());
  // All three networks match through their shared identifier, although two of them have other
  // BSSIDs. "Lone Guest" ends in 02 and belongs to neither base.
  EXPECT_EQ(names, (std::vector<std::string>{"Dual Guest", "Dual Net", "Dual Net 5"}));

  auto unknown = wb::Array::create();
  unknown->append(base("02:00:00:00:00:99"));
  // A base without matches leaves the result empty, which is reported as a failure and not as a
  // success with no entries.
  EXPECT_EQ(BSSettings_CopyBaseNetworksBySSIDs(records.get(), unknown.get(), &networks),
            kMXPStatus_NotFound);
  auto missing = wb::Array::create();
  missing->append(base(nullptr));
  EXPECT_EQ(BSSettings_CopyBaseNetworksBySSIDs(records.get(), missing.get(), &networks),
            kMXPStatus_NoMemory);
  EXPECT_EQ(BSSettings_CopyBaseNetworksBySSIDs(records.get(), wb::Array::create().get(), &networks),
            kMXPStatus_NotFound);
  EXPECT_EQ(BSSettings_CopyBaseNetworksBySSIDs(nullptr, bases.get(), &networks),
            kMXPStatus_BadArgument);

  // The seventh byte, 0x77, must be left out of the text. 0x0c and 0 check that each byte keeps
  // its leading zero.
  const uint8_t mac[7] = {0x02, 0xab, 0x0c, 0, 0xff, 0x10, 0x77};
  EXPECT_EQ(BSSettings_CreateMACStringFromData(wb::MakeData(mac, 7).get())->str(),
            "02:AB:0C:00:FF:10");
  EXPECT_FALSE(BSSettings_CreateMACStringFromData(wb::MakeData(mac, 5).get()));
  // Text that looks like an address is refused too, because only data values are converted.
  EXPECT_FALSE(BSSettings_CreateMACStringFromData(wb::MakeString("02:ab").get()));
}

}  // namespace
