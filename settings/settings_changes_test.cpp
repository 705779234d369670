/*
 * Drives setting changes by key against a device model loaded from fixtures and reads back what
 * ended up in it. A test builds a value as the screens would send it, passes it either to the
 * conversion alone or to the full set, and compares the result as short text. Values travel from
 * the key through the context into pending changes of the target, so later reads see earlier sets
 * unless a new device is made. The context must be given the target's configuration before a set
 * can succeed. Tables of cases cover conversions, write paths and consequences, while separate
 * tests cover rollback, profiles, scanned networks and DHCP ranges.
 */
#include "settings/settings_changes.h"

#include "core/text/weekday_mask.h"
#include "core/values/cf_build_format.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_presentation.h"
#include "settings/settings_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeReal;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// Appends in the order given. Order matters to the tests because lists are compared as text,
// position by position.
Ref<Array> List(std::initializer_list<ValuePtr> items) {
  Ref<Array> list = Array::create();
  for (const ValuePtr& item : items) list->append(item);
  return list;
}

// Builds a record from key and value pairs. The expected texts list fields in one fixed order, so
// the order of the pairs here is part of what a comparison checks.
Ref<Dictionary> Record(std::initializer_list<std::pair<const char*, ValuePtr>> pairs) {
  Ref<Dictionary> record = Dictionary::create();
  for (const auto& [key, value] : pairs) record->set(key, value);
  return record;
}

// A value as short text for comparisons: numbers, texts, Booleans, and
// containers by their contents.
std::string Show(const wb::Value* value) {
  // A null pointer shows as none without quotes, while an empty string shows as two quotes, so a
  // test can tell no value from an empty one.
  if (!value) return "none";
  if (value->asString()) return "\"" + value->asString()->str() + "\"";
  // Booleans show as words and numbers as digits, so a case that expects true fails if the
  // conversion left the number 1 in its place.
  if (value->asBoolean()) return value->asBoolean()->value() ? "true" : "false";
  if (value->asNumber()) return std::to_string(value->asNumber()->int64Value());
  std::string text;
  if (const Array* list = value->asArray()) {
    // Recursion lets nested containers be compared in one string. The separator depends on the
    // text so far being empty, which works for empty strings too, since they add their quotes: two
    // of them give ["", ""].
    for (const ValuePtr& item : list->items()) text += (text.empty() ? "" : ", ") + Show(item.get());
    return "[" + text + "]";
  }
  if (const Dictionary* record = value->asDictionary()) {
    // Fields appear in the dictionary's own iteration order and are not sorted, so equal contents
    // in another order give another text. Keys are taken to be strings.
    for (const auto& entry : *record) {
      text += (text.empty() ? "" : ", ") + entry.key->asString()->str() + ": " + Show(entry.value.get());
    }
    return "{" + text + "}";
  }
  return wb::ValueKindName(value->kind());
}

// The comma expression lets the call run while namespace-scope variables are initialized, ahead of
// the tests. The profile tests rely on this name: they expect the device's first profile to read
// "Profile 1".
const bool kDefaultProfileNamed = (BSSetDefaultProfileName("Profile 1"), true);

// A base-station context whose target is the dual-band fixture, read, with
// its DHCP ranges in 10.0.1 (main) and 172.16.42 (guest), NAT on.
class SettingsChangesTest : public ::testing::Test {
 protected:
  // The setting tables are loaded once per test, before the first context is made. Making another
  // device later with fresh() does not load them again.
  void SetUp() override {
    m_folder.load("table_levels");
    fresh();
  }
  // A new device and context.
  void fresh() {
    // The old context goes first because it was given the old target's configuration; replacing
    // the target first would leave the context holding on to a device that is gone.
    m_context.reset();
    m_target = std::make_unique<Target>();
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
    m_target->setRecord(BaseStationRecord(120).get());
    m_target->load("basestation_dualband");
    m_target->markRead();
    // The context gets its target only after the record and the fixture are loaded and marked
    // read, so it starts from a complete device.
    SettingsContext_SetConfiguration(context(), m_target->configuration());
    put("dhBg", MakeString("10.0.1.2"));
    put("dhEn", MakeString("10.0.1.200"));
  }
  SettingsContextRef context() const { return m_context.get(); }
  BSRef target() const { return m_target->ref(); }
  // Writes straight to the device model, without conversion or consequences, to prepare a state.
  // The assertion leaves only this helper on failure, so the calling test goes on and the path in
  // the message tells which step failed.
  void put(const char* path, ValuePtr value) {
    ASSERT_EQ(BSSetPropertyCF(target(), path, value.get()), kMXPStatus_NoError) << path;
  }
  // Reads the value with pending changes included. The status is dropped on purpose of brevity in
  // comparisons: a property that yields no value simply reads as none.
  std::string current(const char* path) const {
    ValuePtr value;
    BSCopyPropertyCF(target(), path, &value);
    return Show(value.get());
  }
  // The parameter keeps the value alive for the length of the call. Passing nullptr reaches the
  // function as a null value, which the argument test uses.
  MXPStatus set(const char* key, ValuePtr value) {
    return SettingsContext_SetValueForSettingKey(context(), key, value.get());
  }

