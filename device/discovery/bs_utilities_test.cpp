/*
 * Checks the base station helpers against small hand-built dictionaries that imitate browse
 * records, radio settings, scan results and disk task entries. Small builders assemble the input,
 * and the tests pass it to the helpers and compare indexes, status codes and texts. Several lists
 * are deliberately ordered so that taking the first element would give the wrong answer. No state
 * is shared between tests, but within one test later checks may rely on keys that earlier lines
 * added or removed.
 */
#include "device/discovery/bs_utilities.h"

#include "device/mxp/mxp_types.h"

#include <gtest/gtest.h>

namespace {

using wb::Array;
using wb::Date;
using wb::Dictionary;
using wb::Number;
using wb::Ref;
using wb::String;

// A null wifiName makes a wired service: the interface becomes en4 and "wifiname" is left out
// altogether.
Ref<Dictionary> Service(const char* dnsName, const char* domain, const char* wifiName) {
  Ref<Dictionary> service = Dictionary::create();
  service->set("dnsName", String::create(dnsName));
  service->set("domain", String::create(domain));
  service->set("ifname", String::create(wifiName ? "wlan0" : "en4"));
  if (wifiName) service->set("wifiname", String::create(wifiName));
  return service;
}

// A browse record: TXT values under "txt" and at the top level, as the discovery session builds it.
Ref<Dictionary> BrowseRecord(std::initializer_list<std::pair<const char*, wb::ValuePtr>> txtValues,
                             std::initializer_list<Ref<Dictionary>> services) {
  Ref<Dictionary> txt = Dictionary::create();
  Ref<Dictionary> record = Dictionary::create();
  for (const auto& [key, value] : txtValues) {
    txt->set(key, value);
    record->set(key, value);
  }
  record->set("txt", txt);
  record->set("name", String::create("Box"));
  Ref<Array> list = Array::create();
  for (const Ref<Dictionary>& service : services) list->append(service);
  // The key is set even for an empty list, so a test that needs a record without "services" has to
  // remove it.
  record->set("services", list);
  return record;
}

std::string Text(const wb::Value* value) { return value && value->asString() ? value->asString()->str() : "<none>"; }

TEST(BSUtilitiesIdentity, DeviceKindProductAndVersion) {
  // Product 118 is expected to give kind 2, a record without a product kind 1, and no record at
  // all 0.
  Ref<Dictionary> receiver = BrowseRecord({{"syWV", Number::create(118)}}, {});
  Ref<Dictionary> box = BrowseRecord({{"syWV", Number::create(120)}, {"syVs", String::create("7.3.1")}}, {});
  Ref<Dictionary> bare = BrowseRecord({}, {});
  EXPECT_EQ(BSUtilities_GetDeviceKind(receiver.get()), 2);
  EXPECT_TRUE(BSUtilities_IsSonacastProductRecord(receiver.get()));
  EXPECT_EQ(BSUtilities_GetDeviceKind(bare.get()), 1);
  EXPECT_EQ(BSUtilities_GetDeviceKindFromBaseStation(nullptr), 0);
  EXPECT_EQ(BSUtilities_GetProductID(box.get()), 120u);
  EXPECT_EQ(BSUtilities_GetProductID(bare.get()), 0u);
  EXPECT_EQ(BSUtilities_CopyProductName(box.get())->str(), "Wavebox Hub (model 120)");
  EXPECT_EQ(Text(BSUtilities_GetName(box.get())), "Box");

  // A version without a third part is older, so "7.3" fails while "7.4" passes on its second part.
  // The beta "7.3.1b9" comes before the final 7.3.1 and fails too.
  struct { const char* version; bool later; } cases[] = {
      {"7.3.1", true}, {"7.3.2", true}, {"7.4", true}, {"7.3", false}, {"7.3.1b9", false}, {"6.9.9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(BSUtilities_IsFirmware731OrLater(BrowseRecord({{"syVs", String::create(c.version)}}, {}).get()), c.later);
  }
  // 7.3.1 final with a non-zero build number is older than 7.3.1 final build 0.
  Ref<Dictionary> build3 = BrowseRecord({{"syVs", String::create("7.3.1f3")}}, {});
  EXPECT_FALSE(BSUtilities_IsFirmware731OrLater(build3.get()));
  // An unknown version counts as new enough, both for a record without "syVs" and for no record.
  EXPECT_TRUE(BSUtilities_IsFirmware731OrLater(bare.get()));
  EXPECT_TRUE(BSUtilities_IsFirmware731OrLater(nullptr));
}

TEST(BSUtilitiesFlags, SystemFlagBits) {
  // Each row lists the flags and the answers of all six helpers, so a bit that leaks into another
  // answer is caught as well. Adding 0x8000 to 0x10000 turns the last answer from true to false.
  struct { uint32_t flags; bool problem, unconfigured, wan, defaultPassword, restore, nonExtendable; } cases[] = {
      {0x20, true, false, false, false, false, false},
      {0x40 | 0x200, false, true, true, false, false, false},
      {0x2000 | 0x20000, false, false, false, true, true, false},
      {0x10000, false, false, false, false, false, true},
      {0x18000, false, false, false, false, false, false},  // both bits: may extend
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Ref<Dictionary> record = BrowseRecord({{"syFl", Number::create(c.flags)}}, {});
    EXPECT_EQ(BSUtilities_HasProblemFlag(record.get()), c.problem);
    EXPECT_EQ(BSUtilities_IsUnconfigured(record.get()), c.unconfigured);
    EXPECT_EQ(BSUtilities_HasWANLink(record.get()), c.wan);
    EXPECT_EQ(BSUtilities_UsesDefaultPassword(record.get()), c.defaultPassword);
    EXPECT_EQ(BSUtilities_HasRestoreProfile(record.get()), c.restore);
    EXPECT_EQ(BSUtilities_IsNonExtendable(record.get()), c.nonExtendable);
  }
  // A seed of zero counts as no seed, even though the key is present.
  EXPECT_FALSE(BSUtilities_HasHailnetSeed(BrowseRecord({{"hlSd", Number::create(0)}}, {}).get()));
  EXPECT_TRUE(BSUtilities_HasHailnetSeed(BrowseRecord({{"hlSd", Number::create(7)}}, {}).get()));
}

// The endings %3 and %4 tell apart services that otherwise share a name. The mixed record lists
// the wide-area service first and the wired local one last, so the selectors can't pass by taking
// the first entry: Any must reach the third service, while AnyLocal stops at the second, the first
// local one.
TEST(BSUtilitiesDNSNames, BySelector) {
  Ref<Dictionary> wifiOnly = BrowseRecord({}, {Service("Box._wavebox._tcp.local.%3", "local.", "Home")});
  Ref<Dictionary> mixed = BrowseRecord({}, {Service("Box._wavebox._tcp.example.com.%4", "example.com.", nullptr),
                                            Service("Box._wavebox._tcp.local.%3", "local.", "Home"),
                                            Service("Box._wavebox._tcp.local.%4", "local.", nullptr)});
  Ref<Dictionary> remote = BrowseRecord({}, {Service("Box._wavebox._tcp.example.com.%4", "example.com.", nullptr)});
  struct { const Dictionary* record; uint32_t selector; MXPStatus status; const char* name; } cases[] = {
      {wifiOnly.get(), kBSConnection_Any, 0, "Box._wavebox._tcp.local.%3"},
      {wifiOnly.get(), kBSConnection_WiredLocal, kMXPStatus_NotFound, nullptr},
      {wifiOnly.get(), kBSConnection_WideArea, kMXPStatus_NotFound, nullptr},
      {mixed.get(), kBSConnection_Any, 0, "Box._wavebox._tcp.local.%4"},
      {mixed.get(), kBSConnection_WiFi, 0, "Box._wavebox._tcp.local.%3"},
      {mixed.get(), kBSConnection_WideArea, 0, "Box._wavebox._tcp.example.com.%4"},
      {mixed.get(), kBSConnection_AnyLocal, 0, "Box._wavebox._tcp.local.%3"},
      {remote.get(), kBSConnection_Any, 0, "Box._wavebox._tcp.example.com.%4"},
      {remote.get(), kBSConnection_AnyLocal, kMXPStatus_NotFound, nullptr},
      {mixed.get(), 5, kMXPStatus_NotFound, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selector << " " << (c.name ? c.name : ""));
    const String* name = nullptr;
    // Must be an ASSERT: after an unexpected failure the name could still be null, and the next
    // line reads through it.
    ASSERT_EQ(BSUtilities_GetDNSNameForConnection(c.record, c.selector, &name), c.status);
    if (c.name) { EXPECT_EQ(name->str(), c.name); }
  }
  // One local service is enough to make the answer false, whatever else the record lists.
  EXPECT_TRUE(BSUtilities_IsWideAreaOnly(remote.get()));
  EXPECT_FALSE(BSUtilities_IsWideAreaOnly(mixed.get()));
  EXPECT_TRUE(BSUtilities_IsSeenOnWiFiNetwork(mixed.get(), "Home"));
  EXPECT_EQ(Text(BSUtilities_GetNetworkName(mixed.get())), "Home");
  Ref<Dictionary> noServices = BrowseRecord({{"raNm", String::create("Advertised")}}, {});
  // With the list gone, the name falls back to the advertised "raNm".
  noServices->remove("services");
  EXPECT_EQ(Text(BSUtilities_GetNetworkName(noServices.get())), "Advertised");
  // The service list is present here but has no Wi-Fi service, and there is no "raNm" either, so
  // no name results.
  EXPECT_EQ(BSUtilities_GetNetworkName(remote.get()), nullptr);
}

TEST(BSUtilitiesAddresses, CompareAsBytes) {
  Ref<Dictionary> record = BrowseRecord({{"raMA", String::create("00:11:22:33:44:55")},
                                         {"waMA", String::create("00:11:22:33:44:57")}}, {});
  // Same six bytes as the first address of the record above, but written with a one-digit first
  // byte and stored under another key.
  Ref<Dictionary> other = BrowseRecord({{"laMA", String::create("0:11:22:33:44:55")}}, {});
  EXPECT_TRUE(BSUtilities_RecordHasMACAddress(record.get(), "00-11-22-33-44-57"));
  EXPECT_FALSE(BSUtilities_RecordHasMACAddress(record.get(), "00:11:22:33:44:56"));
  // Text that isn't an address gives false rather than an error.
  EXPECT_FALSE(BSUtilities_RecordHasMACAddress(record.get(), "not an address"));
  // The order of the arguments matters: "raMA" of the first record is found under "laMA" of the
  // second, but the swapped call finds nothing.
  EXPECT_TRUE(BSUtilities_RecordsShareRadioMAC(record.get(), other.get()));
  EXPECT_FALSE(BSUtilities_RecordsShareRadioMAC(other.get(), record.get()));
  EXPECT_FALSE(BSUtilities_HasTwoRadioMACs(record.get()));
  Ref<Array> records = Array::create();
  records->append(other);
  records->append(record);
  // The record at index 0 lacks this address, so the search has to go on to 1.
  EXPECT_EQ(BSUtilities_IndexOfRecordWithMACAddress(records.get(), "00:11:22:33:44:57"), 1);
  Ref<Array> keys;
  ASSERT_EQ(BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(record.get(), &keys), kMXPStatus_NoError);
  // An ASSERT, since the lines below index into the array.
  ASSERT_EQ(keys->count(), 2u);
  EXPECT_EQ(keys->at(0)->asString()->str(), "00:11:22:33:44:57");  // "waMA" first
  EXPECT_EQ(BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(BrowseRecord({}, {}).get(), &keys), kMXPStatus_NotFound);
}

// "raCh" repeats the "phymodes" number, so a channel read back shows which radio it came from.
Ref<Dictionary> Radio(int64_t phymodes) {
  Ref<Dictionary> radio = Dictionary::create();
  radio->set("phymodes", Number::create(phymodes));
  radio->set("raCh", Number::create(phymodes));
  return radio;
}

// The 5 GHz radio comes first, so radio indexes run opposite to band numbers and a mix-up of the
// two is noticed. The steps build on each other: the channels must be read before the later call
// removes them.
TEST(BSUtilitiesRadios, BandMasksAndValues) {
  Ref<Dictionary> settings = Dictionary::create();
  Ref<Array> radios = Array::create();
  radios->append(Radio(0x10));  // 5 GHz only
  radios->append(Radio(0x04));  // 2.4 GHz only
  settings->set("radios", radios);
  EXPECT_EQ(BSUtilities_GetRadioIndexForBand(settings.get(), 1), 1);  // 2.4 GHz: bits 0x0E
  EXPECT_EQ(BSUtilities_GetRadioIndexForBand(settings.get(), 2), 0);  // 5 GHz: bits 0x70
  // Band 3 means either band only in the scan record search; here it is refused.
  EXPECT_EQ(BSUtilities_GetRadioIndexForBand(settings.get(), 3), -1);
  EXPECT_EQ(BSUtilities_GetRadioIndexForBand(Dictionary::create().get(), 1), -1);

  const wb::Value* channel = nullptr;
  ASSERT_EQ(BSUtilities_GetRadioValueForBand(settings.get(), 1, "raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel->asNumber()->int64Value(), 0x04);
  // Band 0 reads the first radio, hence 0x10.
  ASSERT_EQ(BSUtilities_GetRadioValueForBand(settings.get(), 0, "raCh", &channel), kMXPStatus_NoError);
  EXPECT_EQ(channel->asNumber()->int64Value(), 0x10);
  // Only the 5 GHz radio at index 0 may receive the name.
  ASSERT_EQ(BSUtilities_SetRadioValueForBand(settings.get(), 2, "raNm", String::create("Five")), kMXPStatus_NoError);
  EXPECT_TRUE(radios->at(0)->asDictionary()->contains("raNm"));
  EXPECT_FALSE(radios->at(1)->asDictionary()->contains("raNm"));
  // A null value removes the key, and band 0 applies that to both radios.
  ASSERT_EQ(BSUtilities_SetRadioValueForBand(settings.get(), 0, "raCh", nullptr), kMXPStatus_NoError);
  EXPECT_FALSE(radios->at(0)->asDictionary()->contains("raCh"));
  EXPECT_FALSE(radios->at(1)->asDictionary()->contains("raCh"));

  // An empty list is an error for band 0 too, not a write that succeeds by touching nothing.
  Ref<Dictionary> empty = Dictionary::create();
  empty->set("radios", Array::create());
  EXPECT_EQ(BSUtilities_SetRadioValueForBand(empty.get(), 0, "raCh", nullptr), kMXPStatus_OutOfRange);
  EXPECT_EQ(BSUtilities_GetRadioValueForBand(empty.get(), 0, "raCh", &channel), kMXPStatus_OutOfRange);
}

TEST(BSUtilitiesScanRecords, BandsBSSIDsAndPreferredNetworks) {
  // A null bssid leaves the key out.
  auto scan = [](const char* ssid, const char* bssid, int channel) {
    Ref<Dictionary> record = Dictionary::create();
    record->set("SSID_STR", String::create(ssid));
    if (bssid) record->set("BSSID", String::create(bssid));
    record->set("CHANNEL", Number::create(channel));
    return record;
  };
  // "Home" is on 5 GHz at index 0 and on 2.4 GHz at index 1. "Other" has no "BSSID" and stands in
  // front of "Late" to stop the address search there.
  Ref<Array> records = Array::create();
  records->append(scan("Home", "0:11:22:33:44:55", 36));
  records->append(scan("Home", "00:11:22:33:44:56", 6));
  records->append(scan("Other", nullptr, 1));
  records->append(scan("Late", "00:11:22:33:44:58", 1));
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithSSIDForBand("Home", 1, records.get()), 1);
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithSSIDForBand("Home", 2, records.get()), 0);
  // 2.4 GHz is tried first, so index 1 wins although the 5 GHz record comes earlier.
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithSSIDForBand("Home", 3, records.get()), 1);
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithSSIDForBand("Home", 4, records.get()), -1);
  // The start lies behind both "Home" records, and the search doesn't wrap round.
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithSSID("Home", 2, records.get()), -1);
  // The stored address has a one-digit first byte, so this match shows that bytes are compared,
  // not text.
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithBSSID("00:11:22:33:44:55", 0, records.get()), 0);
  // A record without "BSSID" ends the search.
  EXPECT_EQ(BSUtilities_IndexOfScanRecordWithBSSID("00:11:22:33:44:58", 0, records.get()), -1);

  auto entry = [](const char* name, double time) {
    Ref<Dictionary> e = Dictionary::create();
    e->set("name", String::create(name));
    e->set("WiFiShim_PreferredNetwork_TimeAssociated", Date::create(time));
    return e;
  };
  Ref<Array> entries = Array::create();
  entries->append(entry("first", 100));
  entries->append(entry("tie", 100));
  entries->append(entry("newest", 300));
  const Dictionary* found = nullptr;
  // The limit of 300 excludes the entry at exactly 300. Of the two left at 100, the one listed
  // first wins.
  ASSERT_EQ(BSUtilities_GetMostRecentPreferredNetwork(entries.get(), Date::create(300).get(), &found), 0);
  EXPECT_EQ(Text(found->get("name")), "first");
  ASSERT_EQ(BSUtilities_GetMostRecentPreferredNetwork(entries.get(), nullptr, &found), 0);
  EXPECT_EQ(Text(found->get("name")), "newest");
  // Every entry is later than 50, so nothing remains.
  EXPECT_EQ(BSUtilities_GetMostRecentPreferredNetwork(entries.get(), Date::create(50).get(), &found), kMXPStatus_NotFound);
}

