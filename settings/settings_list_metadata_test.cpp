/*
 * Checks the list metadata records that SettingsContext_CopyListMetaData builds for setting keys
 * on a dual-band base station. Each test first puts device values, features or the editing flag in
 * place, then asks for a record, because the record is built from the state of the context at that
 * moment. Whole records are compared with stored property lists, one for viewing and one for
 * editing, while other tests pick out limits, defaults, levels and error statuses. The static
 * helpers accept a missing record, so a failed build shows up as failed expectations and not as a
 * crash.
 */
#include "settings/settings_list_metadata.h"

#include "core/values/property_list_file.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref.h"
#include "host/values/xml_plist.h"
#include "settings/settings_presentation.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;

// Every key with a template.
constexpr const char* kTemplateKeys[] = {"pmTa",
                                         "bsBT",
                                         "usrd",
                                         "6fwl",
                                         "tACL",
                                         "MaSt",
                                         "DRes",
                                         "Prof",
                                         "fire",
                                         "prnR",
                                         "bsFE",
                                         "problemCodes",
                                         "problemCodes.ignored",
                                         "connectionStats"};

std::string XmlText(const wb::Value* value) {
  std::vector<uint8_t> bytes;
  if (!value || PropertyList_WriteXML(*value, &bytes) != kMXPStatus_NoError) return "<none>";
  return std::string(bytes.begin(), bytes.end());
}

Ref<Dictionary> Entry(std::initializer_list<std::pair<const char*, ValuePtr>> entries) {
  Ref<Dictionary> entry = Dictionary::create();
  for (const auto& [key, value] : entries) entry->set(key, value);
  return entry;
}

// Gives {dhcpReservations=[{ipv4Address=...}, ...]} with one dictionary for each address, in the
// order passed. The tests also pass unsorted addresses.
Ref<Dictionary> Reservations(std::initializer_list<const char*> addresses) {
  Ref<wb::Array> list = wb::Array::create();
  for (const char* address : addresses) list->append(Entry({{"ipv4Address", MakeString(address)}}));
  return Entry({{"dhcpReservations", list}});
}

// The dual-band base station with a DHCP range 10.0.1.2 to 10.0.1.200 whose
// first address is reserved, and room for four profiles.
class ListMetaDataTest : public wb::settings_testing::ReadDualBandContextTest {
 protected:
  // The base class comes first because it makes the target and context that the lines below write
  // to. One test calls this again to start over.
  void SetUp() override {
    ReadDualBandContextTest::SetUp();
    BSAddFeature(target(), MXPCode("DRes"));
    set("dhBg", MakeString("10.0.1.2"));
    set("dhEn", MakeString("10.0.1.200"));
    set("DRes", Reservations({"10.0.1.2"}));
    setRead("maPr", MakeNumber(4));
  }
  // A value only the device sets, as a read stores it.
  void setRead(const char* path, ValuePtr value) {
    // A fatal assertion in a helper ends only the helper. The test goes on after a failed store,
    // with the old value still in its place.
    ASSERT_EQ(BSSetPropertyCFOrig(target(), path, value.get()), kMXPStatus_NoError) << path;
  }
  // Expects success, so tests of failing keys call SettingsContext_CopyListMetaData themselves. On
  // failure the result is empty, which the lookups below accept.
  Ref<Dictionary> record(const char* key) {
    Ref<Dictionary> record;
    EXPECT_EQ(SettingsContext_CopyListMetaData(context(), key, &record), kMXPStatus_NoError) << key;
    return record;
  }
  // The returned pointer belongs to the record, so the caller must keep the record's Ref alive
  // while using it.
  static const wb::Value* Get(const Dictionary* record, const char* key) {
    return record ? record->get(key) : nullptr;
  }
  // A missing or non-numeric value gives -999, which no test here expects, so it cannot pass for a
  // real limit, level or default.
  static int64_t Integer(const Dictionary* record, const char* key) {
    const wb::Value* value = Get(record, key);
    return value && value->asNumber() ? value->asNumber()->int64Value() : -999;
  }
  // The field record of an entry key.
  static const Dictionary* FieldOf(const Dictionary* record, const char* entryKey) {
    // The fields form an array in which each dictionary names its entry key, so they are searched
    // in turn. The first match wins, and null means that no field has that key.
    const wb::Value* fields = Get(record, kSettingsKey_MetaData_Array);
    if (!fields || !fields->asArray()) return nullptr;
    for (const ValuePtr& field : fields->asArray()->items()) {
      const Dictionary* dict = field->asDictionary();
      const wb::Value* name = dict ? dict->get(kSettingsKey_MetaData_DictionaryKey) : nullptr;
      if (name && name->asString() && name->asString()->view() == entryKey) return dict;
    }
    return nullptr;
  }
  static const Dictionary* DefaultOf(const Dictionary* record, const char* entryKey) {
    // Defaults are nested: the record holds a dictionary of entry keys, and each entry key leads
    // to a dictionary with the default itself.
    const wb::Value* defaults = Get(record, kSettingsKey_MetaData_DefaultValueDict);
    const wb::Value* entry =
        defaults && defaults->asDictionary() ? defaults->asDictionary()->get(entryKey) : nullptr;
    return entry ? entry->asDictionary() : nullptr;
  }
};

