// The tests on cached settings, the radio-mode takeover and the replace
// decision, over settings put straight into the cache of a guess (an empty
// entry stands for a base station that could not be read), and the DHCP
// range check against a simulated base station.
#include "engines/autoguess/bs_autoguess_facts.h"

#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "host/byte_order.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

using autoguess_test::CodeList;
using autoguess_test::Radio;
using autoguess_test::Settings;
using autoguess_test::Words;

// A browse record without a name: any attempt to read its device fails at
// once and leaves an empty cache entry behind.
Ref<Dictionary> Record(const char* mac, uint32_t product, const char* version = "7.9.1",
                       uint32_t flags = 0, const char* mac2 = nullptr) {
  // The values are copied to the record's top level before "txt" itself is added, so the record
  // holds each of them twice. The two copies are independent afterwards: removing "syFl" from the
  // dictionary under "txt" leaves the top-level "syFl" in place. Several tests use this to make
  // the two levels disagree.
  auto txt = Dictionary::create();
  txt->set("syVs", wb::MakeString(version));
  txt->set("syWV", wb::MakeNumber(product));
  txt->set("syFl", wb::MakeNumber(flags));
  txt->set("raMA", wb::MakeString(mac));
  if (mac2) txt->set("raM2", wb::MakeString(mac2));
  auto record = Dictionary::create();
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  return record;
}

// Gives each test its own guess with an empty settings cache, which the tests fill by hand.
// Nothing here talks to a device: a look-up either meets a seeded entry or fails on a record that
// has no name.
class FactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BSAutoGuess_Create(&m_guess), kMXPStatus_NoError);
    // The cache must exist before seed() runs, because seed() writes through this pointer without
    // a check.
    m_guess->settingsCache = Dictionary::create();
  }
  void TearDown() override { EXPECT_EQ(BSAutoGuess_Release(m_guess), kMXPStatus_NoError); }

  // Writes the entry under exactly the text given, bypassing the normalisation of
  // _SetCachedSettingsForBaseStation; the look-up test needs this to plant keys in unusual forms.
  // The cache shares the dictionary with the caller, so a test that keeps its own reference can
  // change the cached settings afterwards.
  void seed(const char* mac, Ref<Dictionary> settings) {
    m_guess->settingsCache->set(mac, std::move(settings));
  }
  // Look-ups that meet this entry report kMXPStatus_NotFound, and the tests that return only a
  // bool fall back to their default or to the TXT record.
  void unreadable(const char* mac) { seed(mac, Dictionary::create()); }

  AutoGuessContextRef m_guess = nullptr;
};

// These are already in the cache's normalised form, so the same text serves as cache key and as
// "raMA". The ones ending in 2 stand for the second radio of the same base station. The leading 02
// marks locally administered addresses, which no manufacturer assigns.
constexpr char kNew[] = "02:10:00:00:00:01";
constexpr char kNew2[] = "02:10:00:00:00:02";
constexpr char kOld[] = "02:20:00:00:00:01";
constexpr char kOld2[] = "02:20:00:00:00:02";