  // Members are destroyed in reverse order, so the context goes first, then the target, then the
  // table folder. This is the order fresh() keeps for context and target; moving the declarations
  // would change it.
  TableFolder m_folder;
  std::unique_ptr<Target> m_target;
  ContextPtr m_context;
};

// Checks conversion alone, without the write. The same value can have different stored forms
// depending on the key, and a refused value must leave no result behind.
TEST_F(SettingsChangesTest, ValuesAreConvertedIntoTheFormTheDeviceKeeps) {
  // The DRes case expects this record unchanged inside a dictionary under dhcpReservations: the
  // list gets a wrapper while its entries stay as they are.
  const ValuePtr reservation = Record({{"macAddress", MakeString("00:11:22:33:44:55")}});
  // Monday, Wednesday and Friday as a time description, beside a rule text.
  const ValuePtr accessEntry = Record(
      {{"macAddress", MakeString("00:11:22:33:44:66")},
       {"wirelessAccessTimes", List({Record({{kTimeDescKey_Day, MakeNumber(21)}, {kTimeDescKey_Time, MakeString("t=0800-1700")}}),
                                     MakeString("days=mtwtfss;t=0-0")})}});
  // Used for two keys on purpose. Under 6fwl the single-host field is kept as it is, while under
  // fire it becomes a hosts list of one address and the firewall is marked enabled.
  const ValuePtr singleHost = Record({{kMetaDataKey_FirewallSingleHost, MakeString("10.0.1.5")},
                                      {"description", MakeString("web")}});
  // In the stored IPv6 entry only the family flag and the description are left; the enabled flag,
  // type, hosts and ports given here are dropped. The flag goes in as the number 1 and comes out
  // as true.
  const ValuePtr ipv6Entry = Record({{"firewallEntryIsIPv6", MakeNumber(1)}, {"entryEnabled", MakeBoolean(true)},
                                     {"type", MakeString("web")}, {"hosts", List({MakeString("x")})},
                                     {"tcpPublicPorts", MakeString("80")}, {"udpPrivatePorts", MakeString("81")},
                                     {"description", MakeString("v6")}});
  const ValuePtr ipv4Entry = Record({{"firewallEntryIsIPv6", MakeNumber(0)},
                                     {kMetaDataKey_FirewallSingleHost, MakeString("10.0.1.9")},
                                     {"host", MakeString("10.0.1.9")}, {"allowAll", MakeNumber(0)},
                                     {"udpPorts", MakeString("53")}, {"tcpPorts", MakeString("")},
                                     {"tcpPublicPorts", MakeString("8080")}});
  put("bsFE", Array::create());  // no entries of another family to keep
  struct {
    const char* key;
    ValuePtr value;
    MXPStatus status;
    std::string stored;
  } cases[] = {
      {"DRes", List({reservation}), 0, "{dhcpReservations: [{macAddress: \"00:11:22:33:44:55\"}]}"},
      {"usrd", List({}), 0, "{users: []}"},
      {"6fwl", List({singleHost}), 0,
       "{entries: [{kMetaDataKey_FirewallSingleHost: \"10.0.1.5\", description: \"web\"}]}"},
      {"tACL", List({accessEntry}), 0,
       "{entries: [{macAddress: \"00:11:22:33:44:66\", wirelessAccessTimes: [\"days=m-w-f--;t=0800-1700\", "
       "\"days=mtwtfss;t=0-0\"]}]}"},
      {"tACL", List({}), kMXPStatus_NotFound, "none"},
      {"fire", List({singleHost}), 0,
       "{entries: [{description: \"web\", hosts: [\"10.0.1.5\"]}], firewallEnabled: true}"},
      {"fire", MakeString("entries"), kMXPStatus_BadArgument, "none"},
      {"bsFE", List({ipv6Entry, ipv4Entry}), 0,
       "[{firewallEntryIsIPv6: true, description: \"v6\"}, {firewallEntryIsIPv6: false, tcpPublicPorts: \"8080\", "
       "entryEnabled: true, hosts: [\"10.0.1.9\"]}]"},
      {"bsFE", MakeNumber(3), kMXPStatus_BadArgument, "none"},
      {"DRes", MakeString("not a list"), kMXPStatus_WrongKind, "none"},
      {"radioChannel5GHz.automatic", MakeBoolean(true), 0, "1000"},
      {"radioChannel5GHz.automatic", MakeBoolean(false), 0, "36"},  // the 5 GHz radio's channel
      {"radioChannel2_4GHz.automatic", MakeBoolean(false), 0, "6"},
      {"80211Mode.automatic", MakeBoolean(true), 0, std::to_string(0x50006)},  // dual band's default
      {"80211Mode.automatic", MakeBoolean(false), 0, std::to_string(0x40001)},  // the radios' current modes
      {"syNm", MakeString("Garden"), 0, "\"Garden\""},
  };
  // The cases share one context and only convert, so the device's channels and modes stay as
  // loaded. Switching a channel to manual can therefore expect the radio's own channel, 36 or 6,
  // even after the automatic case gave 1000.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + Show(c.value.get()));
    // Declared inside the loop so that each case starts from null; a result of an earlier case
    // can't pass for the result of a failed one.
    ValuePtr stored;
    EXPECT_EQ(SettingsContext_CopyDeviceValue(context(), c.key, c.value.get(), &stored), c.status);
    EXPECT_EQ(Show(stored.get()), c.stored);
  }
  // The screens' value is left as it was.
  EXPECT_TRUE(singleHost->asDictionary()->contains(kMetaDataKey_FirewallSingleHost));
  ValuePtr stored;
  EXPECT_EQ(SettingsContext_CopyDeviceValue(context(), "syNm", nullptr, &stored), kMXPStatus_BadArgument);
}

