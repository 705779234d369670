/*
 * Checks how raw setting values become what the screens show, from rules on the value alone up to
 * those that read the device, the context's caches or the value delegate. The base fixture starts
 * with a context but no target, so a test that needs device state calls attachTarget first and
 * then changes single properties with setValue. Results go through present, which hands back the
 * status, or shown, which expects success, and are compared by content or by a short text. Two
 * derived fixtures add a problem list on the device and a source of contact names with a delegate.
 */
#include "settings/settings_presentation.h"

#include "core/platform/user_contact_names.h"
#include "core/platform/user_contact_names_internal.h"
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_converters.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_radios.h"
#include "settings/settings_test_support.h"
#include "settings/settings_values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using wb::settings_testing::BaseStationRecord;
using wb::settings_testing::ContextPtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::SetEditingFlag;
using wb::settings_testing::TableFolder;
using wb::settings_testing::Target;

// A value in the notation of CFCreateWithFormat.
template <class... Args>
wb::ValuePtr V(const char* format, Args... args) {
  wb::ValuePtr value;
  // A format that fails is recorded with its text, but the test goes on. In the notation a plain
  // item ends in ";", while a placeholder needs none, so the next key may follow "%i" or "%b"
  // directly.
  EXPECT_EQ(CFCreateWithFormat(&value, format, args...), kMXPStatus_NoError) << format;
  return value;
}

// What a value is, for failure messages: kind and, for leaves, the text.
std::string Describe(const wb::ValuePtr& value) {
  if (!value) return "none";
  // Strings are quoted so that the text "5" and the number 5 describe differently.
  if (const wb::String* text = value->asString()) return "\"" + text->str() + "\"";
  // Numbers are asked for before booleans; the expectations of "true" and "false" rely on a
  // Boolean not answering asNumber.
  if (const wb::Number* number = value->asNumber()) return std::to_string(number->int64Value());
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value() ? "true" : "false";
  // Containers give only their count, so a test that cares about the content has to use
  // wb::ValueEquals instead.
  if (const wb::Array* list = value->asArray()) return "array of " + std::to_string(list->count());
  if (const wb::Dictionary* dictionary = value->asDictionary()) return "dictionary of " + std::to_string(dictionary->count());
  return "other";
}

class SettingsPresentationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.load("table_levels");
    m_context = MakeContext(kSettingsDeviceKind_BaseStation);
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the context
    // unchecked.
    ASSERT_TRUE(m_context);
  }
  // The dual-band fixture as the target, read.
  void attachTarget(const char* fixture = "basestation_dualband") {
    // The context learns of the target only in the last step, after the fixture is loaded and
    // marked read. A test that skips this helper has no target, which is what the
    // kMXPStatus_BadArgument rows of the first test rely on.
    m_target.setRecord(BaseStationRecord(120).get());
    m_target.load(fixture);
    m_target.markRead();
    SettingsContext_SetConfiguration(context(), m_target.configuration());
  }
  void setValue(const char* path, wb::ValuePtr value) {
    // ASSERT leaves only this helper: a property that cannot be set is recorded as a failure with
    // its path, and the calling test continues.
    ASSERT_EQ(BSSetPropertyCF(m_target.ref(), path, value.get()), kMXPStatus_NoError) << path;
  }
  SettingsContextRef context() const { return m_context.get(); }
  MXPStatus present(const char* key, const wb::ValuePtr& raw, wb::ValuePtr* outValue) {
    return SettingsContext_CopyPresentationValue(context(), key, raw.get(), outValue);
  }
  // The presentation value, expected to succeed.
  wb::ValuePtr shown(const char* key, const wb::ValuePtr& raw) {
    wb::ValuePtr value;
    // A failure is recorded but does not stop the test, so callers that go on to use the result as
    // a list check it for none first.
    EXPECT_EQ(present(key, raw, &value), kMXPStatus_NoError) << key;
    return value;
  }

  // Members are destroyed in reverse order: first the context, then the target whose configuration
  // it was given, then the table folder.
  TableFolder m_folder;
  Target m_target;
  ContextPtr m_context;
};

