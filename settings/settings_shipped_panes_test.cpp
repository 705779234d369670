// The shipped settings table's level 3 on a dual-band base station in the
// states that make the Internet, network, wireless, disk and printer
// settings apply: no section is lost, and the document's flat dictionary
// holds what its panes read, nested more-value settings included.
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_property_table.h"
#include "settings/settings_flat.h"
#include "settings/settings_screens.h"
#include "settings/settings_shipped_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace wb::settings_testing;

using Path = std::pair<const char*, wb::ValuePtr>;

// Turns a property code's text into the code itself. The check is an EXPECT because gtest's ASSERT
// macros only work in functions returning void, so a text that fails to parse records a failure
// naming it and the test carries on with whatever the code holds, 0 if the parser left it alone.
MXPPropertyCode Code(const char* text) {
  MXPPropertyCode code = 0;
  EXPECT_EQ(MXPPropertyCode_FromCString(text, -1, &code), kMXPStatus_NoError) << text;
  return code;
}

wb::ValuePtr Text(const char* text) { return wb::MakeString(text); }
wb::ValuePtr Number(int64_t value) { return wb::MakeNumber(value); }
// Later entries are set after earlier ones, and an empty list gives an empty dictionary, not a
// null one; the first test relies on that for "deSt".
wb::ValuePtr Dict(std::initializer_list<Path> entries) {
  wb::Ref<wb::Dictionary> dict = wb::Dictionary::create();
  for (const auto& [key, value] : entries) dict->set(key, value);
  return dict;
}

// A busy device's settings when it connects by PPPoE, has manual IPv6 and
// wide-area registration, a RADIUS network with a guest network, and its
// disk shared with a password.
const std::vector<Path>& PaneSettings() {
  // The list is a sequence of writes, not a map: set() goes through it from top to bottom, and
  // "bsGS" stands in it twice, 4 before the guest password "bsGP" and 5 after it. Sorting the
  // entries or merging the two would change what the device is told. Built once and shared by
  // reference, so nothing may alter it.
  static const std::vector<Path> values = {
      {"gnBg", Text("172.16.42.2")},
      {"gnEn", Text("172.16.42.200")},
      {"bsIC", Number(2)},
      {"peUN", Text("account")},
      {"pePW", Text("pppoe-secret")},
      {"peSN", Text("service")},
      {"bs6C", Number(2)},
      {"bs6M", Number(1)},
      {"bs6S", wb::MakeBoolean(true)},
      {"6Wad", Text("2001:db8::2")},
      {"6Wgw", Text("2001:db8::1")},
      {"bs6P", Text("2001:db8:1::/48")},
      {"6Lad", Text("2001:db8:1::1")},
      {"6NS1", Text("2001:db8::53")},
      {"6sfw", wb::MakeBoolean(true)},
      {"wbEn", wb::MakeBoolean(true)},
      {"wbHN", Text("home.example.com")},
      {"wbHU", Text("user")},
      {"wbHP", Text("wide-area-secret")},
      {"WiFi.radios.[*].bsSM", Number(9)},
      {"WiFi.radios.[*].raI1", Text("10.0.1.5")},
      {"WiFi.radios.[*].raSe", Text("radius-secret")},
      {"WiFi.radios.[*].raAu", Number(1812)},
      {"WiFi.radios.[*].bsGE", Number(1)},
      {"WiFi.radios.[*].bsGN", Text("Guests")},
      {"WiFi.radios.[*].bsGS", Number(4)},
      {"WiFi.radios.[*].bsGP", Text("guest-secret")},
      {"WiFi.radios.[*].bsGS", Number(5)},  // WPA/WPA2 once its password is in
      {"WiFi.radios.[*].bsAT", Number(3)},
      {"bsFS", wb::MakeBoolean(true)},
      {"bsFM", Number(1)},
      {"fssp", Text("disk-secret")},
      {"bsDN", Text("Disk")},
  };
  return values;
}

class ShippedTablePanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no copy options, copy_file throws if the target already exists, so this needs a folder
    // that has no table yet.
    std::filesystem::copy_file(std::string(WB_SOURCE_DIR "/resources/") + kSettingsTable_ResourceFile, m_folder.tablePath());
    SettingsProtocol_Initialize();
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    ASSERT_TRUE(m_context);
    m_target.setRecord(BaseStationRecord(120).get());
    m_target.load("basestation_dualband");
    // A fatal failure here leaves SetUp at once, and gtest then skips the test body, so the tests
    // can count on a filled device.
    ASSERT_EQ(wb::testing::FillBusyBaseStation(m_target.ref()), kMXPStatus_NoError);
    for (const char* feature : {"i6G2", "i6NR", "wHLN", "IntD", "EraI", "ArcI", "NPMP", "NDeH", "IGMP", "6trd", "6sec",
                                "DHRn", "WSC-", "802n"})
      BSAddFeature(m_target.ref(), Code(feature));
    m_target.markRead();
    set(PaneSettings());
    SettingsContext_SetConfiguration(context(), m_target.configuration());
    // Both tests build at this level; neither sets another.
    ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  }
  SettingsContextRef context() const { return m_context.get(); }
  // Writes the values in list order. The ASSERT returns from this helper only: after a failed
  // write the rest of the list is skipped, but a calling test body goes on with the device partly
  // changed.
  void set(const std::vector<Path>& values) {
    for (const auto& [path, value] : values)
      ASSERT_EQ(BSSetPropertyCF(m_target.ref(), path, value.get()), kMXPStatus_NoError) << path;
  }
  // The level's settings as the document gets them; every failure line
  // logged while they are built is a lost section.
  wb::Ref<wb::Dictionary> build(std::vector<std::string>* failures) {
    return CopyAllSettingsNotingFailures(context(), failures);
  }
  // The group ids in the order the settings list them, so comparing the result with a vector
  // checks order, number and duplicates as well. Settings must hold a groups array whose elements
  // each carry a numeric id, as nothing is checked on the way.
  static std::vector<int64_t> groups(const wb::Dictionary* settings) {
    std::vector<int64_t> ids;
    for (const wb::ValuePtr& group : *settings->get(kSettingsKey_GroupsArray)->asArray())
      ids.push_back(group->asDictionary()->get(kSettingsGroupKey_Group)->asNumber()->int64Value());
    return ids;
  }

  // Members are destroyed in reverse order: the context goes first, then the target whose
  // configuration it was given, then the folder with the table.
  TableFolder m_folder;
  Target m_target;
  ContextPtr m_context;
};