TEST(BSUtilitiesSettings, DiskTasksAndLengths) {
  // A null errorKey leaves out the error entry.
  auto task = [](const char* status, const char* errorKey, int error) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("status", String::create(status));
    if (errorKey) entry->set(errorKey, Number::create(error));
    return entry;
  };
  Ref<Dictionary> settings = Dictionary::create();
  // The finished archive is added before the starting erase, so the order of the settings differs
  // from the fixed task order and the two ways of choosing give different tasks.
  settings->set("daSt", task("archiveComplete", "archiveError", -6722));
  settings->set("deSt", task("starting", nullptr, 0));
  uint32_t code = 0;
  Ref<Dictionary> entry = BSUtilities_CopyDiskTaskStatusEntry(settings.get(), &code);
  ASSERT_TRUE(entry);
  EXPECT_EQ(code, MXPCode("daSt"));  // first met in the settings' order
  uint32_t taskCode = 0;
  EXPECT_TRUE(BSUtilities_IsDiskTaskStarting(settings.get(), &taskCode));  // "deSt" comes first by rule
  EXPECT_EQ(taskCode, MXPCode("EraI"));
  // "deSt" is chosen first and is only starting, so the finished archive behind it isn't reported.
  EXPECT_FALSE(BSUtilities_IsDiskTaskComplete(settings.get(), nullptr));
  // Without "deSt" the archive becomes the chosen task, and its error of -6722 can be read.
  settings->remove("deSt");
  MXPStatus error = 0;
  EXPECT_TRUE(BSUtilities_IsDiskTaskComplete(settings.get(), &error));
  EXPECT_EQ(error, -6722);

  // 32 characters is the longest accepted and 33 the first refused.
  EXPECT_TRUE(BSUtilities_IsValidBasePassword(std::string(32, 'p').c_str()));
  EXPECT_FALSE(BSUtilities_IsValidBasePassword(std::string(33, 'p').c_str()));
  EXPECT_FALSE(BSUtilities_IsValidBasePassword(""));
  EXPECT_TRUE(BSUtilities_IsValidDiskPassword(std::string(64, 'p').c_str()));
  // WPA passphrases need at least eight characters: "password" has exactly eight, "short" only
  // five.
  EXPECT_TRUE(BSUtilities_IsValidWPAPassphrase("password"));
  EXPECT_FALSE(BSUtilities_IsValidWPAPassphrase("short"));
}

}  // namespace