TEST_F(SettingsChangesTest, AnAccessTimeWithoutADayStringEndsTheConversion) {
  // Days are bits 0 to 6, so the largest valid mask is 127 and 128 is the first value outside it.
  // The error must come up through the entry and the list, with no partly converted list handed
  // out.
  const ValuePtr wide = Record({{kTimeDescKey_Day, MakeNumber(128)}, {kTimeDescKey_Time, MakeString("t=0-0")}});
  ValuePtr stored;
  EXPECT_EQ(SettingsContext_CopyDeviceValue(
                context(), "tACL", List({Record({{"wirelessAccessTimes", List({wide})}})}).get(), &stored),
            kMXPStatus_OutOfRange);
  EXPECT_EQ(stored, nullptr);
}

// A stored access rule goes to the screens as a time description and comes
// back as a rule of the same days and time, whichever order its fields
// stood in, and with only one of them.
TEST_F(SettingsChangesTest, AnAccessRuleComesBackAsItWas) {
  // Day masks count from Monday as bit 0: m-w-f-- is 1 + 4 + 16 = 0x15, and -----ss is 32 + 64 =
  // 0x60. A rule without days means the whole week, 127, and is written back with its days spelled
  // out. A rule without a time gives an empty time, and no t= part is written.
  struct {
    const char* rule;
    int64_t days;
    const char* time;     // of the description
    const char* written;  // the rule the device is given back
  } cases[] = {
      {"days=m-w-f--;t=8-17", 0x15, "t=8-17", "days=m-w-f--;t=8-17"},
      {"t=8-17;days=m-w-f--", 0x15, "t=8-17", "days=m-w-f--;t=8-17"},
      {"t=8-17; days=-----ss", 0x60, "t=8-17", "days=-----ss;t=8-17"},
      {"days=m-w-f--", 0x15, "", "days=m-w-f--"},
      {"days=mtwtfss", 127, "", "days=mtwtfss"},
      {"t=8-17", 127, "t=8-17", "days=mtwtfss;t=8-17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    Ref<Dictionary> description;
    ASSERT_EQ(Settings_CreateTimeDescription(c.rule, &description), kMXPStatus_NoError);
    EXPECT_EQ(Show(description->get(kTimeDescKey_Day)), std::to_string(c.days));
    EXPECT_EQ(Show(description->get(kTimeDescKey_Time)), std::string("\"") + c.time + "\"");
    ValuePtr stored;
    ASSERT_EQ(SettingsContext_CopyDeviceValue(
                  context(), "tACL", List({Record({{"wirelessAccessTimes", List({description})}})}).get(), &stored),
              kMXPStatus_NoError);
    // Walks the stored form from the outside in: the entries wrapper, the first entry, then its
    // first access time, which must now be a rule text and no longer a description.
    const wb::Value* rule = stored->asDictionary()->get("entries")->asArray()->at(0)->asDictionary()->get(
        "wirelessAccessTimes")->asArray()->at(0);
    ASSERT_TRUE(rule && rule->asString());
    EXPECT_EQ(rule->asString()->str(), c.written);
    // The whole rule text is passed, time part included, so this also checks that the days are
    // found within a longer rule.
    EXPECT_EQ(WeekdayMask_FromDaysString(rule->asString()->str().c_str()), c.days);
    Ref<Dictionary> again;
    // Parsing the written rule again must give the same description even where the text changed.
    // For example t=8-17 comes back as days=mtwtfss;t=8-17, and both read as mask 127 with that
    // time.
    ASSERT_EQ(Settings_CreateTimeDescription(rule->asString()->str().c_str(), &again), kMXPStatus_NoError);
    EXPECT_TRUE(again->equals(*description)) << Show(again.get());
  }
}

TEST_F(SettingsChangesTest, TheAutomaticModeSwitchSetsTheContextsState) {
  // Manual comes first and automatic second, so both states are seen to result from a set,
  // whatever state the context started in.
  ASSERT_EQ(set("80211Mode.automatic", MakeBoolean(false)), kMXPStatus_SettingsChanged);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);
  ASSERT_EQ(set("80211Mode.automatic", MakeBoolean(true)), kMXPStatus_SettingsChanged);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);
  // A value that is no switch leaves the state.
  EXPECT_EQ(set("80211Mode.automatic", MakeString("yes")), kMXPStatus_WrongKind);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);

  // An edit rolled back brings the state back with the device's values.
  ASSERT_EQ(BSSnapshotPush(target()), kMXPStatus_NoError);
  SettingsContext_SnapshotPush(context());
  ASSERT_EQ(set("80211Mode.automatic", MakeBoolean(false)), kMXPStatus_SettingsChanged);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);
  EXPECT_EQ(SettingsContext_SnapshotPop(context(), true), kMXPStatus_NoError);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);
}