// Runs without a target on purpose. The rows show that emptiness is judged per key: an empty
// "fire" or "tACL" list is hidden outside editing but shown as an empty list while editing,
// whereas an empty "prnR" stays hidden even then.
TEST_F(SettingsPresentationTest, RulesThatNeedNoDeviceTurnRawValuesIntoWhatTheScreensShow) {
  const wb::ValuePtr firewall = V("{entries=[{hosts=[10.0.1.5;10.0.1.6;]}{name=no hosts;}{hosts=[]}]}");
  const wb::ValuePtr firewallShown =
      V("[{hosts=[10.0.1.5;10.0.1.6;]kMetaDataKey_FirewallSingleHost=10.0.1.5;}{name=no hosts;}{hosts=[]}]");
  // Some rows worked through: "waCV" 0x1064 drops 0x1000 and leaves 0x64, shown as 100. "raSL"
  // joins the lists [1;2;] and [3;] of its dictionary into [1;2;3;]. "sySN" loses the white space
  // around "C02X1" and is hidden when nothing but white space is there. "bsBT.count" gives 1 for a
  // list of two, where "pmTa.count" gives 2.
  struct Case {
    const char* key;
    wb::ValuePtr raw;
    // Matters for keys such as "auNP", whose empty password is shown as false outside editing but
    // handed back as it is while editing.
    bool editing;
    MXPStatus status;
    wb::ValuePtr expected;  // none: the raw value itself
  } cases[] = {
      {"6fwl", V("{entries=[{a=1;}]}"), false, kMXPStatus_NoError, V("[{a=1;}]")},
      {"DRes", V("{dhcpReservations=[x;]}"), false, kMXPStatus_NoError, V("[x;]")},
      {"usrd", V("{users=[u;v;]}"), false, kMXPStatus_NoError, V("[u;v;]")},
      {"usrd", V("{nothing=[]}"), false, kMXPStatus_WrongKind, nullptr},
      {"pmTa", V("[{p=1;}]"), false, kMXPStatus_NoError, V("[{p=1;}]")},
      {"prnR", V("[]"), true, kMXPStatus_NotFound, nullptr},
      {"prnR", V("[{n=printer;}]"), false, kMXPStatus_NoError, V("[{n=printer;}]")},
      {"raSL", V("{a=[1;2;]b=[3;]}"), false, kMXPStatus_NoError, V("[1;2;3;]")},
      {"auNN", V("%s", ""), false, kMXPStatus_NoError, nullptr},
      {"auNP", V("%s", ""), false, kMXPStatus_NoError, V("%b", 0)},
      {"auNP", V("%s", ""), true, kMXPStatus_NoError, nullptr},
      {"auNP", V("secret;"), false, kMXPStatus_NoError, nullptr},
      {"sySN", V("%s", "  C02X1 \n"), false, kMXPStatus_NoError, V("C02X1;")},
      {"sySN", V("C02X1;"), false, kMXPStatus_NoError, nullptr},
      {"sySN", V("%s", " \t "), false, kMXPStatus_NotFound, nullptr},
      {"sySN", V("%s", ""), false, kMXPStatus_NotFound, nullptr},
      {"sySN", V("%i", 7), false, kMXPStatus_WrongKind, nullptr},
      {"waCV", V("%i", 0x1064), false, kMXPStatus_NoError, V("%i", 100)},
      {"waCV", V("100;"), false, kMXPStatus_WrongSize, nullptr},
      {"fire", firewall, false, kMXPStatus_NoError, firewallShown},
      {"fire", V("{entries=[]}"), false, kMXPStatus_NotFound, nullptr},
      {"fire", V("{entries=[]}"), true, kMXPStatus_NoError, V("[]")},
      {"tACL", V("{entries=[]}"), false, kMXPStatus_NotFound, nullptr},
      {"tACL", V("{entries=[]}"), true, kMXPStatus_NoError, V("[]")},
      {"tACL", V("{entries=[{mac=00:11:22:33:44:55;}]}"), true, kMXPStatus_NotFound, nullptr},
      {"syVs", V("7.9.1;"), false, kMXPStatus_NoError, nullptr},
      {"bs8M", V("%i", 6), false, kMXPStatus_NoError, nullptr},
      {"connectedClientsData", V("{a=1;}"), false, kMXPStatus_NotFound, nullptr},
      {"connectedClients", V("{a=1;b=2;}"), false, kMXPStatus_NoError, V("%i", 2)},
      {"connectedClients", V("[]"), false, kMXPStatus_WrongKind, nullptr},
      {"connectionStats", V("{q=1;}"), false, kMXPStatus_NoError, V("[{q=1;}]")},
      {"usrd.count", V("{users=[a;b;]}"), false, kMXPStatus_NoError, V("%i", 2)},
      {"DRes.count", V("{dhcpReservations=[a;]}"), false, kMXPStatus_NoError, V("%i", 1)},
      {"fire.count", V("{entries=[a;b;c;]}"), false, kMXPStatus_NoError, V("%i", 3)},
      {"6fwl.count", V("{entries=[]}"), false, kMXPStatus_NoError, V("%i", 0)},
      {"tACL.count", V("{entries=[a;]}"), false, kMXPStatus_NoError, V("%i", 1)},
      {"pmTa.count", V("[a;b;]"), false, kMXPStatus_NoError, V("%i", 2)},
      {"bsBT.count", V("[a;b;]"), false, kMXPStatus_NoError, V("%i", 1)},
      {"bsBT.count", V("[]"), false, kMXPStatus_NoError, V("%i", 0)},
      {"bsBT.count", V("a;"), false, kMXPStatus_NoError, V("%i", 0)},
      {"ipv6config.label", V("{a=1;}"), false, kMXPStatus_NoError, V("%s", "")},
      {"ipv6firewall.label", V("{a=1;}"), false, kMXPStatus_NoError, V("%s", "")},
      {"simplefirewall.label", V("[]"), false, kMXPStatus_NoError, V("%s", "")},
      {"WiFi.radios.[1].raNm", V("Net;"), false, kMXPStatus_NoError, nullptr},
      {"someOtherKey", V("[x;]"), false, kMXPStatus_NoError, nullptr},
      // Rules that read the device need a target.
      {"bs5S", V("Net 5;"), false, kMXPStatus_BadArgument, nullptr},
      {"prnR.count", V("[]"), false, kMXPStatus_BadArgument, nullptr},
      {"sySt", V("{problems=[{code=waNL;}]}"), false, kMXPStatus_BadArgument, nullptr},
      {"80211Mode.automatic", V("%i", 6), false, kMXPStatus_BadArgument, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " of " + Describe(c.raw) + (c.editing ? ", editing" : ""));
    // Set for every row, both on and off, so that no row inherits the state of the one before.
    SetEditingFlag(context(), c.editing);
    wb::ValuePtr value;
    ASSERT_EQ(present(c.key, c.raw, &value), c.status);
    if (c.status != kMXPStatus_NoError) {
      // The value is new for each row, so this shows that a refused call hands nothing out.
      EXPECT_FALSE(value);
      continue;
    }
    if (!c.expected) {
      // Compares addresses, not content: where no rule changes the value, the very same object
      // must come back, and an equal copy would fail here.
      EXPECT_EQ(value.get(), c.raw.get());
      continue;
    }
    // Here only the content counts; the result may be a new object or a part of the raw value.
    EXPECT_TRUE(wb::ValueEquals(value.get(), c.expected.get())) << Describe(value);
  }
}