// The first two cases are decided by the settings' network mode alone. All others have an empty
// cache entry and are judged from the record: a network name counts only while flags are present
// with bits 15 and 16 clear, and only if neither radio of the base station shows up in the scan as
// a network of its own.
TEST_F(FactsTest, StationModeFromSettingsAndFromTheTXTRecord) {
  // The network name differs from the "Attic" of the TXT record, so a case with a scan can be
  // decided only by comparing the BSSID with the record's radio addresses.
  auto scanned = [](const char* bssid) {
    auto list = Array::create();
    auto record = Dictionary::create();
    record->set("SSID_STR", wb::MakeString("Neighbour"));
    record->set("BSSID", wb::MakeString(bssid));
    list->append(record);
    return list;
  };
  // Builds the record's "services" list with one entry. It is used in the case where the TXT
  // record has no "raNm", so the expected "Loft" can come only from here.
  auto wifiService = [](const char* name) {
    auto service = Dictionary::create();
    service->set("domain", wb::MakeString("local."));
    service->set("wifiname", wb::MakeString(name));
    auto services = Array::create();
    services->append(service);
    return services;
  };
  struct Case {
    const char* name;
    Ref<Dictionary> settings;  // null: unreadable
    uint32_t flags;
    // When false, "syFl" is removed from the TXT record. That is different from flags of 0: with 0
    // the case named "TXT name" yields "Attic", while without flags no station mode is reported.
    bool withFlags = true;
    bool withNetworkName = true;
    const char* mac2 = nullptr;
    Ref<Array> scan = nullptr;
    Ref<Array> services = nullptr;
    const char* expected = nullptr;  // the network it joins; null: not in station mode
    // Puts "raM2" on the record but not in its "txt", so the two levels disagree about the second
    // radio. The expected answer is then no station mode, although flags and name alone would give
    // "Attic".
    bool secondRadioOnlyAtTopLevel = false;
    // clang-format off
  } cases[] = {
      {"settings: joins",
       Settings(kOld, {}, Radio{1, "Home"}), 0, true, true, nullptr, nullptr, nullptr, "Home"},
      {"settings: creates",
       Settings(kOld, {}, Radio{0, "Home"}), 0, true, true, nullptr, nullptr, nullptr, nullptr},
      {"unreadable: TXT name", nullptr, 0, true, true, nullptr, nullptr, nullptr, "Attic"},
      {"unreadable: its radio seen in the scan",
       nullptr, 0, true, true, nullptr, scanned("02:20:00:00:00:01"), nullptr, nullptr},
      {"unreadable: its radio in another text form in the scan",
       nullptr, 0, true, true, nullptr, scanned("02-20-00-00-00-01"), nullptr, nullptr},
      {"unreadable: its second radio seen in the scan",
       nullptr, 0, true, true, kOld2, scanned(kOld2), nullptr, nullptr},
      {"unreadable: another network in the scan",
       nullptr, 0, true, true, kOld2, scanned("02:30:00:00:00:01"), nullptr, "Attic"},
      {"unreadable: flag 15", nullptr, 1u << 15, true, true, nullptr, nullptr, nullptr, nullptr},
      {"unreadable: flag 16", nullptr, 1u << 16, true, true, nullptr, nullptr, nullptr, nullptr},
      {"unreadable: no flags", nullptr, 0, false, true, nullptr, nullptr, nullptr, nullptr},
      {"unreadable: the Wi-Fi service's network",
       nullptr, 0, true, false, nullptr, nullptr, wifiService("Loft"), "Loft"},
      {"unreadable: no network name", nullptr, 0, true, false, nullptr, nullptr, nullptr, nullptr},
      {"unreadable: a second radio the TXT record lacks",
       nullptr, 0, true, true, nullptr, nullptr, nullptr, nullptr, true},
  };
  // clang-format on
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same key, so an entry left from the previous case would decide the next
    // one.
    m_guess->settingsCache->removeAll();
    if (c.settings)
      seed(kOld, c.settings);
    else
      unreadable(kOld);
    Ref<Dictionary> record = Record(kOld, 120, "7.9.1", c.flags, c.mac2);
    // This points into the record itself, so the edits below change the record's TXT data without
    // setting it again. The top-level copies made by Record() stay as they were.
    Dictionary* txt = record->get("txt")->asDictionary();
    if (c.withNetworkName) txt->set("raNm", wb::MakeString("Attic"));
    if (!c.withFlags) txt->remove("syFl");
    if (c.services) record->set("services", c.services);
    if (c.secondRadioOnlyAtTopLevel) record->set("raM2", wb::MakeString(kOld2));
    Ref<String> network;
    EXPECT_EQ(_BaseStationIsInSTAMode(m_guess, record.get(), c.scan.get(), &network),
              c.expected != nullptr);
    // A missing name and an empty one count as the same here. When no station mode is expected,
    // the check also makes sure that no network name is handed out.
    EXPECT_EQ(network ? network->str() : std::string(), c.expected ? c.expected : "");
  }
}