TEST_F(SettingsChangesTest, EachKeyIsWrittenWhereTheDeviceKeepsIt) {
  struct {
    const char* key;
    ValuePtr value;
    const char* path;  // where the stored value is found afterwards
    std::string expected;
    MXPStatus status;
  } cases[] = {
      {"80211Mode5GHz", MakeNumber(4), "WiFi.radios.[0].raMd", "4", kMXPStatus_SettingsChanged},
      {"80211Mode2_4GHz", MakeNumber(2), "WiFi.radios.[1].raMd", "2", kMXPStatus_SettingsChanged},
      {"radioChannel5GHz", MakeNumber(149), "WiFi.radios.[0].bsRC", "149", kMXPStatus_SettingsChanged},
      {"radioChannel2_4GHz.automatic", MakeBoolean(true), "WiFi.radios.[1].bsRC", "1000", kMXPStatus_SettingsChanged},
      {"radioChannel2_4GHz", MakeNumber(11), "WiFi.radios.[1].bsRC", "11", kMXPStatus_SettingsChanged},
      {"raNm.choose", MakeString("Chosen"), "WiFi.radios.[*].raNm", "\"Chosen\"", 0},
      {"WiFi.radios.[0].raNm", MakeString("Default"), "WiFi.radios.[*].raNm", "\"Default\"", 0},
      {"syNm", MakeString("Garden"), "syNm", "\"Garden\"", 0},
      {"DRes", List({}), "DRes", "{dhcpReservations: []}", 0},
      // Not set here; the radio modes set above leave the network secured with its pass phrase.
      {"wifiPassword", MakeString("secret"), "WiFi.radios.[*].bsSK", "\"radio-pass\"", kMXPStatus_NotFound},
  };
  // The device is not renewed between cases, so the order of the table counts. The 2.4 GHz channel
  // is first 1000 from the automatic switch and then 11 from the plain key, both at the same path.
  // The 5 GHz radio is index 0 and the 2.4 GHz radio index 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(set(c.key, c.value), c.status);
    EXPECT_EQ(current(c.path), c.expected);
  }
}

TEST_F(SettingsChangesTest, ASetNeedsATargetAndAllArguments) {
  EXPECT_EQ(SettingsContext_SetValueForSettingKey(nullptr, "syNm", MakeString("x").get()), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_SetValueForSettingKey(context(), nullptr, MakeString("x").get()), kMXPStatus_BadArgument);
  EXPECT_EQ(set("syNm", nullptr), kMXPStatus_BadArgument);
  // Takes the target away from the context while the device itself stays alive. The name can then
  // still be read from the model, which shows that the refused set did not reach it.
  SettingsContext_SetConfiguration(context(), nullptr);
  EXPECT_EQ(set("syNm", MakeString("x")), kMXPStatus_BadArgument);
  EXPECT_EQ(current("syNm"), "\"Dual Band\"");
}

