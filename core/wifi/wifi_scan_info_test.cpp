/*
 * Drives the scan-record functions with records built by the support helpers, so the expected
 * values run on real dictionaries and element bytes instead of mocks. Most tests loop over a table
 * of cases, and SCOPED_TRACE attaches the row to a failure. The tables work upward: first the
 * security mode of a record, then the device predicates read from its vendor elements, then the
 * ignore test that combines both. The last test changes the process-wide device services and has
 * to clear them again before it ends.
 */
#include "core/wifi/wifi_scan_info.h"

#include "core/wifi/wifi_device_services.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"

#include <gtest/gtest.h>

namespace {

using wb::Dictionary;
using wb::Ref;

// The rows pin how two suites combine into one mode. A WEP group cipher (5 in these rows) on
// either side gives 8, whatever the other side holds. With both suites present, a personal RSN
// gives 5 even beside WPA 802.1X, and 802.1X on both sides gives 10. An RSN suite without AKMs
// counts as enterprise, 12.
TEST(ScanInfoSecurityMode, EveryBranchOfTheDerivation) {
  struct Case {
    const char* name;
    bool privacy;
    int rsnCipher;
    // The order in this list matters: {8, 2} expects 13 while {2, 8} expects 7, so the first AKM
    // decides between WPA3 and WPA2 personal.
    std::vector<int> rsnAKMs;
    int wpaCipher;
    std::vector<int> wpaAKMs;
    int mode;
  } cases[] = {
      {"no privacy", false, 4, {2}, -1, {}, 1},
      {"privacy without RSN or WPA", true, -1, {}, -1, {}, 3},
      {"RSN PSK", true, 4, {2}, -1, {}, 7},
      {"RSN SAE before PSK", true, 4, {8, 2}, -1, {}, 13},
      {"RSN PSK before SAE", true, 4, {2, 8}, -1, {}, 7},
      {"RSN 802.1X", true, 4, {1}, -1, {}, 12},
      {"RSN without AKMs", true, 4, {}, -1, {}, 12},
      {"RSN WEP group cipher", true, 5, {2}, -1, {}, 8},
      {"RSN PSK and WPA PSK", true, 4, {2}, 2, {2}, 5},
      {"RSN SAE and WPA PSK", true, 4, {8}, 2, {2}, 5},
      {"RSN PSK and WPA 802.1X", true, 4, {2}, 2, {1}, 5},
      {"RSN 802.1X and WPA 802.1X", true, 4, {1}, 2, {1}, 10},
      {"WPA PSK alone", true, -1, {}, 2, {2}, 4},
      {"WPA 802.1X alone", true, -1, {}, 2, {1}, 9},
      {"WPA WEP group cipher", true, 4, {2}, 5, {2}, 8},
      {"RSN WEP group, WPA PSK", true, 5, {}, 2, {2}, 8},
      {"RSN WEP group, WPA 802.1X", true, 5, {}, 2, {1}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRecordFields fields;
    fields.privacy = c.privacy;
    fields.rsnCipher = c.rsnCipher;
    fields.rsnAKMs = c.rsnAKMs;
    fields.wpaCipher = c.wpaCipher;
    fields.wpaAKMs = c.wpaAKMs;
    EXPECT_EQ(WiFiShim_ScanInfoSecurityMode(MakeRecord(fields).get()), c.mode);
  }
  // An empty suite dictionary counts as absent.
  ScanRecordFields fields;
  fields.privacy = true;
  auto record = MakeRecord(fields);
  // The record has the privacy capability but no usable suite, so it must land on the same mode,
  // 3, as the row without RSN or WPA.
  record->set(kScanInfoKey_RSN, Dictionary::create());
  EXPECT_EQ(WiFiShim_ScanInfoSecurityMode(record.get()), 3);
  // A missing record reads as open. Callers such as networkShouldBeIgnored rely on this, as they
  // pass the record on without a null check.
  EXPECT_EQ(WiFiShim_ScanInfoSecurityMode(nullptr), 1);
}

// Puts a network-name element in front of the given bytes, so each lookup has to step over an
// unrelated element before it reaches the vendor one. The default channel 6 lies below
// kScanInfoFirst5GHzChannel and keeps the record out of the 5 GHz tests.
Ref<Dictionary> _Device(const Bytes& ie, int channel = 6) {
  ScanRecordFields fields;
  fields.ie = Cat({IE(0, Text("Net")), ie});
  fields.channel = channel;
  return MakeRecord(fields);
}

// The rows cover both sources of a flag. 0x0880 is 0x0800 plus 0x0080, audio and STA-only, which
// makes a streaming receiver without any accessory element. Accessory bits 0, 1 and 2 give the
// certified streaming kind with no device-info element at all, since bit 2 stands in for STA-only.
// Bit 17 alone gives STA-only but not audio, so that row stays a certified accessory.
TEST(ScanInfoPredicates, DeviceKindsAndTheirFlags) {
  struct Case {
    const char* name;
    Bytes ie;
    int kind;
    bool unconfigured;
    bool staOnly;
    bool audio;
  } cases[] = {
      {"configured base station", DeviceInfoIE(120, 0), kWiFiDeviceKind_Other, false, false, false},
      {"unconfigured base station", DeviceInfoIE(119, 0x0002), kWiFiDeviceKind_Other, true, false,
       false},
      {"streaming receiver", DeviceInfoIE(115, 0x0880), kWiFiDeviceKind_StreamingReceiver, false,
       true, true},
      {"certified streaming accessory", AccessoryIE({0, 1, 2}, 3),
       kWiFiDeviceKind_CertifiedStreamingAccessory, true, true, true},
      {"certified accessory", AccessoryIE({17}, 3), kWiFiDeviceKind_CertifiedAccessory, false, true,
       false},
      {"short device-info falls back to the accessory bits",
       Cat({VendorIE(kVendorIE_DeviceInfo, {119, 0}), AccessoryIE({1}, 1)}), kWiFiDeviceKind_Other,
       true, false, false},
      {"no vendor element", {}, kWiFiDeviceKind_Other, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = _Device(c.ie);
    EXPECT_EQ(WiFiUtils::scanInfoDeviceKind(record.get()), c.kind);
    EXPECT_EQ(WiFiUtils::scanInfoIsUnconfigured(record.get()), c.unconfigured);
    EXPECT_EQ(WiFiUtils::scanInfoIsSTAOnly(record.get()), c.staOnly);
    EXPECT_EQ(WiFiUtils::scanInfoIsAudioDevice(record.get()), c.audio);
  }
  // None is kept for a missing record; a record without vendor elements yields Other, as the last
  // row shows.
  EXPECT_EQ(WiFiUtils::scanInfoDeviceKind(nullptr), kWiFiDeviceKind_None);
}

// Without element bytes the predicates must fall to their neutral answers: 0, false or a null
// reference. A caller therefore can't tell such a record from one whose device simply lacks the
// feature.
TEST(ScanInfoPredicates, RecordWithoutIEAnswersNothing) {
  ScanRecordFields fields;
  fields.hasIE = false;
  auto record = MakeRecord(fields);
  EXPECT_EQ(WiFiUtils::scanInfoVantoProductID(record.get()), 0);
  EXPECT_FALSE(WiFiUtils::scanInfoIsUnconfigured(record.get()));
  EXPECT_FALSE(WiFiUtils::scanInfoIsInSoftReset(record.get()));
  EXPECT_FALSE(WiFiUtils::scanInfoSupportsPaxConfigV1(record.get()));
  EXPECT_FALSE(WiFiUtils::scanInfoFriendlyName(record.get()));
  EXPECT_FALSE(WiFiUtils::scanInfoWaveboxUniqueIdentifier(record.get()));
  EXPECT_EQ(WiFiUtils::scanInfoSubVantoProductID(record.get()), 0);
  Ref<wb::Data> area;
  // The two failures stay distinct: a record without "IE" is not found, a missing record is a bad
  // argument.
  EXPECT_EQ(WiFiUtils_ScanInfoCopySetupElement(record.get(), &area), kMXPStatus_NotFound);
  EXPECT_EQ(WiFiUtils_ScanInfoCopySetupElement(nullptr, &area), kMXPStatus_BadArgument);
}

TEST(ScanInfoPredicates, AccessoryBitsTextsAndSetupSubElements) {
  // Bits 14 and 15 sit in byte 1 and bit 27 in byte 3, so the flags sub-element needs four bytes.
  // The three texts follow it inside the same accessory element.
  auto accessory = _Device(AccessoryIE(
      {14, 15, 27}, 4, Cat({IE(1, Text("Kitchen")), IE(2, Text("Acme")), IE(3, Text("S1"))})));
  EXPECT_TRUE(WiFiUtils::scanInfoCanJoin2_4GHzNetworks(accessory.get()));
  EXPECT_TRUE(WiFiUtils::scanInfoCanJoin5GHzNetworks(accessory.get()));
  EXPECT_TRUE(WiFiUtils::scanInfoCanJoinWPA3Networks(accessory.get()));
  // Bit 12 shares byte 1 with the set bits 14 and 15, so a test of the whole byte instead of the
  // single bit would fail here.
  EXPECT_FALSE(WiFiUtils::scanInfoSupportsMXPConfigV1(accessory.get()));
  EXPECT_EQ(WiFiUtils::scanInfoFriendlyName(accessory.get())->str(), "Kitchen");
  EXPECT_EQ(WiFiUtils::scanInfoManufacturerName(accessory.get())->str(), "Acme");
  EXPECT_EQ(WiFiUtils::scanInfoModelName(accessory.get())->str(), "S1");
  // Bit 27 lies beyond a three-byte flags sub-element.
  EXPECT_FALSE(WiFiUtils::scanInfoCanJoinWPA3Networks(_Device(AccessoryIE({14}, 3)).get()));

  // The identifier is raw bytes, not text, and has to come back unchanged.
  const Bytes id = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x10};
  auto setup = _Device(Cat({DeviceInfoIE(119, 0x0002), SetupIE(Cat({IE(1, id), IE(2, {3})}))}));
  auto identifier = WiFiUtils::scanInfoWaveboxUniqueIdentifier(setup.get());
  ASSERT_TRUE(identifier);
  EXPECT_EQ(identifier->vector(), id);
  EXPECT_EQ(WiFiUtils::scanInfoSubVantoProductID(setup.get()), 3);
  Ref<wb::Data> area;
  EXPECT_EQ(WiFiUtils_ScanInfoCopySetupElement(setup.get(), &area), 0);
  // The area holds both sub-elements with their two-byte headers: 2 + 6 for the identifier and 2 +
  // 1 for the product, 11 in all.
  EXPECT_EQ(area->size(), 11u);
  // A product sub-element of two bytes is rejected as a whole; its first byte, 3, must not be
  // returned.
  EXPECT_EQ(
      WiFiUtils::scanInfoSubVantoProductID(_Device(SetupIE(Cat({IE(1, id), IE(2, {3, 4})}))).get()),
      0);
  EXPECT_FALSE(WiFiUtils::scanInfoWaveboxUniqueIdentifier(
      _Device(SetupIE(Cat({IE(1, id), IE(2, {3})}), 1)).get()));
}

// The products around each edge of the rule: 2 is capable, 3 is not, 4 and above are, except 102.
// Product 0 stands for a record without a product.
TEST(ScanInfoPredicates, DWDSCapability) {
  struct Case {
    int product;
    bool capable;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, true}, {102, false}, {120, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(WiFiUtils::scanInfoIsDWDSCapableIsDWDSEnabled(
                  _Device(DeviceInfoIE(c.product, 0)).get(), nullptr),
              c.capable);
  }
  auto record = _Device(DeviceInfoIE(120, 0));
  // Starts as true so that the false expected below proves the function wrote it. Product 120 is
  // capable, but the record has no DWDS dictionary yet.
  bool enabled = true;
  EXPECT_TRUE(WiFiUtils::scanInfoIsDWDSCapableIsDWDSEnabled(record.get(), &enabled));
  EXPECT_FALSE(enabled);
  auto dwds = Dictionary::create();
  // A role other than 0 turns the enabled answer on; capability still comes from the product
  // alone.
  dwds->set(kScanInfoKey_DWDSRole, wb::MakeNumber(1));
  record->set(kScanInfoKey_DWDS, dwds);
  EXPECT_TRUE(WiFiUtils::scanInfoIsDWDSCapableIsDWDSEnabled(record.get(), &enabled));
  EXPECT_TRUE(enabled);
}

TEST(ScanInfoIgnoreTable, FirstMatchingTestIgnores) {
  // Builds a record from the few properties the ignore test looks at. The suites are set only with
  // privacy on, and an empty AKM list leaves its suite out, so privacy with two empty lists gives
  // the WEP record.
  auto make = [](Bytes ie, int channel, bool privacy, std::vector<int> rsn, std::vector<int> wpa,
                 int apMode = 2) {
    ScanRecordFields fields;
    fields.ie = std::move(ie);
    fields.channel = channel;
    fields.privacy = privacy;
    fields.apMode = apMode;
    if (privacy && !rsn.empty()) {
      fields.rsnCipher = 4;
      fields.rsnAKMs = rsn;
    }
    if (privacy && !wpa.empty()) {
      fields.wpaCipher = 2;
      fields.wpaAKMs = wpa;
    }
    return MakeRecord(fields);
  };
  // Product 120 with no flags set passes the identity and configuration tests, so a row built on
  // it is ignored only for the property that the row changes.
  const Bytes base = DeviceInfoIE(120, 0);
  struct Case {
    const char* name;
    Ref<Dictionary> record;
    uint32_t options;
    bool ignored;
  } cases[] = {
      {"non-Vanto", make({}, 6, true, {2}, {}), kWiFiIgnore_NonVanto, true},
      {"ours", make(base, 6, true, {2}, {}), kWiFiIgnore_NonVanto, false},
      {"IBSS", make(base, 6, true, {2}, {}, 1), kWiFiIgnore_IBSS, true},
      {"unconfigured", make(DeviceInfoIE(120, 0x0002), 6, true, {2}, {}), kWiFiIgnore_Unconfigured,
       true},
      {"guest", make(DeviceInfoIE(120, 0x0008), 6, true, {2}, {}), kWiFiIgnore_GuestNetwork, true},
      {"DWDS incapable", make(DeviceInfoIE(3, 0), 6, true, {2}, {}), kWiFiIgnore_DWDSIncapable,
       true},
      {"5 GHz", make(base, 36, true, {2}, {}), kWiFiIgnore_5GHz, true},
      {"unsecured", make(base, 6, false, {}, {}), kWiFiIgnore_Unsecured, true},
      {"open is tested only against the unsecured bit", make(base, 6, false, {}, {}),
       kWiFiIgnore_Enterprise | kWiFiIgnore_LegacySecurity | kWiFiIgnore_WPA3, false},
      {"WPA2 enterprise", make(base, 6, true, {1}, {}), kWiFiIgnore_Enterprise, true},
      {"WPA enterprise is legacy too", make(base, 6, true, {}, {1}), kWiFiIgnore_LegacySecurity,
       true},
      {"WPA/WPA2 enterprise is not legacy", make(base, 6, true, {1}, {1}),
       kWiFiIgnore_LegacySecurity, false},
      {"WEP is legacy", make(base, 6, true, {}, {}), kWiFiIgnore_LegacySecurity, true},
      {"WPA3", make(base, 6, true, {8}, {}), kWiFiIgnore_WPA3, true},
      {"WPA2 personal passes every security bit", make(base, 6, true, {2}, {}),
       kWiFiIgnore_Unsecured | kWiFiIgnore_Enterprise | kWiFiIgnore_LegacySecurity |
           kWiFiIgnore_WPA3,
       false},
  };
  // The same records then go through the array filter, so adding a row above can also change the
  // counts expected below.
  auto records = wb::Array::create();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WiFiUtils::networkShouldBeIgnored(c.record.get(), c.options), c.ignored);
    records->append(c.record);
  }
  // With these two bits just the first row (no device-info element, product 0) and the channel 36
  // row drop out, hence the count less 2.
  auto kept = WiFiUtils::copyFilteredNetworksIgnoreOptions(records.get(),
                                                           kWiFiIgnore_NonVanto | kWiFiIgnore_5GHz);
  EXPECT_EQ(kept->count(), records->count() - 2);
  // The first input was dropped, so the second one leads the result: survivors keep their order.
  EXPECT_EQ(kept->at(0), records->at(1));
  // A missing array gives an empty array, not a null reference.
  EXPECT_TRUE(WiFiUtils::copyFilteredNetworksIgnoreOptions(nullptr, 0)->empty());
}