// Settings stored for a record replace its entry, found under either
// radio's address, with one under its first radio's address.
TEST_F(FactsTest, StoredSettingsReplaceTheEntryOfEitherRadio) {
  // The old entry sits under the second radio's address only, so storing has to look for both
  // addresses to find and remove it.
  unreadable(kOld2);
  Ref<Dictionary> record = Record("02:20:00:00:00:01", 120, "7.9.1", 0, kOld2);
  // Only the top-level address gets the hyphen form. The new entry must still end up under the
  // colon form in kOld, which the check on get(kOld) below relies on.
  record->set("raMA", wb::MakeString("02-20-00-00-00-01"));
  Ref<Dictionary> settings = Settings(kOld, {"11ac"});
  EXPECT_EQ(_SetCachedSettingsForBaseStation(m_guess, record.get(), settings.get(), false),
            kMXPStatus_NoError);
  // One entry means that the empty one under kOld2 is gone. Had it stayed beside the new one, the
  // base station would have both an unreadable and a readable entry.
  ASSERT_EQ(m_guess->settingsCache->count(), 1u);
  // Compares pointers: the cache holds the very dictionary that was passed in, not a copy of it.
  EXPECT_EQ(m_guess->settingsCache->get(kOld), settings.get());
  Ref<Dictionary> found;
  EXPECT_EQ(_GetCachedSettingsForBaseStation(m_guess, record.get(), false, &found),
            kMXPStatus_NoError);
  EXPECT_EQ(found.get(), settings.get());
}

// During a guess the cache is looked up through an index of its keys by
// address; it finds the entry a pass over the keys finds, first in order
// among the text forms of one address, adds the entry of an unreadable base
// station once, and follows entries replaced during the guess.
TEST_F(FactsTest, ALookUpFindsTheSameEntryDuringAGuessAsOutside) {
  struct Case {
    const char* name;
    // The order matters: when several keys name the same address, the first one seeded must be
    // found. With "2:20:0:0:0:a" before "02:20:00:00:00:0a" the short form wins, and with the
    // order reversed the long one does.
    std::vector<const char*> keys;
    const char* radio;
    const char* radio2;
    const char* expected;  // the key whose settings are found; null: none
  } cases[] = {
      {"normalised key", {"02:20:00:00:00:0a"}, "02-20-00-00-00-0A", nullptr, "02:20:00:00:00:0a"},
      {"another text form", {"02-20-00-00-00-0A"}, "02:20:00:00:00:0a", nullptr, "02-20-00-00-00-0A"},
      {"text after the address", {"02:20:00:00:00:0a (old)"}, "02:20:00:00:00:0a", nullptr, "02:20:00:00:00:0a (old)"},
      {"first of two forms", {"2:20:0:0:0:a", "02:20:00:00:00:0a"}, "02:20:00:00:00:0a", nullptr, "2:20:0:0:0:a"},
      {"normalised form first", {"02:20:00:00:00:0a", "2:20:0:0:0:a"}, "2:20:0:0:0:A", nullptr, "02:20:00:00:00:0a"},
      {"no address", {"02:20:00:00:00:0a", "attic"}, "attic", nullptr, "attic"},
      {"second radio", {"02:20:00:00:00:02"}, "02:20:00:00:00:01", "02:20:00:00:00:02", "02:20:00:00:00:02"},
      {"first radio before second", {"02:20:00:00:00:02", "02:20:00:00:00:01"}, "02:20:00:00:00:01",
       "02:20:00:00:00:02", "02:20:00:00:00:01"},
      {"none", {"02:20:00:00:00:03", "attic"}, "02:20:00:00:00:01", nullptr, nullptr},
  };
  // The key of the entry holding `settings`, "stored", or "none".
  auto keyOf = [&](const Dictionary* settings, const Dictionary* stored) -> std::string {
    // Entries are recognised by identity, not by content. The stored settings are tested for first
    // because after the replacement they are in the cache too, and the loop would report their key
    // instead.
    if (settings && settings == stored) return "stored";
    for (const auto& entry : *m_guess->settingsCache) {
      if (settings && entry.value.get() == settings) return entry.key->asString()->str();
    }
    return "none";
  };
  // What a look-up, a second one, a replacement and a look-up after it find,
  // and how many entries the cache has then.
  auto lookUps = [&](const Case& c, bool duringAGuess) {
    // Each run starts from a new dictionary, since the previous run has replaced or added entries.
    m_guess->settingsCache = Dictionary::create();
    for (const char* key : c.keys) seed(key, Settings(key, {}));
    // The scope is entered only after seeding, because seed() changes the cache behind the back of
    // the functions that keep the index current. Being optional, it covers the rest of the lambda
    // when wanted and does not exist otherwise, so both runs share the same code.
    std::optional<AutoGuessSettingsCacheScope> scope;
    if (duringAGuess) scope.emplace(m_guess);
    Ref<Dictionary> record = Record(c.radio, 120, "7.9.1", 0, c.radio2);
    Ref<Dictionary> stored = Settings(c.radio, {"11ac"});
    std::vector<std::string> seen;
    // Steps 0 and 1 are plain look-ups; step 2 stores new settings first and then looks up. In the
    // case "none", step 0 fails to read the device and leaves an empty entry, step 1 must meet
    // that entry instead of adding another, and step 2 replaces it. Two seeded keys thus end as
    // three entries.
    for (int step = 0; step < 3; ++step) {
      if (step == 2) {
        EXPECT_EQ(_SetCachedSettingsForBaseStation(m_guess, record.get(), stored.get(), false), kMXPStatus_NoError);
      }
      Ref<Dictionary> found;
      const MXPStatus status = _GetCachedSettingsForBaseStation(m_guess, record.get(), false, &found);
      // Status and key go into one text, such as "0 attic" or "-6727 none", so that two runs can
      // be compared as lists of strings.
      seen.push_back(std::to_string(status) + " " + keyOf(found.get(), stored.get()));
    }
    seen.push_back(std::to_string(m_guess->settingsCache->count()) + " entries");
    return seen;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run without the index is the reference. Only its first look-up is held against a fixed
    // expectation; the run with the index must then match all four strings, including the number
    // of entries at the end.
    const std::vector<std::string> outside = lookUps(c, false);
    EXPECT_EQ(outside[0], c.expected ? std::string("0 ") + c.expected : std::string("-6727 none"));
    EXPECT_EQ(lookUps(c, true), outside);
  }
}