// Profile records as the screens send them: name, index, selected.
ValuePtr Profiles(std::initializer_list<std::tuple<const char*, int, bool>> rows) {
  // The index in a row is the profile's position on the device before the change, not its place in
  // this list. That difference is how a deletion is recognized: in a list with indexes 0 and 2,
  // profile 1 is gone.
  Ref<Array> list = Array::create();
  for (const auto& [name, index, selected] : rows) {
    list->append(Record({{kMetaDataKey_Name, MakeString(name)},
                         {kMetaDataKey_Index, MakeNumber(index)},
                         {kSettingsKey_MetaData_IsSelected, MakeBoolean(selected)}}));
  }
  return list;
}

class SettingsProfilesTest : public SettingsChangesTest {
 protected:
  // The device's profiles: "Profile 1" and the names given, the first current.
  void keepProfiles(std::initializer_list<const char*> more) {
    // The feature is added before the list is made, and the list must exist before names can be
    // added to it.
    BSAddFeature(target(), MXPCode("Prof"));
    ASSERT_EQ(target()->model->EnsureProfileList(false), kMXPStatus_NoError);
    for (const char* name : more) {
      int32_t index = -1;
      ASSERT_EQ(BSAddProfile(target(), name, &index), kMXPStatus_NoError);
    }
    // Done last, so that the first profile is current whatever the additions did to the selection.
    ASSERT_EQ(BSSwitchToProfile(target(), 0, true), kMXPStatus_NoError);
  }
  // Gives the profiles in device order, separated by commas, with a star after the current one and
  // a question mark for a name that can't be read. One text thus checks count, order, names and
  // selection together.
  std::string names() const {
    std::string text;
    for (int32_t i = 0; i < BSGetProfileCount(target()); ++i) {
      Ref<wb::String> name;
      BSCopyProfileName(target(), i, &name);
      text += (i ? "," : "") + (name ? name->str() : "?");
      if (i == BSGetCurrentProfileIndex(target())) text += "*";
    }
    return text;
  }
};

TEST_F(SettingsProfilesTest, ALongerListAddsAProfileAndMakesItCurrent) {
  keepProfiles({});
  // Two rows against one profile on the device ask for an addition, so the last row supplies the
  // new name.
  EXPECT_EQ(set("Prof", Profiles({{"Profile 1", 0, false}, {"Travel", 1, true}})), kMXPStatus_SettingsChanged);
  EXPECT_EQ(names(), "Profile 1,Travel*");
}

TEST_F(SettingsProfilesTest, AListOfTheSameLengthRenamesAndSwitches) {
  keepProfiles({"Away"});
  // Rows are matched by index, not by name: index 0 turns "Profile 1" into "Home", while index 1
  // keeps its name and becomes current because it is the selected row.
  EXPECT_EQ(set("Prof", Profiles({{"Home", 0, false}, {"Away", 1, true}})), kMXPStatus_SettingsChanged);
  EXPECT_EQ(names(), "Home,Away*");
}

TEST_F(SettingsProfilesTest, AShorterListDeletesTheFirstProfileMissingOrOutOfPlace) {
  keepProfiles({"Away", "Office"});
  // "Away" (1) is gone: the profile before it becomes current.
  EXPECT_EQ(set("Prof", Profiles({{"Profile 1", 0, false}, {"Office", 2, true}})), kMXPStatus_SettingsChanged);
  EXPECT_EQ(names(), "Profile 1*,Office");
  // The first profile is gone: profile 1 becomes current before the delete.
  EXPECT_EQ(set("Prof", Profiles({{"Office", 1, true}})), kMXPStatus_SettingsChanged);
  EXPECT_EQ(names(), "Office*");
}

TEST_F(SettingsProfilesTest, AnEmptyOrMalformedListChangesNothing) {
  keepProfiles({"Away"});
  EXPECT_EQ(set("Prof", Array::create()), kMXPStatus_BadArgument);
  EXPECT_EQ(set("Prof", MakeString("Away")), kMXPStatus_BadArgument);
  // Three rows against two profiles ask for an addition, but no row has a name to give it. The
  // call fails and both existing names and the selection stay.
  Ref<Array> unnamed = Array::create();
  unnamed->append(Record({{kMetaDataKey_Index, MakeNumber(0)}, {kSettingsKey_MetaData_IsSelected, MakeBoolean(false)}}));
  unnamed->append(Record({{kMetaDataKey_Index, MakeNumber(1)}, {kSettingsKey_MetaData_IsSelected, MakeBoolean(false)}}));
  unnamed->append(Record({{kMetaDataKey_Index, MakeNumber(2)}, {kSettingsKey_MetaData_IsSelected, MakeBoolean(true)}}));
  EXPECT_EQ(set("Prof", unnamed), kMXPStatus_NoMemory);
  EXPECT_EQ(names(), "Profile 1*,Away");
}