TEST_F(ListMetaDataTest, EveryTemplateMatchesItsGoldenRecordWithEditingOnAndOff) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "editing" : "not editing");
    wb::settings_testing::SetEditingFlag(context(), editing);
    const std::string path = std::string(WB_TEST_DATA_DIR "/list_metadata_") +
                             (editing ? "editing" : "viewing") + ".plist";
    ValuePtr golden;
    // Fatal, because the comparisons below dereference the golden dictionary.
    ASSERT_EQ(CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &golden),
              kMXPStatus_NoError)
        << path;
    ASSERT_TRUE(golden && golden->asDictionary());
    // The loop below looks up only the listed keys, so this count is what catches a golden record
    // whose key is absent from kTemplateKeys.
    EXPECT_EQ(golden->asDictionary()->count(), std::size(kTemplateKeys));
    for (const char* key : kTemplateKeys) {
      const Ref<Dictionary> built = record(key);
      EXPECT_TRUE(wb::ValueEquals(built.get(), golden->asDictionary()->get(key)))
          << key << "\n"
          << XmlText(built.get());
    }
  }
}

// "bsBT" and "prnR" become two-level editors while editing; "prnR" holds
// one printer unless the device has "MuPr".
TEST_F(ListMetaDataTest, LevelsFollowEditingAndPrintersTheCapability) {
  // The level count depends on the editing flag and the maximum on "MuPr". "prnR" goes from 1
  // level to 2 with editing, and from a maximum of 1 to 100 with the feature.
  struct {
    const char* key;
    bool editing;
    bool multiplePrinters;
    int64_t levels;
    int64_t maximum;
  } cases[] = {
      {"bsBT", false, false, 1, 100}, {"bsBT", true, false, 2, 100}, {"prnR", false, false, 1, 1},
      {"prnR", true, false, 2, 1},    {"prnR", true, true, 2, 100},  {"prnR", false, true, 1, 100},
      {"usrd", false, false, 2, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.editing ? " editing" : "") +
                 (c.multiplePrinters ? " MuPr" : ""));
    wb::settings_testing::SetEditingFlag(context(), c.editing);
    // The feature stays on the target for the rest of the loop, so the "prnR" rows that expect a
    // maximum of 1 must come before the first row with "MuPr".
    if (c.multiplePrinters) BSAddFeature(target(), MXPCode("MuPr"));
    const Ref<Dictionary> built = record(c.key);
    EXPECT_EQ(Integer(built.get(), kSettingsKey_MetaData_LevelCount), c.levels);
    EXPECT_EQ(Integer(built.get(), "kSettingsSettingKey_MaxValue"), c.maximum);
  }
}

TEST_F(ListMetaDataTest, DeviceValuesFillLimitsAndDefaults) {
  setRead("maPr", MakeNumber(7));
  set("dhBg", MakeString("192.168.7.20"));
  set("dhEn", MakeString("192.168.7.30"));
  set("DRes", Reservations({"192.168.7.21", "192.168.7.20", "192.168.7.23"}));
  // The 7 read just above replaces the 4 from SetUp, which shows that the limit follows the
  // device.
  EXPECT_EQ(Integer(record("Prof").get(), "kSettingsSettingKey_MaxValue"), 7);
  // The lambda holds the record in a Ref until the text has been copied out, since the default it
  // finds points into that record.
  const auto defaultText = [&](const char* key, const char* entryKey) {
    const Ref<Dictionary> built = record(key);
    const wb::Value* value = Get(DefaultOf(built.get(), entryKey), "kSettingsSettingKey_Value");
    return value && value->asString() ? value->asString()->str() : std::string("<none>");
  };
  // The range runs from .20 to .30 with .20, .21 and .23 reserved, so the lowest free address is
  // .22. The reservations are out of order on purpose of the check, which must not depend on
  // sorting.
  EXPECT_EQ(defaultText("DRes", "ipv4Address"), "192.168.7.22");
  // The expected default is the network part of the range with its trailing dot, which leaves the
  // last octet open.
  EXPECT_EQ(defaultText("fire", kMetaDataKey_FirewallSingleHost), "192.168.7.");
  EXPECT_EQ(defaultText("bsFE", kMetaDataKey_FirewallSingleHost), "192.168.7.");
}