TEST_F(SettingsPresentationTest, CopiedListsAreDeepAndMutable) {
  const wb::ValuePtr raw = V("{entries=[{hosts=[a;]}]}");
  const wb::ValuePtr value = shown("6fwl", raw);
  ASSERT_TRUE(value && value->asArray());
  wb::Dictionary* entry = value->asArray()->at(0)->asDictionary();
  ASSERT_TRUE(entry && entry->isMutable());
  // Changes the innermost list of the copy. Had the copy been shallow, both values would share
  // this "hosts" list and the raw count below would be 2 instead of 1.
  EXPECT_TRUE(entry->get("hosts")->asArray()->append(wb::MakeString("b")));
  EXPECT_EQ(raw->asDictionary()->get("entries")->asArray()->at(0)->asDictionary()->get("hosts")->asArray()->count(),
            1u);
}

TEST_F(SettingsPresentationTest, MissingArgumentsAreRefused) {
  wb::ValuePtr value;
  const wb::ValuePtr raw = V("a;");
  // One argument is missing per call, so each refusal is due to that argument alone.
  EXPECT_EQ(SettingsContext_CopyPresentationValue(context(), nullptr, raw.get(), &value), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyPresentationValue(context(), "syNm", nullptr, &value), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyPresentationValue(context(), "syNm", raw.get(), nullptr), kMXPStatus_BadArgument);
}

TEST_F(SettingsPresentationTest, TheValueReadReturnsThePresentationValue) {
  attachTarget();
  // The device holds the raw 0x1064, which is 4196. The value read has to apply the "waCV" rule
  // itself, or the description below would be "4196" and not "100".
  ASSERT_EQ(BSSetPropertyIntByCode(m_target.ref(), MXPCode("waCV"), 0x1064), kMXPStatus_NoError);
  wb::ValuePtr value;
  ASSERT_EQ(SettingsContext_CopyValueForSettingKey(context(), "waCV", &value), kMXPStatus_NoError);
  EXPECT_EQ(Describe(value), "100");
}

TEST_F(SettingsPresentationTest, DualBandChannelRulesFollowEachRadiosChannelRule) {
  attachTarget();
  // Radio 0 serves 5 GHz, radio 1 2.4 GHz.
  struct Case {
    // The rules are set on the two radios, and the other fields are what the five keys must then
    // show. "bsRC" is 1000 only while both radios have 1000 and 2000 for the other pairs here, so
    // a 3000 on one radio never shows up in it. A radio with 3000 shows "3000" in place of its
    // channel and leaves the other radio's channel alone.
    int32_t rule5;
    int32_t rule24;
    int64_t channelRule;
    const char* channel5;
    const char* automatic5;
    const char* channel24;
  } cases[] = {
      {1000, 1000, 1000, "36", "false", "6"},
      {1000, 2000, 2000, "36", "false", "6"},
      {3000, 1000, 2000, "3000", "false", "6"},
      {1000, 3000, 2000, "36", "false", "3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rule5) + "/" + std::to_string(c.rule24));
    ASSERT_EQ(BSSetPropertyInt(m_target.ref(), "WiFi.radios.[0].bsRC", c.rule5), kMXPStatus_NoError);
    ASSERT_EQ(BSSetPropertyInt(m_target.ref(), "WiFi.radios.[1].bsRC", c.rule24), kMXPStatus_NoError);
    // The raw value is 2000 in every row, yet the first row expects 1000: the answer comes from
    // the radios and not from the value passed in.
    EXPECT_EQ(Describe(shown("bsRC", V("%i", 2000))), std::to_string(c.channelRule));
    EXPECT_EQ(Describe(shown("radioChannel5GHz", V("%i", 36))), c.channel5);
    EXPECT_EQ(Describe(shown("radioChannel2_4GHz", V("%i", 6))), c.channel24);
    EXPECT_EQ(Describe(shown("radioChannel5GHz.automatic", V("%b", 0))), c.automatic5);
    // The raw value is true here, and only a rule of 3000 on radio 1 turns it into false. The 5
    // GHz line above starts from false and stays there.
    EXPECT_EQ(Describe(shown("radioChannel2_4GHz.automatic", V("%b", 1))), c.rule24 == 3000 ? "false" : "true");
  }
}

TEST_F(SettingsPresentationTest, TheSeparateFiveGigahertzNameIsEmptyWhileItIsNotSeparate) {
  attachTarget();
  // The 5 GHz network is separate while its name differs from the 2.4 GHz one.
  EXPECT_EQ(Describe(shown("bs5S", V("Net 5;"))), "\"Net 5\"");
  // Gives radio 0 the name of the 2.4 GHz network. The raw value passed below is still "Net 5", so
  // the empty result shows that the device's names decide, not the value.
  setValue("WiFi.radios.[0].raNm", wb::MakeString("Dual Net"));
  EXPECT_EQ(Describe(shown("bs5S", V("Net 5;"))), "\"\"");
}

TEST_F(SettingsPresentationTest, TheAutomaticModeIsAnsweredFromTheCacheOnceKnown) {
  attachTarget();
  // The code that counts as automatic is asked from the device layer instead of being written out,
  // so the test holds for whatever mode the fixture leads to.
  const int32_t automatic = BSSettings_GetDefaultWirelessModeCode(m_target.ref());
  ASSERT_GT(automatic, 0);
  wb::ValuePtr value;
  // A value of the wrong kind must fail before anything is cached; the state stays unknown and the
  // next call can still decide it.
  EXPECT_EQ(present("80211Mode.automatic", V("six;"), &value), kMXPStatus_WrongSize);
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Unknown);

  // With the state unknown, the raw code is compared with the default one; they are equal, so the
  // answer is true and is stored on the context.
  EXPECT_EQ(Describe(shown("80211Mode.automatic", V("%i", automatic))), "true");
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);
  // The device's mode changed by other means: the cache answers.
  EXPECT_EQ(Describe(shown("80211Mode.automatic", V("%i", automatic + 1))), "true");
  // Both keys share the one cached state. Once it is known, "bs8M" answers with a boolean too,
  // although automatic + 1 on its own would not count as automatic.
  EXPECT_EQ(Describe(shown("bs8M", V("%i", automatic + 1))), "true");

  // Clearing the state makes the next call compare again. This time automatic + 1 is stored as
  // manual, and from then on even the default code is answered with false.
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Unknown);
  EXPECT_EQ(Describe(shown("bs8M", V("%i", automatic + 1))), "false");
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);
  EXPECT_EQ(Describe(shown("80211Mode.automatic", V("%i", automatic))), "false");
}