// What a set changes beyond its own value, and what it answers.
TEST_F(SettingsChangesTest, ConsequencesFollowTheKeyTheValueAndTheDevice) {
  using State = std::vector<std::pair<const char*, ValuePtr>>;
  using Expected = std::vector<std::pair<const char*, std::string>>;
  // The router mode follows from the two switches, as the cases show: NAT and DHCP on give 0, NAT
  // off with DHCP on gives 1, and both off give 3. This state is the middle one, with a WAN
  // address whose network the range has to follow.
  const State bridged = {{"raNA", MakeBoolean(false)}, {"raDS", MakeBoolean(true)}, {"waIP", MakeString("192.168.5.7")}};
  // With both switches off, the range cases start from a router that distributes nothing, so a
  // range that moves does so because of the address being set.
  const State noNAT = {{"raNA", MakeBoolean(false)}, {"raDS", MakeBoolean(false)}};
  struct Case {
    const char* name;
    // Edits put in place before the set, in the order listed. They stand for what the user had
    // already changed.
    State state;
    const char* key;
    ValuePtr value;
    MXPStatus status;
    // Values read after the set, mostly of other settings. An empty list means that the case
    // checks the status alone.
    Expected expected;
    std::vector<MXPPropertyCode> features = {};
    // The host-name cases need this. With "Dual-Band" as last read, the host name matches the
    // device name "Dual Band" and follows it to "Garden-Room"; with "my-host" it does not match
    // and stays.
    State original = {};  // values as last read from the device
  } cases[] = {
      {"NAT off while distributing: bridged, the range in the WAN network", {{"raDS", MakeBoolean(true)},
       {"waIP", MakeString("192.168.5.7")}}, "raNA", MakeBoolean(false), kMXPStatus_SettingsChanged,
       {{"bsRM", "1"}, {"dhBg", "\"192.168.5.2\""}, {"dhEn", "\"192.168.5.200\""}}},
      {"the bridge mode itself moves the range as well", bridged, "bsRM", MakeNumber(1), kMXPStatus_SettingsChanged,
       {{"bsRM", "1"}, {"dhBg", "\"192.168.5.2\""}}},
      {"neither NAT nor DHCP", {{"raNA", MakeBoolean(false)}}, "raDS", MakeBoolean(false),
       kMXPStatus_SettingsChanged, {{"bsRM", "3"}, {"dhBg", "\"10.0.1.2\""}}},
      {"NAT and DHCP: the private network is chosen again", {{"laIP", MakeString("")}}, "raNA", MakeBoolean(true),
       kMXPStatus_SettingsChanged, {{"bsRM", "0"}, {"laIP", "\"10.0.1.1\""}}},
      {"a range start without host octet is completed; the range and its hosts follow",
       {{"raNA", MakeBoolean(false)}, {"raDS", MakeBoolean(false)}, {"nDMZ", MakeString("10.0.1.50")}}, "dhBg",
       MakeString("10.0.5"), kMXPStatus_SettingsChanged,
       {{"dhBg", "\"10.0.5.2\""}, {"dhEn", "\"10.0.5.200\""}, {"nDMZ", "\"10.0.5.50\""}}, {MXPCode("NDeH")}},
      {"a range start with host octet takes its hosts along", {{"nDMZ", MakeString("10.0.1.50")}}, "dhBg",
       MakeString("10.0.6.3"), kMXPStatus_SettingsChanged, {{"nDMZ", "\"10.0.6.50\""}}, {MXPCode("NDeH")}},
      {"a main range end in another network moves the range", noNAT, "dhEn", MakeString("192.168.7.150"),
       kMXPStatus_SettingsChanged, {{"dhBg", "\"192.168.7.2\""}, {"dhEn", "\"192.168.7.150\""}}},
      {"a guest address without host octet moves the guest range, not the main one", noNAT, "gnBg",
       MakeString("10.0.9"), kMXPStatus_SettingsChanged,
       {{"gnBg", "\"10.0.9.2\""}, {"gnEn", "\"10.0.9.200\""}, {"dhBg", "\"10.0.1.2\""}, {"dhEn", "\"10.0.1.200\""}}},
      {"a guest end with host octet moves nothing", noNAT, "gnEn", MakeString("172.16.42.150"),
       kMXPStatus_SettingsChanged, {{"gnBg", "\"172.16.42.2\""}, {"dhBg", "\"10.0.1.2\""}}},
      {"a derived host name follows the device name", {}, "syNm", MakeString("Garden Room"), 0,
       {{"syDN", "\"Garden-Room\""}}, {}, {{"syDN", MakeString("Dual-Band")}}},
      {"a host name the user chose stays", {}, "syNm", MakeString("Garden Room"), 0, {{"syDN", "\"my-host\""}}, {},
       {{"syDN", MakeString("my-host")}}},
      {"no host name stays none", {}, "syNm", MakeString("Garden Room"), 0, {{"syDN", "\"\""}}},
      {"wide-area services follow where the device allows them",
       {{"bsRF", MakeBoolean(true)}, {"bsWC", MakeBoolean(false)}, {"wbAC", MakeBoolean(true)}}, "wbEn",
       MakeBoolean(true), kMXPStatus_SettingsChanged, {{"bsWF", "true"}, {"wbAC", "false"}}},
      {"the network mode needs a number", {}, "bsNM", MakeString("1"), kMXPStatus_WrongSize, {}},
      {"IPv6 is refused over PPPoE", {{"bsIC", MakeNumber(2)}}, "bs6C", MakeNumber(1), kMXPStatus_SettingsChanged,
       {{"bs6C", "0"}}, {MXPCode("ip6N")}},
      {"IPv6 over PPPoE with PPE6", {{"bsIC", MakeNumber(2)}}, "bs6C", MakeNumber(1), kMXPStatus_SettingsChanged,
       {{"bs6C", "1"}}, {MXPCode("ip6N"), MXPCode("PPE6")}},
      {"PPPoE turns IPv6 off", {{"bs6C", MakeNumber(1)}}, "bsIC", MakeNumber(2), kMXPStatus_SettingsChanged,
       {{"bs6C", "0"}}, {MXPCode("ip6N")}},
      {"another connection keeps IPv6", {{"bs6C", MakeNumber(1)}}, "bsIC", MakeNumber(3), kMXPStatus_SettingsChanged,
       {{"bs6C", "1"}}, {MXPCode("ip6N")}},
      {"joining a network makes a bridge with its station's proxy", {{"IGMP", MakeBoolean(true)}}, "bsNM", MakeNumber(1),
       kMXPStatus_SettingsChanged, {{"bsRM", "3"}, {"WiFi.radios.[*].bsPE", "true"}, {"IGMP", "false"}},
       {MXPCode("IGMP")}},
      {"extending a network makes a bridge", {}, "bsNM", MakeNumber(20), kMXPStatus_SettingsChanged,
       {{"bsRM", "3"}, {"WiFi.radios.[*].bsPE", "false"}}},
      {"no network brings back the restore defaults", {{"laIP", MakeString("10.9.9.9")}}, "bsNM", MakeNumber(0),
       kMXPStatus_SettingsChanged, {{"laIP", "\"10.0.1.1\""}}},
      {"a new 802.11 mode conforms the security modes", {}, "bs8M", MakeNumber(1), kMXPStatus_SettingsChanged, {}},
      {"settings that always refresh", {}, "bsGE", MakeBoolean(true), kMXPStatus_SettingsChanged, {}},
      {"a pop-up setting refreshes", {}, "bsTZ", MakeString("Europe/Paris"), kMXPStatus_SettingsChanged, {}},
      {"a list-editor setting refreshes", {}, "dhLe", MakeNumber(3600), kMXPStatus_SettingsChanged, {}},
      {"a text setting does not", {}, "syDN", MakeString("host"), 0, {}},
      {"a network without a scan record adopts nothing", {}, "raNm", MakeString("Neighbour"), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own device, since a set leaves consequences behind that would change the
    // outcome of the next case.
    fresh();
    // Features go in before the set because they decide its consequences. With ip6N alone, bs6C
    // falls back to 0 over PPPoE; with PPE6 added as well, it stays 1.
    for (MXPPropertyCode feature : c.features) BSAddFeature(target(), feature);
    for (const auto& [path, value] : c.original) {
      ASSERT_EQ(BSSetPropertyCFOrig(target(), path, value.get()), kMXPStatus_NoError) << path;
    }
    for (const auto& [path, value] : c.state) put(path, value);
    EXPECT_EQ(set(c.key, c.value), c.status);
    for (const auto& [path, expected] : c.expected) EXPECT_EQ(current(path), expected) << path;
  }
}

TEST_F(SettingsChangesTest, ChoosingAScannedNetworkTakesItsSecurityAndAsksForARefresh) {
  ValuePtr scan;
  ASSERT_EQ(CFCreateWithFormat(&scan, "{scan_results={wlan0=[{SSID_STR=Cafe;CHANNEL=%iCAPABILITIES=%i}]}}", 6, 1),
            kMXPStatus_NoError);
  put("raSR", scan);
  // The device is set to join a network and starts with security mode 5, so that the later value 1
  // can only come from the scanned network's record.
  put("WiFi.radios.[*].bsNM", MakeNumber(1));
  put("WiFi.radios.[*].bsSM", MakeNumber(5));
  EXPECT_EQ(set("raNm.choose", MakeString("Cafe")), kMXPStatus_SettingsChanged);
  EXPECT_EQ(current("WiFi.radios.[*].raNm"), "\"Cafe\"");
  EXPECT_EQ(current("WiFi.radios.[*].bsSM"), "1");  // open, like the network
  // A name that is not in the scan is stored without asking for a refresh, and the security taken
  // from the earlier choice stays.
  EXPECT_EQ(set("raNm", MakeString("Not Around")), kMXPStatus_NoError);
  EXPECT_EQ(current("WiFi.radios.[*].bsSM"), "1");
}

TEST_F(SettingsChangesTest, APrivateNetworkChoiceMovesTheMainRangeAndAGuestRangeSharingIt) {
  // Puts the guest range into the network that choice 1 gives the main range. The main range takes
  // 192.168.1 and the guest range moves on to 192.168.2, keeping its host octets 2 and 100; the
  // router's own address becomes host 1 of the main network.
  put("gnBg", MakeString("192.168.1.2"));
  put("gnEn", MakeString("192.168.1.100"));
  EXPECT_EQ(set("DHCPRange.selector", MakeNumber(1)), kMXPStatus_SettingsChanged);
  EXPECT_EQ(current("dhBg"), "\"192.168.1.2\"");
  EXPECT_EQ(current("dhEn"), "\"192.168.1.200\"");
  EXPECT_EQ(current("laIP"), "\"192.168.1.1\"");
  EXPECT_EQ(current("gnBg"), "\"192.168.2.2\"");
  EXPECT_EQ(current("gnEn"), "\"192.168.2.100\"");

  // The guest range never takes the main range's network; after 254 comes 2.
  put("dhBg", MakeString("10.0.254.2"));
  put("dhEn", MakeString("10.0.254.200"));
  put("gnBg", MakeString("192.168.254.3"));
  put("gnEn", MakeString("192.168.254.50"));
  // Called directly, the selector answers 0 after moving the ranges. The refresh answer comes from
  // the full set, as the calls before and after this one show.
  EXPECT_EQ(SettingsContext_ApplyDHCPRangeSelector(context(), "DHCPRange.selector", MakeNumber(1).get()),
            kMXPStatus_NoError);
  EXPECT_EQ(current("dhBg"), "\"192.168.254.2\"");
  EXPECT_EQ(current("gnBg"), "\"192.168.2.3\"");
  EXPECT_EQ(current("gnEn"), "\"192.168.2.50\"");

  // Choosing the guest range's network directly skips the main one's too.
  put("dhBg", MakeString("10.0.2.2"));
  EXPECT_EQ(set("DHCPGuestRange.selector", MakeNumber(0)), kMXPStatus_SettingsChanged);
  EXPECT_EQ(current("gnBg"), "\"10.0.3.3\"");
  EXPECT_EQ(current("dhBg"), "\"10.0.2.2\"");
}

TEST_F(SettingsChangesTest, AChoiceWithoutANetworkOrForAnotherKeyIsRefused) {
  EXPECT_EQ(SettingsContext_ApplyDHCPRangeSelector(context(), "DHCPRange.selector", MakeNumber(7).get()),
            kMXPStatus_NotFound);
  EXPECT_EQ(SettingsContext_ApplyDHCPRangeSelector(context(), "dhBg", MakeNumber(1).get()), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_ApplyDHCPRangeSelector(context(), "DHCPRange.selector", nullptr), kMXPStatus_BadArgument);
  // After the refusals the range still has its starting value and the router address is still an
  // empty text, so no step was done before the arguments and the choice were checked.
  EXPECT_EQ(current("dhBg"), "\"10.0.1.2\"");
  EXPECT_EQ(current("laIP"), "\"\"");
}

}  // namespace