// The states build on one another, since the device is not reset between them. The first adds
// nothing to what SetUp wrote; the third still has the second's "bs5N" and its "bsSM" of 5, which
// replaced the 9 from SetUp. Moving or inserting a state therefore changes what the later ones
// test.
TEST_F(ShippedTablePanesTest, EveryPaneStateKeepsItsSectionsAndFlattensThePanesKeys) {
  struct State {
    const char* name;
    std::vector<Path> values;
    // Setting keys that must be present in the flat dictionary; their values are not compared.
    std::vector<const char*> keys;
  } states[] = {
      {"PPPoE, manual IPv6, RADIUS, guest network, disks and lists",
       {},
       {"bsIC", "peUN", "pePW", "peSN", "bs6C", "6NS1", "wbEn", "wbHN", "wbHP", "bsRM", "dhBg", "dhEn",
        "DHCPRange.selector", "gnBg", "bsFE", "DRes", "raI1", "raSe", "raAu", "bsGE", "bsGN", "bsGS", "bsGP", "bs8M",
        "radioChannel5GHz", "bsAT", "tACL", "MaSt", "diskErase", "diskArchive", "bsDN", "bsFS", "bsFM", "fssp", "deSt"}},
      {"WPA with a network of its own on 5 GHz",
       {{"WiFi.radios.[*].bsSM", Number(5)}, {"WiFi.radios.[*].bsSK", Text("wireless-secret")},
        {"bs5N", wb::MakeBoolean(true)}, {"bs5S", Text("Network 5")}},
       {"bsSM", "bsSK", "bs5N", "bs5S", "bsGP", "addClientWithWPS.Printer"}},
      {"extending a network by DHCP, with disk accounts",
       {{"WiFi.radios.[*].bsNM", Number(20)}, {"bsIC", Number(6)}, {"bsRM", Number(3)}, {"bsFM", Number(0)}},
       {"bsNM", "raNm.choose", "renewDHCPLease", "waIP", "waRA", "usrd"}},
  };
  set({{"deSt", Dict({})}});
  // Switched on once, ahead of the loop, so every state is built while editing.
  ASSERT_EQ(SettingsContext_SetEditing(context(), true), kMXPStatus_NoError);
  for (const State& state : states) {
    SCOPED_TRACE(state.name);
    set(state.values);
    std::vector<std::string> failures;
    const wb::Ref<wb::Dictionary> settings = build(&failures);
    // Ends the whole test, so the states after this one go unchecked.
    ASSERT_TRUE(settings);
    // The streamed part of an EXPECT runs only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
    wb::Ref<wb::Dictionary> flat;
    ASSERT_EQ(Settings_CopyFlatSettingsDict(settings.get(), true, &flat), kMXPStatus_NoError);
    // An EXPECT for each key, so one run names all the keys a state lacks.
    for (const char* key : state.keys) EXPECT_TRUE(flat->contains(key)) << key;
  }
}

// A monitored change of the task's status refreshes the level only when the
// level lists it; while a task runs only "general" shows.
TEST_F(ShippedTablePanesTest, WhileADiskTaskRunsGeneralHoldsTheTasksStatus) {
  set({{"deSt", Dict({{"status", Text("starting")}})}});
  m_target.setTaskState(eBSConfigurationTaskState_DiskTask);
  std::vector<std::string> failures;
  const wb::Ref<wb::Dictionary> settings = build(&failures);
  ASSERT_TRUE(settings);
  EXPECT_TRUE(failures.empty()) << failures.front();
  // Compares the complete list: a second group beside the general one fails just as a missing one
  // does.
  EXPECT_EQ(groups(settings.get()), (std::vector<int64_t>{kSettingsGroup_General}));
  wb::Ref<wb::Dictionary> flat;
  ASSERT_EQ(Settings_CopyFlatSettingsDict(settings.get(), true, &flat), kMXPStatus_NoError);
  EXPECT_TRUE(flat->contains("deSt"));
  wb::Ref<wb::Array> keys;
  ASSERT_EQ(SettingsContext_CopyAllSettingKeys(context(), &keys), kMXPStatus_NoError);
  // Here "daSt" is looked for too, though the flat dictionary is only checked for "deSt". A key
  // must equal the code in full; one that merely contains it does not count.
  for (const char* code : {"deSt", "daSt"})
    EXPECT_TRUE(std::any_of(keys->begin(), keys->end(), [&](const wb::ValuePtr& key) { return key->asString()->view() == code; }))
        << code;
}

}  // namespace