TEST_F(FactsTest, TestsOnCachedSettings) {
  Ref<Dictionary> settings =
      Settings(kOld, {"11ac"}, Radio{0, "Home", std::nullopt, std::nullopt, true});
  // The first word is not counted. Of the remaining 1, 0, 1 two are non-zero, hence the expected
  // count of 2.
  settings->set("PHYS", Words({1, 1, 0, 1}));
  settings->set("raNA", wb::MakeBoolean(true));
  settings->set("waIP", wb::MakeString("17.1.2.3"));
  // The test keeps its reference to the dictionary, so the later changes to "waIP" and "PHYS" take
  // effect in the cache without seeding again.
  seed(kOld, settings);
  unreadable(kNew);
  Ref<Dictionary> readable = Record(kOld, 120);
  // Flag 16 is set so that create mode comes out false from the TXT record; the record without
  // flags further down gives true for the same unreadable base station.
  Ref<Dictionary> unread = Record(kNew, 120, "7.9.1", 1u << 16);

  // Starts at a value that no check expects, so the function has to write the count itself.
  uint32_t ports = 9;
  EXPECT_EQ(_BaseStationCountOfLANPortsInUse(m_guess, readable.get(), &ports), kMXPStatus_NoError);
  EXPECT_EQ(ports, 2u);
  EXPECT_EQ(_BaseStationCountOfLANPortsInUse(m_guess, unread.get(), &ports), kMXPStatus_NotFound);
  bool has = false;
  EXPECT_EQ(_BaseStationHasFeature(m_guess, readable.get(), MXPCode("11ac"), &has),
            kMXPStatus_NoError);
  EXPECT_TRUE(has);
  // An absent feature is an answer, not an error: the status stays kMXPStatus_NoError. The
  // variable still holds true from the call before, so the function must also write the false.
  EXPECT_EQ(_BaseStationHasFeature(m_guess, readable.get(), MXPCode("sOnc"), &has),
            kMXPStatus_NoError);
  EXPECT_FALSE(has);
  EXPECT_EQ(_BaseStationHasFeature(m_guess, unread.get(), MXPCode("11ac"), &has),
            kMXPStatus_NotFound);
  EXPECT_TRUE(_BaseStationIsNATEnabled(m_guess, readable.get()));
  // These functions have no status to return, so a caller cannot tell "off" from "could not be
  // read"; both are false.
  EXPECT_FALSE(_BaseStationIsNATEnabled(m_guess, unread.get()));
  EXPECT_TRUE(_BaseStationIsCreatingGuestNetwork(m_guess, readable.get()));
  EXPECT_FALSE(_BaseStationIsCreatingGuestNetwork(m_guess, unread.get()));
  // Create mode from the settings; unreadable: from TXT flag 16.
  EXPECT_TRUE(_BaseStationIsInCreateMode(m_guess, readable.get()));
  EXPECT_FALSE(_BaseStationIsInCreateMode(m_guess, unread.get()));
  EXPECT_TRUE(_BaseStationIsInCreateMode(m_guess, Record(kNew, 120).get()));

  // Covers private and link-local ranges as well as text that does not parse. The address with a
  // trailing space shows that the whole text must be an address, not just its beginning. The null
  // entry stands for settings without "waIP".
  struct Address {
    const char* text;
    bool routable;
  } addresses[] = {{"17.1.2.3", true},     {"10.0.1.7", false},  {"192.168.1.20", false},
                   {"169.254.3.4", false}, {"17.1.2.3 ", false}, {"no address", false},
                   {nullptr, false}};
  for (const Address& a : addresses) {
    SCOPED_TRACE(a.text ? a.text : "<none>");
    if (a.text)
      settings->set("waIP", wb::MakeString(a.text));
    else
      settings->remove("waIP");
    EXPECT_EQ(_BaseStationHasPublicRoutableIP(m_guess, readable.get()), a.routable);
  }
  // With only the first word present there are no LAN ports to count. That gives 0 with success,
  // not an error.
  settings->set("PHYS", Words({1}));
  EXPECT_EQ(_BaseStationCountOfLANPortsInUse(m_guess, readable.get(), &ports), kMXPStatus_NoError);
  EXPECT_EQ(ports, 0u);
}