TEST_F(SettingsPresentationTest, FileSharingShowsTheLargestNumberOfUsersOfAPartitionOutsideEditing) {
  attachTarget();
  BSAddFeature(m_target.ref(), MXPCode("MSto"));
  // The first element has partitions with 2 and 5 users, the second one with 3. The expected 5 is
  // the largest over both elements, neither the sum of 10 nor the last one's 3.
  setValue("MaSt", V("[{info={}partitions=[{users=%i}{users=%i}]}{info={}partitions=[{users=%i}]}]", 2, 5, 3));
  EXPECT_EQ(Describe(shown("bsFS", V("%b", 1))), "5");
  EXPECT_EQ(Describe(shown("bsFS", V("%b", 0))), "false");
  // While editing, the value has to remain the on/off switch, so true is not replaced by a number.
  SetEditingFlag(context(), true);
  EXPECT_EQ(Describe(shown("bsFS", V("%b", 1))), "true");
  SetEditingFlag(context(), false);
  setValue("MaSt", V("[]"));
  // Sharing that is on but has no partitions still shows a number, 0, and not the boolean.
  EXPECT_EQ(Describe(shown("bsFS", V("%b", 1))), "0");
}

TEST_F(SettingsPresentationTest, TheSpeakerNameSummaryFallsBackToTheDeviceNameCutOnACharacter) {
  attachTarget();
  // 49 ASCII bytes, then a two-byte character that would end at byte 51.
  const std::string name = std::string(49, 'n') + "\xC3\xA9" + "tail";
  setValue("syNm", wb::MakeString(name));
  // The name has 49 + 2 + 4 = 55 bytes. A cut after byte 50 would keep 0xC3 without its 0xA9 and
  // leave invalid UTF-8, so the whole character goes and 49 bytes remain.
  EXPECT_EQ(Describe(shown("auNN.summary", V("%s", ""))), "\"" + std::string(49, 'n') + "\"");
  EXPECT_EQ(Describe(shown("auNN.summary", V("Kitchen;"))), "\"Kitchen\"");
}

TEST_F(SettingsPresentationTest, ProfilesAreListedInIndexOrderWithTheCurrentOneSelected) {
  attachTarget();
  wb::ValuePtr value;
  // Asked before the feature is added, since afterwards the same calls succeed.
  EXPECT_EQ(present("Prof", V("[]"), &value), kMXPStatus_NotFound);  // profiles not in use
  EXPECT_EQ(present("Prof.summary", V("%s", ""), &value), kMXPStatus_NotFound);

  // This name is the one expected for the profile at index 0, which the test never adds itself.
  BSSetDefaultProfileName("Home");
  m_target.ref()->model->AddFeature(MXPCode("Prof"));
  ASSERT_EQ(m_target.ref()->model->Prepare(true), kMXPStatus_NoError);
  int32_t away = -1;
  ASSERT_EQ(BSAddProfile(m_target.ref(), "Away", &away), kMXPStatus_NoError);
  // Makes the added profile the current one, so that the selected entry is not simply the first.
  ASSERT_EQ(BSSwitchToProfile(m_target.ref(), away, false), kMXPStatus_NoError);
  bool used = false;
  ASSERT_EQ(BSGetPropertyBoolByCode(m_target.ref(), MXPCode("bsPU"), &used), kMXPStatus_NoError);
  // Guards the rest: were profiles still not in use, the calls below would fail for that reason
  // and say nothing about the order or the selection.
  ASSERT_TRUE(used);
  const wb::ValuePtr expected = V(
      "[{kMetaDataKey_Name=Home;kMetaDataKey_Index=%ikSettingsKey_MetaData_IsSelected=%b}"
      "{kMetaDataKey_Name=Away;kMetaDataKey_Index=%ikSettingsKey_MetaData_IsSelected=%b}]",
      0, 0, 1, 1);
  // The raw list is empty and still two entries come back: they are built from the device's
  // profiles.
  value = shown("Prof", V("[]"));
  EXPECT_TRUE(wb::ValueEquals(value.get(), expected.get())) << Describe(value);
  EXPECT_EQ(Describe(shown("Prof.summary", V("%s", ""))), "\"Away\"");
}