// Each pair of neighbouring values sits on both sides of a threshold. The values from 0 up are
// shifted down by 100 first: 30 becomes -70 and gets 4 bars, 0 becomes -100 and gets none.
TEST(ScanInfoRSSI, BarsForSignalStrength) {
  struct Case {
    int rssi;
    int bars;
  } cases[] = {{-100, 0}, {-99, 1}, {-90, 1}, {-89, 2}, {-83, 2}, {-82, 3},
               {-71, 3},  {-70, 4}, {-30, 4}, {30, 4},  {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rssi);
    EXPECT_EQ(WiFiUtils::barsForRSSI(c.rssi), c.bars);
  }
}

// Until the device layer registers its rules, MAC texts compare by their
// bytes and the record met first is kept; a registration routes both rules
// and a clear restores the fallbacks.
TEST(WiFiDeviceServices, FallbacksUntilRegistered) {
  auto s = [](const char* text) { return wb::MakeString(text); };
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {{"0a:bb:cc:dd:ee:ff", "0A:BB:CC:DD:EE:FF", true},
               {"02:11:22:33:44:55", "02-11-22-33-44-55", true},
               {"02:11:22:33:44:55", "2:11:22:33:44:55", true},
               {"02:11:22:33:44:55", "02:11:22:33:44:56", false},
               {"02:11:22:33:44", "02:11:22:33:44", false},
               {"zz", "zz", false},
               {"", "", false}};
  // Case, separators and a dropped leading zero don't matter, but both texts must parse as six
  // groups. Texts that don't parse are unequal even to themselves, as the five-group and "zz" rows
  // show.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(WiFiDeviceServices_MACAddressStringsEqual(s(c.a).get(), s(c.b).get()), c.equal);
  }
  EXPECT_FALSE(WiFiDeviceServices_MACAddressStringsEqual(nullptr, s("02:11:22:33:44:55").get()));
  auto list = wb::Array::create();
  list->append(s("02:00:00:00:00:09"));
  list->append(s("02:00:00:00:00:01"));
  EXPECT_TRUE(WiFiUtils::stringArrayContainsBSSID(list.get(), s("02:00:00:00:00:01").get()));
  // The list holds this address with colons, so the match proves that the search goes through the
  // address rule and not through string equality.
  EXPECT_TRUE(WiFiUtils::stringArrayContainsBSSID(list.get(), s("02-00-00-00-00-01").get()));
  EXPECT_FALSE(WiFiUtils::stringArrayContainsBSSID(list.get(), s("02-00-00-00-00-07").get()));
  auto record = _Device(DeviceInfoIE(120, 0));
  EXPECT_FALSE(WiFiDeviceServices_ShouldPreferScanRecord(record.get(), record.get()));

  WiFiDeviceServices services;
  // Both replacement rules say yes to everything, which makes their use visible: address ...07 is
  // in no list, yet it must be found while they are registered.
  services.macAddressStringsEqual = [](const wb::String*, const wb::String*) { return true; };
  services.shouldPreferScanRecord = [](const Dictionary*, const Dictionary*) { return true; };
  WiFiDeviceServices_Register(&services);
  EXPECT_TRUE(WiFiUtils::stringArrayContainsBSSID(list.get(), s("02-00-00-00-00-07").get()));
  EXPECT_TRUE(WiFiDeviceServices_ShouldPreferScanRecord(record.get(), record.get()));
  // The registration is shared by the whole process. Without this clear, later tests would run
  // with rules that call all addresses equal.
  WiFiDeviceServices_Register(nullptr);
  EXPECT_FALSE(WiFiUtils::stringArrayContainsBSSID(list.get(), s("02-00-00-00-00-07").get()));
  EXPECT_FALSE(WiFiDeviceServices_ShouldPreferScanRecord(record.get(), record.get()));
}

}  // namespace