// Each case sets the new base station's features against the existing radio's mode. An existing
// radio that joins a network needs "BSTA". For one that creates a network, "noLS" rules out
// wireless mode 2, "noMM" rules out mode 4, and "noLS" rules out mode 4 only together with the
// turbo setting. A missing wireless mode does not prevent the takeover.
TEST_F(FactsTest, RadioModeTakeover) {
  struct Case {
    const char* name;
    std::vector<const char*> features;  // the new base station's
    Radio existing;
    bool newReadable = true;
    bool canTakeOver;
    // clang-format off
  } cases[] = {
      {"existing joins, new cannot", {}, Radio{1}, true, false},
      {"existing joins, new can", {"BSTA"}, Radio{1}, true, true},
      {"no mode limits", {}, Radio{0, "Home", 2}, true, true},
      {"mode 2 without legacy support", {"noLS"}, Radio{0, "Home", 2}, true, false},
      {"mode 2 without mixed mode", {"noMM"}, Radio{0, "Home", 2}, true, true},
      {"mode 5 without legacy support", {"noLS"}, Radio{0, "Home", 5}, true, true},
      {"mode 4 without mixed mode", {"noMM"}, Radio{0, "Home", 4}, true, false},
      {"mode 4 without legacy support, turbo", {"noLS"}, Radio{0, "Home", 4, true}, true, false},
      {"mode 4 without legacy support", {"noLS"}, Radio{0, "Home", 4, false}, true, true},
      {"no wireless mode", {"noLS"}, Radio{0}, true, true},
      {"new unreadable", {}, Radio{1}, false, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_guess->settingsCache->removeAll();
    // Only the new base station is ever unreadable here; the existing one always has settings. The
    // unreadable case uses a joining radio without "BSTA", which would fail if the features could
    // be read, so its true comes from the failed read.
    if (c.newReadable)
      seed(kNew, Settings(kNew, c.features));
    else
      unreadable(kNew);
    seed(kOld, Settings(kOld, {}, c.existing));
    // The new record goes first and the existing one second. Both are plain dictionaries, so the
    // compiler would not notice if they were swapped.
    EXPECT_EQ(_NewBaseStationCanTakeOverRadioMode(m_guess, Record(kNew, 120).get(),
                                                  Record(kOld, 120).get()),
              c.canTakeOver);
  }
}

// The replace decision. Products 3 and 102 and firmware before 7.3.1 are
// decided from the record alone; then the LAN ports of product 104, the
// audio port, the Ethernet ports, dual band and 802.11ac.
TEST_F(FactsTest, ReplaceDecision) {
  constexpr uint32_t kAudioInUse = kBSAutoGuessTXTFlag_AudioPortInUse;
  const Radio joins{1};  // an existing radio the new base station cannot take over without BSTA
  struct Case {
    const char* name;
    uint32_t oldProduct;
    const char* oldVersion;
    uint32_t oldFlags;
    bool oldDualBand;
    // Left empty, the existing settings have no "PHYS" at all. The first word is not a LAN port:
    // {1, 1, 1, 0} means two LAN cables, too many for product 115 in these cases, and {1, 0, 1, 0}
    // means one, which fits.
    std::optional<std::vector<uint32_t>> phys;  // the existing settings' PHYS
    // Mind the two kinds of empty in the table: a bare {} is no value and makes the base station
    // unreadable, whereas std::vector<const char*>{} is a readable one without any features.
    std::optional<std::vector<const char*>>
        oldFeatures;  // none: the existing base station is unreadable
    Radio oldRadio;
    uint32_t newProduct;
    bool newDualBand;
    std::optional<std::vector<const char*>>
        newFeatures;  // none: the new base station is unreadable
    // Mode and status are expected separately, because a failed read does not settle the mode:
    // over an unreadable product 108 the new base station still gets eReplaceMode_Inferior
    // together with kMXPStatus_NotFound, over product 119 eReplaceMode_NotInferior with the same
    // status.
    eReplaceMode mode;
    MXPStatus status;
    // clang-format off
  } cases[] = {
      {"product 3",
       3, "7.9.1", 0, false, {}, {}, {}, 120, true, {}, eReplaceMode_Unconfigurable, 0},
      {"product 102",
       102, "7.9.1", 0, false, {}, {}, {}, 120, true, {}, eReplaceMode_Unconfigurable, 0},
      {"firmware 7.3.0",
       120, "7.3.0", 0, false, {}, {}, {}, 120, true, {}, eReplaceMode_OldFirmware, 0},
      {"product 104 with two LAN ports in use",
       104, "7.9.1", 0, false, std::vector<uint32_t>{1, 1, 0, 1},
       std::vector<const char*>{}, {},
       120, false, std::vector<const char*>{}, eReplaceMode_Inferior, 0},
      {"product 104 with one LAN port in use",
       104, "7.9.1", 0, false, std::vector<uint32_t>{1, 1, 0, 0},
       std::vector<const char*>{}, {},
       120, false, std::vector<const char*>{}, eReplaceMode_NotInferior, 0},
      {"audio port in use, new without sOnc",
       120, "7.9.1", kAudioInUse, false, {}, std::vector<const char*>{}, {},
       120, true, std::vector<const char*>{"11ac"}, eReplaceMode_NotInferior, 0},
      {"audio port in use, new with sOnc",
       120, "7.9.1", kAudioInUse, false, {}, std::vector<const char*>{}, {}, 120, true,
       std::vector<const char*>{"sOnc"}, eReplaceMode_Inferior, 0},
      {"more Ethernet ports, the LAN cables do not fit",
       120, "7.9.1", 0, false, std::vector<uint32_t>{1, 1, 1, 0},
       std::vector<const char*>{}, {},
       115, true, std::vector<const char*>{}, eReplaceMode_NotInferior, 0},
      {"more Ethernet ports, the LAN cable fits",
       120, "7.9.1", 0, false, std::vector<uint32_t>{1, 0, 1, 0},
       std::vector<const char*>{}, {},
       115, true, std::vector<const char*>{}, eReplaceMode_Inferior, 0},
      {"dual band over single band, takeover fails",
       120, "7.9.1", 0, false, {}, std::vector<const char*>{}, joins, 120, true,
       std::vector<const char*>{}, eReplaceMode_Inferior, 0},
      {"dual band over dual band",
       120, "7.9.1", 0, true, {}, std::vector<const char*>{}, {}, 120, true,
       std::vector<const char*>{}, eReplaceMode_NotInferior, 0},
      {"11ac over none",
       120, "7.9.1", 0, false, {}, std::vector<const char*>{}, {}, 120, false,
       std::vector<const char*>{"11ac"}, eReplaceMode_Inferior, 0},
      {"11ac over none, takeover fails",
       120, "7.9.1", 0, false, {}, std::vector<const char*>{}, joins, 120, false,
       std::vector<const char*>{"11ac"}, eReplaceMode_NotInferior, 0},
      {"11ac over 11ac",
       120, "7.9.1", 0, false, {}, std::vector<const char*>{"11ac"}, {}, 120, false,
       std::vector<const char*>{"11ac"}, eReplaceMode_NotInferior, 0},
      {"11ac over an unreadable product 108",
       108, "7.9.1", 0, false, {}, {}, {}, 120, false, std::vector<const char*>{"11ac"},
       eReplaceMode_Inferior, kMXPStatus_NotFound},
      {"11ac over an unreadable product 119",
       119, "7.9.1", 0, false, {}, {}, {}, 120, false, std::vector<const char*>{"11ac"},
       eReplaceMode_NotInferior, kMXPStatus_NotFound},
      {"new unreadable", 120, "7.9.1", 0, false, {}, std::vector<const char*>{}, {}, 120, false, {},
       eReplaceMode_NotInferior, kMXPStatus_NotFound},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_guess->settingsCache->removeAll();
    // For these cases the cache stays empty on purpose. An attempt to read either device would
    // leave an empty entry behind, which the count at the end of the loop would reveal.
    const bool fromRecordAlone =
        c.mode == eReplaceMode_Unconfigurable || c.mode == eReplaceMode_OldFirmware;
    if (!fromRecordAlone) {
      if (c.oldFeatures) {
        Ref<Dictionary> settings = Settings(kOld, *c.oldFeatures, c.oldRadio);
        if (c.phys) settings->set("PHYS", Words(*c.phys));
        seed(kOld, settings);
      } else {
        unreadable(kOld);
      }
      if (c.newFeatures)
        seed(kNew, Settings(kNew, *c.newFeatures));
      else
        unreadable(kNew);
    }
    Ref<Dictionary> existing = Record(kOld, c.oldProduct, c.oldVersion, c.oldFlags);
    // The second radio's address is added at the top level only; the TXT data is left without it.
    // The new record is given its second radio the same way.
    if (c.oldDualBand) existing->set("raM2", wb::MakeString(kOld2));
    Ref<Dictionary> candidate = Record(kNew, c.newProduct);
    if (c.newDualBand) candidate->set("raM2", wb::MakeString(kNew2));
    // Starts at a value other than 0, so a case that expects eReplaceMode_NotInferior also checks
    // that the function writes its result.
    eReplaceMode mode = eReplaceMode_OldFirmware;
    EXPECT_EQ(_ShouldNewBaseStationReplaceExistingBaseStation(m_guess, candidate.get(),
                                                              existing.get(), &mode),
              c.status);
    EXPECT_EQ(mode, c.mode);
    // Nothing was read for the decisions the record makes alone.
    if (fromRecordAlone) { EXPECT_EQ(m_guess->settingsCache->count(), 0u); }
  }
  // Starts as eReplaceMode_Inferior so that the last check of this test shows the mode being set
  // back to 0 by a call that fails.
  eReplaceMode mode = eReplaceMode_Inferior;
  EXPECT_EQ(_ShouldNewBaseStationReplaceExistingBaseStation(m_guess, nullptr,
                                                            Record(kOld, 120).get(), &mode),
            kMXPStatus_BadArgument);
  Ref<Dictionary> noProduct = Record(kOld, 120);
  // Takes the product out of the TXT data only; the top-level "syWV" is still there.
  noProduct->get("txt")->asDictionary()->remove("syWV");
  EXPECT_EQ(_ShouldNewBaseStationReplaceExistingBaseStation(m_guess, Record(kNew, 120).get(),
                                                            noProduct.get(), &mode),
            kMXPStatus_NotFound);
  EXPECT_EQ(mode, eReplaceMode_NotInferior);
}

// The DHCP range of a handle's configuration against the WAN address the
// device has now, read again from the device.
TEST(ConflictingDHCPRange, AgainstTheDevicesCurrentWANAddress) {
  wb::testing::SimulatedDevice device;
  ASSERT_EQ(device.init("basestation_wipl"), kMXPStatus_NoError);
  // The range is set through the handle, so it belongs to the configuration the handle carries.
  // The WAN address below is set on the simulated device instead, and the function has to bring
  // the two together.
  for (const auto& [code, value] : {std::pair{"dhBg", "10.0.1.2"}, {"dhEn", "10.0.1.200"}}) {
    ASSERT_EQ(BSSetPropertyCF(device.ref, code, wb::MakeString(value).get()), kMXPStatus_NoError);
  }
  ASSERT_EQ(BSSetPropertyBool(device.ref, "raDS", true), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyBool(device.ref, "raNA", true), kMXPStatus_NoError);
  struct Case {
    const char* wanAddress;
    bool conflict;
  } cases[] = {{"17.5.5.5", false}, {"10.0.1.7", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanAddress);
    // The address changes on the device without the handle being told. The range stays the same in
    // both cases, so the answer can change from false to true only if the function reads the
    // address again.
    ASSERT_EQ(device.sim.setProperty(MXPCode("waIP"), *wb::MakeString(c.wanAddress)),
              kMXPStatus_NoError);
    EXPECT_EQ(_ConflictingDHCPRange(device.ref), c.conflict);
  }
  // A range end that is no address conflicts.
  ASSERT_EQ(device.sim.setProperty(MXPCode("waIP"), *wb::MakeString("17.5.5.5")),
            kMXPStatus_NoError);
  // The WAN address is back at the one that did not conflict, so the malformed end of the range is
  // the only thing left to cause a conflict.
  ASSERT_EQ(BSSetPropertyCF(device.ref, "dhEn", wb::MakeString("10.0.1.x").get()),
            kMXPStatus_NoError);
  EXPECT_TRUE(_ConflictingDHCPRange(device.ref));
  ASSERT_EQ(BSSetPropertyCF(device.ref, "dhEn", wb::MakeString("10.0.1.200").get()),
            kMXPStatus_NoError);
  // Having no conflict again before the device is stopped makes sure that the next result is due
  // to the failed read and not to a leftover of the malformed address.
  EXPECT_FALSE(_ConflictingDHCPRange(device.ref));
  // A device that cannot be read again conflicts.
  device.sim.stop();
  EXPECT_TRUE(_ConflictingDHCPRange(device.ref));
  // Without a handle nothing can be checked, and the answer is again a conflict: false is given
  // only when the range has actually been compared.
  EXPECT_TRUE(_ConflictingDHCPRange(nullptr));
}

}  // namespace

namespace {

TEST(NetworkAndRouterInfo, OfADeviceHandle) {
  wb::testing::SimulatedDevice device;
  ASSERT_EQ(device.init("basestation_wipl"), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyInt(device.ref, "bsRM", 3), kMXPStatus_NoError);
  // Both start at values the checks do not expect: 99 is none of the network modes, and 0 is not
  // the router mode 3 set above. A function that left them alone would fail.
  uint32_t mode = 99, routerMode = 0;
  Ref<String> name;
  ASSERT_EQ(_NetworkAndRouterInfoFromInstance(device.ref, &mode, &name, &routerMode),
            kMXPStatus_NoError);
  EXPECT_EQ(mode, kBSNetworkMode_Create);
  // This must stop the test on failure, because the next line dereferences the name.
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->empty());
  EXPECT_EQ(routerMode, kBSRouterMode_Bridge);
  // All three outs are valid here, so the missing handle alone accounts for
  // kMXPStatus_BadArgument.
  EXPECT_EQ(_NetworkAndRouterInfoFromInstance(nullptr, &mode, &name, &routerMode),
            kMXPStatus_BadArgument);
}

}  // namespace