// Which family the list keeps is the firewall merge's; here neither firewall
// applies on its own, so the list is shown whole.
TEST_F(SettingsPresentationTest, TheCombinedFirewallListShowsSingleHostsAndIsHiddenWhenEmpty) {
  attachTarget();
  // Checks the precondition named above: both codes must give the same answer, or one family could
  // be filtered out and the expected list would not hold.
  ASSERT_EQ(BSSettingAppliesByCode(m_target.ref(), MXPCode("fire")),
            BSSettingAppliesByCode(m_target.ref(), MXPCode("6fwl")));
  const wb::ValuePtr entries = V(
      "[{description=v4;firewallEntryIsIPv6=%bhosts=[10.0.1.9;10.0.1.8;]}{description=v6;firewallEntryIsIPv6=%b}]", 0,
      1);
  const wb::ValuePtr expected = V(
      "[{description=v4;firewallEntryIsIPv6=%bhosts=[10.0.1.9;10.0.1.8;]kMetaDataKey_FirewallSingleHost=10.0.1.9;}"
      "{description=v6;firewallEntryIsIPv6=%b}]",
      0, 1);
  wb::ValuePtr value = shown("bsFE", entries);
  EXPECT_TRUE(wb::ValueEquals(value.get(), expected.get())) << Describe(value);
  // The three are description, firewallEntryIsIPv6 and hosts. A fourth would mean that the single
  // host had been written into the caller's value and not into a copy.
  EXPECT_EQ(entries->asArray()->at(0)->asDictionary()->count(), 3u);  // the raw entries stay as they were
  EXPECT_EQ(Describe(shown("bsFE.count", entries)), "2");

  EXPECT_EQ(present("bsFE", V("[]"), &value), kMXPStatus_NotFound);
  // Only the list is hidden when empty; its count is still shown, as 0.
  EXPECT_EQ(Describe(shown("bsFE.count", V("[]"))), "0");
  SetEditingFlag(context(), true);
  EXPECT_EQ(Describe(shown("bsFE", V("[]"))), "array of 0");
  // "bsFE" takes the list itself. The dictionary with "entries" that "fire" accepts is refused
  // here.
  EXPECT_EQ(present("bsFE", V("{entries=[]}"), &value), kMXPStatus_WrongKind);
  // No printer name: no printers to count.
  EXPECT_EQ(present("prnR.count", V("[]"), &value), kMXPStatus_NotFound);
}

TEST_F(SettingsPresentationTest, TheVersionComesWithTheNewestKnownOne) {
  // No target is needed, as the newest version is kept on the context. Without it "syVs" hands
  // back the raw string, as the first test shows; with it the result becomes a pair.
  ASSERT_EQ(SettingsContext_SetNewestFirmwareVersion(context(), wb::MakeString("7.9.3").get()), kMXPStatus_NoError);
  EXPECT_TRUE(wb::ValueEquals(shown("syVs", V("7.9.1;")).get(),
                              V("{kSettingsKey_SpecialVersion_Current=7.9.1;kSettingsKey_SpecialVersion_Newest=7.9.3;}")
                                  .get()));
}

TEST_F(SettingsPresentationTest, TimedAccessEntriesShowLocalizedKindsAndTimeDescriptions) {
  // Covers what may stand in an entry: no times, a full week, chosen days, a time without days and
  // an item that is no string. The last one, the number 5, must come through unchanged in its
  // place.
  const wb::ValuePtr raw = V(
      "{entries=[{description=NoAccess;wirelessAccessTimes=[]}"
      "{description=FullAccess;wirelessAccessTimes=[%s]}"
      "{description=Kids;wirelessAccessTimes=[%s%s%i]}]}",
      "days=mtwtfss;t=0-0", "days=m-w-f--;t=480-1020", "t=600-660", 5);
  const wb::ValuePtr value = shown("tACL", raw);
  ASSERT_TRUE(value && value->asArray());
  // Only the two known descriptions are replaced by localized text; "Kids" stays. "m-w-f--" sets
  // bits 0, 2 and 4, which is 1 + 4 + 16 = 0x15, and "t=600-660" has no days and so gets all seven
  // bits, 127.
  const wb::ValuePtr expected = V(
      "[{description=%OwirelessAccessTimes=[]}"
      "{description=%OwirelessAccessTimes=[{timedesc.day=%itimedesc.time=%s}]}"
      "{description=Kids;wirelessAccessTimes=[{timedesc.day=%itimedesc.time=%s}{timedesc.day=%itimedesc.time=%s}%i]}]",
      LocString_FromTable("NoAccess", kStringTable_WaveboxSettings).get(),
      LocString_FromTable("FullAccess", kStringTable_WaveboxSettings).get(), 127, "t=0-0", 0x15, "t=480-1020", 127,
      "t=600-660", 5);
  EXPECT_TRUE(wb::ValueEquals(value.get(), expected.get()));
  // Makes sure the string table really translates "NoAccess"; if the lookup returned its key, the
  // comparison above would also pass for a description that was never localized.
  EXPECT_NE(Describe(wb::ValuePtr(LocString_FromTable("NoAccess", kStringTable_WaveboxSettings))), "\"NoAccess\"");
}