TEST_F(ListMetaDataTest, AFullyReservedRangeFailsTheReservations) {
  set("dhEn", MakeString("10.0.1.3"));
  set("DRes", Reservations({"10.0.1.3", "10.0.1.2"}));
  Ref<Dictionary> built;
  EXPECT_EQ(SettingsContext_CopyListMetaData(context(), "DRes", &built),
            kMXPStatus_DHCPRangeReserved);
  EXPECT_FALSE(built);
}

// A new "bsFE" entry is IPv6 where only that firewall applies and cannot
// change it; where both apply it may choose.
TEST_F(ListMetaDataTest, FirewallFamilyFollowsWhichFirewallsApply) {
  struct {
    std::vector<const char*> features;
    int64_t family;
    bool mayChooseForNew;
  } cases[] = {
      {{"ip6N", "ip6F"}, 1, false},
      {{"FrWl"}, 0, false},
      {{"ip6N", "ip6F", "FrWl"}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.features.back());
    // Features add up on a target. Without a new one, "ip6N" and "ip6F" from the first case would
    // still be there in the "FrWl" case, which expects family 0.
    SetUp();  // a fresh target for each case
    for (const char* feature : c.features)
      BSAddFeature(target(), BSGetPropertyCodeFromString(feature));
    // The IPv6 firewall applies to a router with its firewall on.
    set("6cfg", MakeNumber(3));
    set("6aut", MakeBoolean(false));
    set("6sfw", MakeBoolean(true));
    const Ref<Dictionary> built = record("bsFE");
    const Dictionary* field = FieldOf(built.get(), "firewallEntryIsIPv6");
    // Family 1 stands for IPv6 and 0 for IPv4, as the field is a yes-or-no on being IPv6.
    EXPECT_EQ(Integer(field, kSettingsKey_MetaData_DefaultValue), c.family);
    // The field is read-only in all three cases. What lets a new entry choose is the override key,
    // so only its presence is checked below.
    EXPECT_TRUE(
        wb::ValueEquals(Get(field, "kSettingsSettingKey_ReadOnly"), MakeBoolean(true).get()));
    EXPECT_EQ(Get(field, kSettingsKey_MetaData_OverrideReadOnlyForNew) != nullptr,
              c.mayChooseForNew);
  }
}

// Several of these keys are near misses of real ones, such as "problemCode" without its last
// letter or "Profiles" beyond "Prof", so a loose prefix match would fail here.
TEST_F(ListMetaDataTest, KeysWithoutATemplateAreNotFound) {
  for (const char* key :
       {"raNm", "sySt", "problemCode", "problemCodes.active", "connectionStat", "", "Profiles"}) {
    Ref<Dictionary> built;
    EXPECT_EQ(SettingsContext_CopyListMetaData(context(), key, &built), kMXPStatus_NotFound) << key;
    EXPECT_FALSE(built) << key;
  }
  // The code of a longer key chooses its template.
  EXPECT_TRUE(wb::ValueEquals(record("WiFi.pmTa").get(), record("pmTa").get()));
  Ref<Dictionary> built;
  // Each argument is null in turn while the other two are valid, so each check is proved by
  // itself.
  EXPECT_EQ(SettingsContext_CopyListMetaData(nullptr, "pmTa", &built), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyListMetaData(context(), nullptr, &built), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyListMetaData(context(), "pmTa", nullptr), kMXPStatus_BadArgument);
}

// Without a configuration the templates that read the device fail; the
// others do not read it.
TEST_F(ListMetaDataTest, WithoutADeviceOnlyTheTemplatesThatReadItFail) {
  SettingsContext_SetConfiguration(context(), nullptr);
  for (const char* key : kTemplateKeys) {
    const std::string_view name = key;
    // These four take a limit, an address range or an address prefix from the device. A new
    // template that reads the device must be added here.
    const bool readsDevice = name == "DRes" || name == "Prof" || name == "fire" || name == "bsFE";
    Ref<Dictionary> built;
    const MXPStatus status = SettingsContext_CopyListMetaData(context(), key, &built);
    // Any error status will do for the templates that read the device. The next line checks that a
    // record is returned exactly when the call succeeds.
    EXPECT_EQ(status != kMXPStatus_NoError, readsDevice) << key << " " << status;
    EXPECT_EQ(built != nullptr, !readsDevice) << key;
  }
}

}  // namespace