TEST(SettingsTimeDescription, AnAccessTimeBecomesDaysAndTime) {
  // The mask has Monday in bit 0 and Sunday in bit 6, so "-----ss" gives 32 + 64 = 0x60. The time
  // keeps its "t=" prefix and is not parsed. An unknown part such as "x=1" is passed over and
  // leaves every day set, but a third part is refused even when the first two are valid.
  struct Case {
    const char* text;
    MXPStatus status;
    int64_t days;
    const char* time;
  } cases[] = {
      {"days=mtwtfss;t=0-0", kMXPStatus_NoError, 127, "t=0-0"},
      {"days=m-w-f--;t=8-17", kMXPStatus_NoError, 0x15, "t=8-17"},
      {"days=-----ss;t=8-17:30", kMXPStatus_NoError, 0x60, "t=8-17:30"},
      {"t=480-1020", kMXPStatus_NoError, 127, "t=480-1020"},
      {"x=1;t=1-2", kMXPStatus_NoError, 127, "t=1-2"},
      {"days=mtwtfss;t=0-0;x=1", kMXPStatus_EmptyOrForbidden, 0, nullptr},
      {"a;b;c", kMXPStatus_EmptyOrForbidden, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    wb::Ref<wb::Dictionary> description;
    ASSERT_EQ(Settings_CreateTimeDescription(c.text, &description), c.status);
    if (c.status != kMXPStatus_NoError) continue;
    EXPECT_EQ(Describe(wb::ValuePtr::retain(description->get(kTimeDescKey_Day))), std::to_string(c.days));
    EXPECT_EQ(Describe(wb::ValuePtr::retain(description->get(kTimeDescKey_Time))), std::string("\"") + c.time + "\"");
  }
  wb::Ref<wb::Dictionary> description;
  EXPECT_EQ(Settings_CreateTimeDescription(nullptr, &description), kMXPStatus_BadArgument);
}

// The device lists "waNL" (ignored), "raNN" and "zzzz" (not in the problem-code
// table); the status value given also names "opNW", which the device does not list.
class ProblemRecordsTest : public SettingsPresentationTest {
 protected:
  void SetUp() override {
    SettingsPresentationTest::SetUp();
    attachTarget();
    setValue("sySt", V("{problems=[{code=waNL;}{code=raNN;}{code=zzzz;}]}"));
    // Only "waNL" is in the ignored list, so the other two listed problems count as active.
    setValue("syIg", V("{problems=[{code=waNL;}]}"));
  }
  // Built while the fixture is constructed, before SetUp runs; that works because V needs neither
  // the context nor the target.
  const wb::ValuePtr m_status = V("{problems=[{code=waNL;}{code=opNW;}{code=raNN;}{code=zzzz;}]}");
};

// Joins the codes in record order, each followed by a space, so that one comparison covers
// selection and order; no records give an empty text. The array must exist, and each record needs
// a string under kMetaDataKey_ProblemDesc.
std::string Codes(const wb::Ref<wb::Array>& records) {
  std::string codes;
  for (const wb::ValuePtr& record : records->items()) {
    codes += record->asDictionary()->get(kMetaDataKey_ProblemDesc)->asString()->str() + " ";
  }
  return codes;
}

TEST_F(ProblemRecordsTest, TheModeSelectsTheRecordsAndTheCountsCoverEveryListedProblem) {
  struct Case {
    // Each bit selects one group: 1 the ignored "waNL", 2 the active "raNN" and "zzzz", 3 both.
    // With 0 an empty array is still handed out, which Codes relies on.
    uint32_t mode;
    const char* codes;
  } cases[] = {{0, ""}, {1, "waNL "}, {2, "raNN zzzz "}, {3, "waNL raNN zzzz "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Both counts start at 99 so that one the call leaves unwritten cannot pass for a result.
    uint32_t ignored = 99;
    uint32_t active = 99;
    wb::Ref<wb::Array> records;
    ASSERT_EQ(SettingsContext_CopyProblemRecords(context(), m_status.get(), c.mode, &ignored, &active, &records),
              kMXPStatus_NoError);
    EXPECT_EQ(ignored, 1u);
    // The same in each mode, even when no record is built. "opNW" is counted nowhere, because the
    // device does not list it.
    EXPECT_EQ(active, 2u);
    EXPECT_EQ(Codes(records), c.codes);
  }
  uint32_t active = 0;
  // An out that is not wanted may be null as long as one remains; the next call passes none and is
  // refused.
  EXPECT_EQ(SettingsContext_CopyProblemRecords(context(), m_status.get(), 2, nullptr, &active, nullptr),
            kMXPStatus_NoError);
  EXPECT_EQ(active, 2u);
  EXPECT_EQ(SettingsContext_CopyProblemRecords(context(), m_status.get(), 2, nullptr, nullptr, nullptr),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyProblemRecords(context(), V("{problems=[]}").get(), 3, nullptr, &active, nullptr),
            kMXPStatus_NotFound);
  // A missing "problems" array is told apart from an empty one, which gave kMXPStatus_NotFound
  // just above.
  EXPECT_EQ(SettingsContext_CopyProblemRecords(context(), V("{}").get(), 3, nullptr, &active, nullptr),
            kMXPStatus_NoMemory);
}

TEST_F(ProblemRecordsTest, ARecordCarriesTheProblemTablesFlags) {
  wb::Ref<wb::Array> records;
  ASSERT_EQ(SettingsContext_CopyProblemRecords(context(), m_status.get(), 3, nullptr, nullptr, &records),
            kMXPStatus_NoError);
  ASSERT_EQ(records->count(), 3u);
  // A problem code outside the table has no setting; its record carries the text made from code 0.
  const wb::ValuePtr noSetting = wb::ValuePtr(FourCCToNSString(0));
  // The setting codes are looked up and not written out, so a changed setting in the problem table
  // does not break this test.
  const wb::ValuePtr ignoredSetting = wb::ValuePtr(FourCCToNSString(ProblemCode_GetSettingCode(MXPCode("waNL"))));
  const wb::ValuePtr activeSetting = wb::ValuePtr(FourCCToNSString(ProblemCode_GetSettingCode(MXPCode("raNN"))));
  // A problem can be edited exactly when its setting code is not 0. The record for "zzzz" differs
  // from the others: it cannot be ignored, launches the store and has no
  // kMetaDataKey_ProblemIgnored key at all, which is not the same as having it set to false.
  const wb::ValuePtr expected = V(
      "[{kMetaDataKey_ProblemDesc=waNL;kMetaDataKey_ProblemCanIgnore=%bkMetaDataKey_ProblemMoreInfo=%b"
      "kMetaDataKey_ProblemLaunchStore=%bkMetaDataKey_ProblemCanEdit=%bkMetaDataKey_ProblemSetting=%O"
      "kMetaDataKey_ProblemIgnored=%b}"
      "{kMetaDataKey_ProblemDesc=raNN;kMetaDataKey_ProblemCanIgnore=%bkMetaDataKey_ProblemMoreInfo=%b"
      "kMetaDataKey_ProblemLaunchStore=%bkMetaDataKey_ProblemCanEdit=%bkMetaDataKey_ProblemSetting=%O"
      "kMetaDataKey_ProblemIgnored=%b}"
      "{kMetaDataKey_ProblemDesc=zzzz;kMetaDataKey_ProblemCanIgnore=%bkMetaDataKey_ProblemMoreInfo=%b"
      "kMetaDataKey_ProblemLaunchStore=%bkMetaDataKey_ProblemCanEdit=%bkMetaDataKey_ProblemSetting=%O}]",
      1, 1, 0, ProblemCode_GetSettingCode(MXPCode("waNL")) != 0, ignoredSetting.get(),  //
      1,                                                                                 //
      1, 0, 0, ProblemCode_GetSettingCode(MXPCode("raNN")) != 0, activeSetting.get(),   //
      0,                                                                                 //
      0, 0, 1, 0, noSetting.get());
  EXPECT_TRUE(wb::ValueEquals(records.get(), expected.get()));
}

TEST_F(ProblemRecordsTest, TheStatusSettingAndTheProblemListsShowTheListedProblems) {
  // Counts the active problems only, "raNN" and "zzzz"; the ignored "waNL" is left out.
  EXPECT_EQ(Describe(shown("sySt", m_status)), "2");
  wb::ValuePtr value = shown("problemCodes", m_status);
  ASSERT_TRUE(value && value->asArray());
  EXPECT_EQ(Codes(wb::Ref<wb::Array>::retain(value->asArray())), "raNN zzzz ");
  value = shown("problemCodes.ignored", m_status);
  ASSERT_TRUE(value && value->asArray());
  EXPECT_EQ(Codes(wb::Ref<wb::Array>::retain(value->asArray())), "waNL ");

  for (const char* key : {"sySt", "problemCodes", "problemCodes.ignored"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(present(key, V("{problems=[]}"), &value), kMXPStatus_NotFound);
    // For the screens both cases mean that the setting is not shown: the kMXPStatus_NoMemory that
    // the record function gives for a value without "problems" does not come through.
    EXPECT_EQ(present(key, V("{}"), &value), kMXPStatus_NotFound);
  }
  // Only problems the device does not list: nothing to show.
  EXPECT_EQ(Describe(shown("sySt", V("{problems=[{code=opNW;}]}"))), "0");
  // The lists are hidden when no record is left, whereas the status above is still shown, as 0.
  EXPECT_EQ(present("problemCodes", V("{problems=[{code=opNW;}]}"), &value), kMXPStatus_NotFound);
  // "raNN" is listed by the device but active, so the ignored list has nothing to hold.
  EXPECT_EQ(present("problemCodes.ignored", V("{problems=[{code=raNN;}]}"), &value), kMXPStatus_NotFound);
}

// The value delegate names the default guest network; the contact names
// come from a card of the test's own.
class GuestNetworkNameTest : public SettingsPresentationTest {
 protected:
  void SetUp() override {
    SettingsPresentationTest::SetUp();
    // The contact names outlive a single test, so names loaded earlier are dropped before the
    // source is replaced. Otherwise the main thread might find them already loaded.
    UserContactNames_Release();
    _UserContactNames_SetSourceForTesting([] { return UserContactCard{"Ada", "Lovelace", std::nullopt}; });
    // The fixture itself is the refcon, which lets the static Callback reach m_asked.
    SettingsContext_SetValueDelegate(context(), Callback, this);
    attachTarget();
    // Starts with an empty name on the device, so that a name found there later can only have been
    // put there by the presentation.
    setValue("WiFi.radios.[1].bsGN", wb::MakeString(""));
  }
  void TearDown() override {
    // The source is reset before the names are released, so nothing loaded from this test's card
    // is left for the tests that follow.
    _UserContactNames_SetSourceForTesting(nullptr);
    UserContactNames_Release();
  }
  static MXPStatus Callback(void* refcon, uint32_t, const wb::Dictionary* params, wb::ValuePtr* outValue) {
    auto* self = static_cast<GuestNetworkNameTest*>(refcon);
    const wb::Value* key = params->get(kSettingsCallbackParamKey_SettingKey);
    // Other keys are refused before the counter is touched, so m_asked counts only requests for
    // the default name. The first request and later ones get different names, which makes a second
    // request visible in the result.
    if (!key || key->asString()->view() != kSettingsKey_DefaultOwnerGuestWiFiName) return kMXPStatus_NotFound;
    *outValue = wb::MakeString(++self->m_asked == 1 ? "Ada's Guest Network" : "Another Name");
    return kMXPStatus_NoError;
  }
  // The presentation of an empty "bsGN" on a thread of its own.
  MXPStatus presentOnWorker(wb::ValuePtr* outValue) {
    MXPStatus status = kMXPStatus_Unsupported;
    std::thread worker([&] { status = present("bsGN", V("%s", ""), outValue); });
    // Joining before the status is read is what makes the plain local variable enough here.
    worker.join();
    return status;
  }
  std::string currentGuestName() {
    wb::ValuePtr name;
    EXPECT_EQ(BSCopyPropertyCF(m_target.ref(), "WiFi.radios.[*].bsGN", &name), kMXPStatus_NoError);
    return Describe(name);
  }
  // Atomic because the delegate can be called from worker threads, in the last test possibly from
  // two at once.
  std::atomic<int> m_asked{0};
};

TEST_F(GuestNetworkNameTest, OnTheMainThreadBeforeTheContactNamesWereLoadedTheNameIsNotAvailable) {
  wb::ValuePtr value;
  EXPECT_EQ(present("bsGN", V("%s", ""), &value), kMXPStatus_NotInitialized);
  EXPECT_EQ(SettingsContext_GetDefaultGuestWiFiName(context()), nullptr);
  // The call gives up before the delegate is asked, and the device keeps its empty name.
  EXPECT_EQ(m_asked, 0);
  EXPECT_EQ(currentGuestName(), "\"\"");
}

TEST_F(GuestNetworkNameTest, AWorkerFindsTheNameOnceAndTheDeviceTakesItAsItsCurrentName) {
  wb::ValuePtr value;
  // A thread other than the main one may load the contact names, so the same request that was
  // refused in the test above succeeds here.
  ASSERT_EQ(presentOnWorker(&value), kMXPStatus_NoError);
  EXPECT_EQ(Describe(value), "\"Ada's Guest Network\"");
  // Showing the default has a side effect: the name is also written to the device as its current
  // guest network name.
  EXPECT_EQ(currentGuestName(), "\"Ada's Guest Network\"");
  // Cached: the main thread now has it, and the delegate is not asked again.
  const wb::String* cached = SettingsContext_GetDefaultGuestWiFiName(context());
  // Fatal, since the next line reads through the pointer.
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->str(), "Ada's Guest Network");
  EXPECT_EQ(Describe(shown("bsGN", V("%s", ""))), "\"Ada's Guest Network\"");
  EXPECT_EQ(m_asked, 1);
  // A name the device has is shown as it is.
  EXPECT_EQ(Describe(shown("bsGN", V("Visitors;"))), "\"Visitors\"");
}

// The screens and a settings copy may fill the caches at the same time.
TEST_F(GuestNetworkNameTest, TwoThreadsFillingTheCachesShowTheSameNameAndMode) {
  // The contact names are loaded first: two loads that race may refuse the
  // second, whose caller then gives up the name; the caches are raced here.
  ASSERT_EQ(std::async(std::launch::async, UserContactNames_Load).get(), kMXPStatus_NoError);
  // Read before the threads start, so both pass the same raw code and must both get true,
  // whichever of them fills the cache.
  const int32_t automatic = BSSettings_GetDefaultWirelessModeCode(m_target.ref());
  std::string shownNames[2];
  std::string shownModes[2];
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own slot, and the slots are read after the join.
    threads.emplace_back([&, i] {
      wb::ValuePtr value;
      EXPECT_EQ(present("bsGN", V("%s", ""), &value), kMXPStatus_NoError);
      shownNames[i] = Describe(value);
      EXPECT_EQ(present("80211Mode.automatic", V("%i", automatic), &value), kMXPStatus_NoError);
      shownModes[i] = Describe(value);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shownNames[0], shownNames[1]);
  // Compared with the cached name and not with a fixed text: if both threads get to ask the
  // delegate, either answer may be the one kept. What must hold is that both threads, the cache
  // and the device agree.
  EXPECT_EQ(shownNames[0], "\"" + SettingsContext_GetDefaultGuestWiFiName(context())->str() + "\"");
  EXPECT_EQ(currentGuestName(), shownNames[0]);
  EXPECT_EQ(shownModes[0], "true");
  EXPECT_EQ(shownModes[1], "true");
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Automatic);
}

}  // namespace
