/*
 * Checks the decoration rules against a context whose target is a dual-band base station, and once
 * against a context without a target. Fixture helpers fold the status and the output of a Copy
 * function into one string or pair, so a case is a key and its expected text. Tests write device
 * properties, ask for a key, change one property and ask again to see the rule switch. Level,
 * editing flag, newest firmware version, automatic-mode cache and device values persist within a
 * test, so the order of its statements matters. The later tests decorate whole dictionaries, where
 * the separate rules meet.
 */
#include "settings/settings_decoration.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_build_format.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bsref_radios.h"
#include "device/properties/property_info.h"
#include "device/properties/property_queries.h"
#include "settings/settings_list_metadata.h"
#include "settings/settings_test_support.h"
#include "settings/settings_values.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>
#include <string>

using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::ValuePtr;
using wb::settings_testing::MakeContext;
using wb::settings_testing::ReadDualBandContextTest;
using wb::settings_testing::SetEditingFlag;
using wb::settings_testing::TableFolder;

namespace {

std::string Text(const wb::Value* value) {
  return value && value->isString() ? value->asString()->str() : std::string("<none>");
}

// Unpacks a property code from its highest byte down: 0x73794E6D becomes "syNm", the form in which
// the settings functions take a key.
std::string CodeText(MXPPropertyCode code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

// A failing status becomes the text "status N", which differs from the expected keys, so one
// comparison covers status and output together.
class SettingDecorationTest : public ReadDualBandContextTest {
 protected:
  // The raw value is held by value, which keeps a temporary such as MakeString(...) alive while
  // the rule reads the borrowed pointer. The default passes null, the case of a setting without a
  // value.
  std::string label(const char* key, ValuePtr raw = {}) {
    Ref<wb::String> text;
    const MXPStatus status = SettingsContext_CopyLabelKey(context(), key, raw.get(), &text);
    return status == kMXPStatus_NoError ? Text(text.get()) : "status " + std::to_string(status);
  }
  // "<placeholder>" or "<placeholder>|literal", "none", or the status.
  std::string placeholder(const char* key) {
    Ref<wb::String> text;
    // Starts as true, so "|literal" appears only when the function itself writes false.
    bool localized = true;
    const MXPStatus status = SettingsContext_CopyValuePlaceholder(context(), key, &text, &localized);
    if (status == kMXPStatus_NotFound) return "none";
    if (status != kMXPStatus_NoError) return "status " + std::to_string(status);
    return Text(text.get()) + (localized ? "" : "|literal");
  }
  std::string formatKey(const char* key, ValuePtr raw = {}) {
    Ref<wb::String> text;
    const MXPStatus status = SettingsContext_CopyValueFormatKey(context(), key, raw.get(), &text);
    // "none" stands for a missing entry and differs from an empty result: "raNm.choose" has a
    // format key that is the empty string.
    if (status == kMXPStatus_NotFound) return "none";
    return status == kMXPStatus_NoError ? Text(text.get()) : "status " + std::to_string(status);
  }
  // {kind, max length}, or {-1, status}.
  std::pair<int64_t, int64_t> formatter(const char* key) {
    Ref<Dictionary> dict;
    const MXPStatus status = SettingsContext_CopyFormatterDict(context(), key, &dict);
    if (status != kMXPStatus_NoError) return {-1, status};
    // Relies on a successful call having stored both entries as numbers.
    return {dict->get(kSettingsKey_Formatter_BSFormatter)->asNumber()->int64Value(),
            dict->get(kSettingsKey_Formatter_MaxLength)->asNumber()->int64Value()};
  }
};

TEST_F(SettingDecorationTest, LabelsAreTheKeyExceptForTheListedOnes) {
  // The label depends on the length of the raw key: 63 characters give "WEPKey", 64 give
  // "PreSharedKey", and no value at all falls in with the 63-character case.
  EXPECT_EQ(label("preSharedKey", MakeString(std::string(63, 'k'))), "WEPKey");
  EXPECT_EQ(label("preSharedGuestKey", MakeString(std::string(64, 'k'))), "PreSharedKey");
  EXPECT_EQ(label("preSharedKey"), "WEPKey");
  // Without a value this key still gets its own label, unlike "preSharedKey" just above.
  EXPECT_EQ(label("preShared5GHzKey"), "PreShared5GHzKey");
  EXPECT_EQ(label("MaSt.summary"), "MaSt");
  EXPECT_EQ(label("naFl"), "naFl.short");
  EXPECT_EQ(label("WiFi.radios.[*].raNm"), "WiFi.radios.[*].raNm");
  EXPECT_EQ(label("no.such.key"), "no.such.key");
  // With a target the radio address keeps its own label; the test without a target gets "raMA" for
  // "bs5M".
  EXPECT_EQ(label("bs2M"), "bs2M");

  // With both features present, the labels of "bs6A" and "bsCA" follow "bs6S": true adds
  // ".router", and false takes "bs6A" back to its plain key.
  BSAddFeature(target(), MXPCode("ip6N"));
  BSAddFeature(target(), MXPCode("i6NR"));
  set("bs6S", MakeBoolean(true));
  EXPECT_EQ(label("bs6A"), "bs6A.router");
  EXPECT_EQ(label("bsCA"), "bsCA.router");
  set("bs6S", MakeBoolean(false));
  EXPECT_EQ(label("bs6A"), "bs6A");
}

// Tells the rules that must read the device, and so fail here, from those that can answer from the
// key alone, such as the placeholder of "syNm".
TEST(SettingDecorationWithoutTarget, NeedsTheDeviceWhereARuleReadsIt) {
  TableFolder folder;
  folder.load("table_levels");
  auto context = MakeContext(kSettingsDeviceKind_BaseStation);
  Ref<wb::String> text;
  bool localized = false;
  // Before the device is known its radio addresses are labelled as the main one.
  ASSERT_EQ(SettingsContext_CopyLabelKey(context.get(), "bs5M", nullptr, &text), kMXPStatus_NoError);
  EXPECT_EQ(text->str(), "raMA");
  EXPECT_EQ(SettingsContext_CopyLabelKey(context.get(), "bs6A", nullptr, &text), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyValuePlaceholder(context.get(), "auNN", &text, &localized), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyValuePlaceholder(context.get(), "syNm", &text, &localized), kMXPStatus_NoError);
  Ref<Dictionary> dict;
  EXPECT_EQ(SettingsContext_CopyFormatterDict(context.get(), "dhBg", &dict), kMXPStatus_BadArgument);

  ValuePtr data;
  // A missing target is not reported the same way by every rule. "syVs" here and "syWV" below
  // answer NotFound, which only means no entry, while "diskArchive" and "prnR.count" answer
  // BadArgument, which counts as a failure.
  EXPECT_EQ(SettingsContext_CopyContextData(context.get(), "syVs", nullptr, &data), kMXPStatus_NotFound);
  EXPECT_EQ(SettingsContext_CopyContextData(context.get(), "diskArchive", nullptr, &data), kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_CopyValueFormatKey(context.get(), "syWV", nullptr, &text), kMXPStatus_NotFound);
  EXPECT_EQ(SettingsContext_CopyValueFormatKey(context.get(), "prnR.count", nullptr, &text), kMXPStatus_BadArgument);
  // Without a device only the level decides, also for rows that are otherwise always read-only.
  EXPECT_TRUE(SettingsContext_IsReadOnly(context.get(), "MaSt"));
  // Level 3 lifts the read-only state the starting level imposed, so the same key now gives the
  // opposite answer.
  ASSERT_EQ(SettingsContext_SetLevel(context.get(), 3), kMXPStatus_NoError);
  EXPECT_FALSE(SettingsContext_IsReadOnly(context.get(), "MaSt"));
  EXPECT_FALSE(SettingsContext_IsReadOnly(context.get(), "80211Mode5GHz"));
  // The wireless-mode question above was answered without a device, so nothing may be cached: a
  // stored state would be taken as the answer by later calls.
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context.get()), kSettingsAutomaticMode_Unknown);

  Ref<Dictionary> setting = Dictionary::create();
  setting->set(kSettingsSettingKey_SettingKey, MakeString("bs6A"));
  // "bs6A" fails at its label, the rule shown above to need the device. The UI type is computed
  // before the label, which is why one entry exists afterwards and the other does not.
  EXPECT_EQ(SettingsContext_DecorateSettingDict(context.get(), nullptr, "bs6A", setting.get()),
            kMXPStatus_BadArgument);
  // What was computed before the failure stays.
  EXPECT_NE(setting->get(kSettingsSettingKey_UIType), nullptr);
  EXPECT_EQ(setting->get(kSettingsSettingKey_LabelKey), nullptr);
  EXPECT_EQ(SettingsContext_DecorateSettingDict(context.get(), nullptr, nullptr, setting.get()),
            kMXPStatus_BadArgument);
  EXPECT_EQ(SettingsContext_DecorateSettingDict(context.get(), nullptr, "syNm", nullptr), kMXPStatus_BadArgument);
}

TEST_F(SettingDecorationTest, KeysWithoutACodeHaveTheirListedUIType) {
  // The expected types are literal numbers, so the test also pins the numeric values of
  // eSettingsUIType. An unknown key gives 0, no control, and not an error.
  const struct {
    const char* key;
    uint32_t uiType;
  } cases[] = {
      {"restartBaseStation", 1},    {"DHCPGuestRange.selector", 2}, {"raNm.choose", 4}, {"problemCodes.ignored", 7},
      {"MaSt.summary", 9},          {"preSharedGuestKey", 12},      {"80211Mode.automatic", 13},
      {"connectionStats.XmitSpeedMax", 15}, {"bsFE.count", 16},     {"deviceNotFound", 17},
      {"no.such.key", 0},           {"DiagsAndUsageTitle", 9},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsContext_GetUIType(context(), c.key, nullptr), c.uiType) << c.key;
}

// Every descriptor row, by its UI class.
TEST_F(SettingDecorationTest, CodedKeysTakeTheirUITypeFromTheDescriptorRow) {
  // Codes whose descriptor class would make them plain text but which get a list editor (7).
  const std::set<std::string> listEditors = {"raSL", "MaSt", "Prof", "bsBT", "nMbr"};
  for (const PropertyInfo& row : PropertyInfoTable()) {
    const std::string code = CodeText(row.code);
    uint32_t expected = 9;
    switch (row.uiType) {
      case 0: case 3: case 4: case 13:
        // For these classes the code decides before the fallback: "raCh" gives 15, a formatted
        // number, "sySt" 16, a summary, "bsDS" 6, the firmware control, and an unlisted code 9,
        // text.
        expected = code == "raAu" || code == "raCh" || code == "raU2" ? 15
                   : listEditors.count(code)                          ? 7
                   : code == "sySt"                                   ? 16
                   : code == "bsDS"                                   ? 6
                                                                      : 9;
        break;
      case 2: expected = code == "auNP" ? 13 : 5; break;  // auNP: not editing, no value
      // Pop-ups, except for two codes that have device-specific controls of their own.
      case 6: expected = code == "bsIC" ? 24 : code == "syWV" ? 18 : 2; break;
      case 7: expected = code == "bsP1" || code == "bsP2" ? 9 : 3; break;
      // "bsFS" is a summary here because the fixture's context is not editing; while editing it
      // becomes a check box like the rest of its class.
      case 8: expected = code == "bsFS" ? 16 : 13; break;
      case 9: expected = 14; break;
      case 10: expected = code == "dhLe" ? 2 : 21; break;
      case 12: expected = 7; break;
      default:
        // In the remaining classes the input format chooses the control: 5 gives a formatted
        // number (15), 7 and 8 an IPv4 address (11), 10 a MAC address (10), anything else text
        // (9).
        expected = row.inputFormat == 5 ? 15 : row.inputFormat == 7 || row.inputFormat == 8 ? 11
                   : row.inputFormat == 10                                                  ? 10
                                                                                            : 9;
    }
    // No raw value is passed, so the expectations above hold for a setting without a value.
    EXPECT_EQ(SettingsContext_GetUIType(context(), code.c_str(), nullptr), expected)
        << code << " class " << row.uiType;
  }
}

TEST_F(SettingDecorationTest, UITypesThatFollowTheStateOfTheContext) {
  // Must come before the newest version is set: "syVs" is plain text (9) until the context knows
  // one and the firmware control (6) afterwards.
  EXPECT_EQ(SettingsContext_GetUIType(context(), "syVs", nullptr), 9u);
  const Ref<wb::String> newer = MakeString("7.10.0");
  SettingsContext_SetNewestFirmwareVersion(context(), newer.get());
  EXPECT_EQ(SettingsContext_GetUIType(context(), "syVs", nullptr), 6u);

  // Outside editing, "auNP" is a check box (13) while its value is empty and a secret field (5)
  // once it holds text.
  EXPECT_EQ(SettingsContext_GetUIType(context(), "auNP", MakeString("").get()), 13u);
  EXPECT_EQ(SettingsContext_GetUIType(context(), "auNP", MakeString("secret").get()), 5u);
  EXPECT_EQ(SettingsContext_GetUIType(context(), "bsFS", nullptr), 16u);
  // Editing overrides the value rule: "auNP" becomes a secret field even with no value, so that
  // one can be typed.
  SetEditingFlag(context(), true);
  EXPECT_EQ(SettingsContext_GetUIType(context(), "auNP", nullptr), 5u);
  EXPECT_EQ(SettingsContext_GetUIType(context(), "bsFS", nullptr), 13u);
}

TEST_F(SettingDecorationTest, Placeholders) {
  // Three forms of placeholder key: one under a shared name, one built from the code, and one that
  // keeps the whole radio path in front of the suffix.
  EXPECT_EQ(placeholder("waIP"), "ipAddress.placeholder");
  EXPECT_EQ(placeholder("wbRP"), "wbRP.placeholder");
  EXPECT_EQ(placeholder("WiFi.radios.[1].bs6P"), "WiFi.radios.[1].bs6P.placeholder");
  EXPECT_EQ(placeholder("bsDP"), "password.enter");
  EXPECT_EQ(placeholder("wbRU"), "placeholder.optional");
  EXPECT_EQ(placeholder("raNm"), "none");
  EXPECT_EQ(placeholder("restartBaseStation"), "none");

  // The device's name cut to 50 bytes, not inside the two-byte letter at bytes 49 and 50.
  set("syNm", MakeString(std::string(48, 'a') + "\xC3\xA9" + "tail"));
  // 48 bytes plus the two-byte letter make exactly 50, so the letter stays and only "tail" is cut.
  EXPECT_EQ(placeholder("auNN"), std::string(48, 'a') + "\xC3\xA9");
  set("syNm", MakeString(std::string(49, 'a') + "\xC3\xA9" + "tail"));
  // Here the letter would end at byte 51. Cutting at 50 would leave half of it, so the whole
  // letter goes and 49 bytes remain.
  EXPECT_EQ(placeholder("auNN"), std::string(49, 'a'));

  set("waC1", MakeString(""));
  set("waC2", MakeString(""));
  // With both "waC" values empty the fields differ: "waD1" has no placeholder, while "waD2" is
  // marked as optional. Once the values are set, each field shows its own counterpart.
  EXPECT_EQ(placeholder("waD1"), "none");
  EXPECT_EQ(placeholder("waD2"), "placeholder.optional");
  set("waC1", MakeString("10.0.0.1"));
  set("waC2", MakeString("10.0.0.2"));
  EXPECT_EQ(placeholder("waD1"), "10.0.0.1");
  EXPECT_EQ(placeholder("waD2"), "10.0.0.2");
}

TEST_F(SettingDecorationTest, TheSecondBandShowsTheFirstBandsNameWhileTheyShareIt) {
  ASSERT_TRUE(BSHasFeature(target(), MXPCode("sbDB")));
  // "WiFi.radios.[1].raNm" has 20 characters, so 21 bytes hold it with its terminator; a two-digit
  // radio index would not fit.
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), BSGet24GHzRadioIndex(target()), MXPCode("raNm"));
  set(path, MakeString("Shared"));
  // From here on the path names the 5 GHz radio, so the later change to "Other" touches that band
  // alone and ends the sharing.
  BSBuildRadioKeyPath(path, sizeof(path), BSGet5GHzRadioIndex(target()), MXPCode("raNm"));
  set(path, MakeString("Shared"));
  // The placeholder is the network name itself and not a key of the strings table, hence the
  // literal mark.
  EXPECT_EQ(placeholder("bs5S"), "Shared|literal");
  set(path, MakeString("Other"));
  EXPECT_EQ(placeholder("bs5S"), "none");
}

TEST_F(SettingDecorationTest, FormatterDictionaries) {
  set("raNA", MakeBoolean(true));
  // Only "raNA" differs between this check and the next, and it alone moves the length entry from
  // 0x200fd to 0x300fd. It stays false for the rest of the test.
  EXPECT_EQ(formatter("dhBg"), std::make_pair(int64_t{7}, int64_t{0x200fd}));
  set("raNA", MakeBoolean(false));
  EXPECT_EQ(formatter("dhBg"), std::make_pair(int64_t{7}, int64_t{0x300fd}));
  EXPECT_EQ(formatter("dhEn"), std::make_pair(int64_t{7}, int64_t{0x300fe}));
  EXPECT_EQ(formatter("gnEn"), std::make_pair(int64_t{7}, int64_t{0x300fe}));

  set("dhBg", MakeString("10.0.1.2"));
  set("gnBg", MakeString("10.0.7.2"));
  EXPECT_EQ(formatter("gnBg"), std::make_pair(int64_t{7}, int64_t{0x201fd}));
  set("gnBg", MakeString("172.16.7.2"));
  EXPECT_EQ(formatter("gnBg"), std::make_pair(int64_t{7}, int64_t{0x200fd}));

  uint32_t longest = 0;
  const int32_t kind = BSGetPropertyInputFormat(MXPCode("syNm"), &longest);
  // Makes sure that the property really has an input format before the dictionary is compared with
  // it. "syNm" has no range rule, so kind and length must pass through unchanged.
  ASSERT_NE(kind, 0);
  EXPECT_EQ(formatter("syNm"), std::make_pair(int64_t{kind}, int64_t{longest}));
  // Only the failure is checked here, not which status it carries.
  EXPECT_EQ(formatter("sySt").first, -1);
  EXPECT_EQ(formatter("restartBaseStation"), std::make_pair(int64_t{-1}, int64_t{kMXPStatus_NotFound}));
}

TEST_F(SettingDecorationTest, ContextData) {
  ValuePtr data;
  ASSERT_EQ(SettingsContext_CopyContextData(context(), "syVs", nullptr, &data), kMXPStatus_NoError);
  EXPECT_EQ(Text(data->asDictionary()->get("name")), "Recorded Name");

  Ref<wb::Array> disks = wb::Array::create();
  Ref<Dictionary> disk = Dictionary::create();
  disk->set("name", MakeString("Disk"));
  disks->append(disk);
  set("MaSt", disks);
  ASSERT_EQ(SettingsContext_CopyContextData(context(), "diskErase", nullptr, &data), kMXPStatus_NoError);
  // Borrowed from the dictionary in data, so it may be used only until data is filled again by the
  // last call of this test.
  const wb::Value* copy = data->asDictionary()->get("MaSt");
  ValuePtr stored;
  ASSERT_EQ(BSCopyPropertyCF(target(), "MaSt", &stored), kMXPStatus_NoError);
  ASSERT_NE(copy, nullptr);
  // The list handed to the function must be mutable, a separate object and equal in value, so that
  // a change to it is not a change to the stored list.
  EXPECT_TRUE(copy->isMutable());
  EXPECT_NE(copy, stored.get());
  EXPECT_TRUE(wb::ValueEquals(copy, stored.get()));
  EXPECT_EQ(SettingsContext_CopyContextData(context(), "restartBaseStation", nullptr, &data), kMXPStatus_NotFound);
}

TEST_F(SettingDecorationTest, ValueFormatKeys) {
  // Builds a value whose "users" list has the given number of empty dictionaries; their content is
  // irrelevant, as only the length is counted.
  const auto users = [](size_t count) {
    Ref<wb::Array> list = wb::Array::create();
    for (size_t i = 0; i < count; ++i) list->append(Dictionary::create());
    Ref<Dictionary> value = Dictionary::create();
    value->set("users", list);
    return ValuePtr(value);
  };
  EXPECT_EQ(formatKey("usrd.count", users(0)), "usrd.count.0");
  EXPECT_EQ(formatKey("usrd.count", users(1)), "usrd.count.1");
  EXPECT_EQ(formatKey("usrd.count", users(5)), "usrd.count.2+");
  // Here the raw value is the list itself, not a dictionary that contains one as for "usrd.count".
  EXPECT_EQ(formatKey("bsBT.count", wb::Array::create()), "bsBT.count.0");
  // A raw value that is not a list is reported as kMXPStatus_NoMemory, a real failure and not a
  // missing entry.
  EXPECT_EQ(formatKey("bsBT.count", MakeString("x")), "status " + std::to_string(kMXPStatus_NoMemory));
  EXPECT_EQ(formatKey("deviceNotFound"), "deviceNotFound.body");
  EXPECT_EQ(formatKey("raNm.choose"), "");
  // Keys for a single band reuse the format key of the property behind them, "bs8M" for the mode
  // and "bsRC" for the channel.
  EXPECT_EQ(formatKey("80211Mode2_4GHz"), "bs8M");
  EXPECT_EQ(formatKey("radioChannel5GHz"), "bsRC");
  EXPECT_EQ(formatKey("connectionStats.SignalStrength"), "connectionStats.SignalStrength.format");
  EXPECT_EQ(formatKey("DHCPRange.selector"), "DHCPPrivateRange");
  EXPECT_EQ(formatKey("bs8M"), "bs8M.labelValue");
  EXPECT_EQ(formatKey("bsFS", MakeBoolean(true)), "bsFS.1");
  // Compared with the result of ProductName_CopyLong and not with a spelled-out name, so a changed
  // product name needs no edit here.
  EXPECT_EQ(formatKey("syWV"), ProductName_CopyLong(120, kSettingsDeviceKind_BaseStation)->str());
  EXPECT_EQ(formatKey("syNm"), "none");
  EXPECT_EQ(formatKey("no.such.key"), "none");

  set("auRR", MakeBoolean(true));
  // No raw value is passed: the summary takes on or off from the device, "auRR" here and "bsGE"
  // for the next key.
  EXPECT_EQ(formatKey("auNN.summary"), "auNN.on");
  set("WiFi.radios.[*].bsGE", MakeBoolean(false));
  EXPECT_EQ(formatKey("bsGN.summary"), "bsGN.off");
  SetEditingFlag(context(), true);
  // While editing, "bsFS" is drawn as a check box and loses the format key it had above for the
  // same value.
  EXPECT_EQ(formatKey("bsFS", MakeBoolean(true)), "none");
}

TEST_F(SettingDecorationTest, TheStatusFormatKeyCountsOnlyActiveProblems) {
  const auto value = [](const char* format) {
    ValuePtr made;
    // An ASSERT macro cannot be used here because the lambda returns a value; the format in the
    // message identifies the text that failed to parse.
    EXPECT_EQ(CFCreateWithFormat(&made, format), kMXPStatus_NoError) << format;
    return made;
  };
  set("sySt", value("{problems=[{code=raNN;}]}"));
  set("syIg", value("{problems=[]}"));
  // One problem and none ignored leaves one active, so the key asks for a count.
  EXPECT_EQ(formatKey("sySt", value("{problems=[{code=raNN;}]}")), "sySt.issueCount");
  EXPECT_EQ(formatKey("sySt", value("{problems=[]}")), "sySt.ok");
  set("syIg", value("{problems=[{code=raNN;}]}"));
  // The same problem is now listed in "syIg" as well, so one minus one leaves none active and the
  // status reads as fine.
  EXPECT_EQ(formatKey("sySt", value("{problems=[{code=raNN;}]}")), "sySt.ok");
}

// In a build the setting holds the shown value (the count of active
// problems, a flag of the online accounts); the rules read the raw one.
TEST_F(SettingDecorationTest, ASettingIsDecoratedFromTheRawValueOfTheBuild) {
  ValuePtr problems;
  ASSERT_EQ(CFCreateWithFormat(&problems, "{problems=[{code=raNN;}]}"), kMXPStatus_NoError);
  set("sySt", problems);
  // Holds what the build read (raw) beside what the setting shows, deliberately of different
  // types. For "bsBT.count" the shown number has no list to count, so the expected key can come
  // only from the raw array.
  struct Case {
    const char* key;
    ValuePtr raw;
    ValuePtr shown;
    const char* formatKey;
  };
  const Case cases[] = {
      {"sySt", problems, MakeNumber(1), "sySt.issueCount"},
      {"bsBT.count", wb::Array::create(), MakeNumber(0), "bsBT.count.0"},
  };
  for (const Case& c : cases) {
    Ref<Dictionary> values = Dictionary::create();
    // The raw value is filed under the setting's own key, which is where the rules look for it.
    values->set(c.key, c.raw);
    Ref<Dictionary> setting = Dictionary::create();
    setting->set(kSettingsSettingKey_SettingKey, MakeString(c.key));
    setting->set(kSettingsSettingKey_Value, c.shown);
    ASSERT_EQ(SettingsContext_DecorateSettingDict(context(), values.get(), c.key, setting.get()), kMXPStatus_NoError)
        << c.key;
    EXPECT_EQ(Text(setting->get(kSettingsSettingKey_ValueFormatKey)), c.formatKey) << c.key;
  }
}

TEST(SettingDecorationSelectors, FunctionSelectorsAndTheHiddenValue) {
  // A selector need not equal its key: "syVs" maps to another name, while "renewDHCPLease" maps to
  // itself.
  EXPECT_STREQ(Settings_GetFunctionSelector("syVs"), "firmwareUpdate");
  EXPECT_STREQ(Settings_GetFunctionSelector("renewDHCPLease"), "renewDHCPLease");
  EXPECT_STREQ(Settings_GetFunctionSelector("DiagsAndUsageTitle"), "DiagsAndUsageTitle");
  EXPECT_EQ(Settings_GetFunctionSelector("syNm"), nullptr);
  EXPECT_EQ(Settings_GetFunctionSelector("deviceNotFound"), nullptr);
  EXPECT_TRUE(Settings_DontDisplayValue("raNm.choose"));
  EXPECT_FALSE(Settings_DontDisplayValue("raNm"));
  // Two is the smallest count in the "2+" group; 0 and 1 have suffixes of their own.
  EXPECT_EQ(Settings_CreateCountFormatKey("x", 2)->str(), "x.2+");
}

// Level 1 shows everything read-only but the rows that evaluate writable; level 3 only the listed rows.
TEST_F(SettingDecorationTest, ReadOnlyAtLevelsOneAndThreeOverTheDeviceRows) {
  BSAddFeature(target(), MXPCode("ip6N"));
  BSAddFeature(target(), MXPCode("i6NR"));
  ASSERT_EQ(BSSetPropertyInt(target(), "6cfg", 5), kMXPStatus_NoError);
  set("6aut", MakeBoolean(false));
  set("bs6M", MakeNumber(2));
  set("bsIC", MakeNumber(6));  // 2 with bit 2 set: WAN rows locked, "bsRM" not
  // Rows that stay read-only at both levels in the device state set up above.
  const std::set<std::string> always = {"MaSt", "bsCA", "bsCP", "syVs", "waIP", "waRA", "waSM"};
  // Rows that this device state keeps writable even at level 1. They depend on the values just
  // set, as the checks after the loop show.
  const std::set<std::string> writable = {"6Lad", "6Wgw", "bs6S", "bsRM"};
  for (uint32_t level : {1u, 3u}) {
    ASSERT_EQ(SettingsContext_SetLevel(context(), level), kMXPStatus_NoError);
    for (const PropertyInfo& row : PropertyInfoTable()) {
      const std::string code = CodeText(row.code);
      // At level 3 the second half is false, so only the first set is read-only. At level 1 every
      // row is, except the four writable ones.
      const bool expected = always.count(code) || (level == 1 && !writable.count(code));
      EXPECT_EQ(SettingsContext_IsReadOnly(context(), code.c_str()), expected) << code << " at level " << level;
    }
    // Keys outside the descriptor table: the first is writable at both levels, the second
    // read-only at both, and the third follows the level.
    EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "problemCodes"));
    EXPECT_TRUE(SettingsContext_IsReadOnly(context(), "wifiPassword"));
    EXPECT_EQ(SettingsContext_IsReadOnly(context(), "restartBaseStation"), level == 1);
  }
  set("bsIC", MakeNumber(2));
  // The loop left the level at 3, so the lock comes from the device: "bsIC" went from 6 to 2 and
  // lost bit 2.
  EXPECT_TRUE(SettingsContext_IsReadOnly(context(), "bsRM"));
  set("6aut", MakeBoolean(true));
  EXPECT_TRUE(SettingsContext_IsReadOnly(context(), "6Lad"));
}

TEST_F(SettingDecorationTest, TheWirelessModeAnswersFromTheCacheAndFillsIt) {
  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  // The state is set by hand and the device left alone, so the next answers can come only from the
  // cache. Both bands share that one state.
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Automatic);
  EXPECT_TRUE(SettingsContext_IsReadOnly(context(), "80211Mode5GHz"));
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Manual);
  EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "80211Mode2_4GHz"));

  // Unknown forces the next call to read the device. The mode is one above the default code, so it
  // counts as manual, is answered as writable and is then stored.
  SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Unknown);
  set("WiFi.radios.[*].bs8M", MakeNumber(BSSettings_GetDefaultWirelessModeCode(target()) + 1));
  EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "80211Mode5GHz"));
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);
}

// The screens and a settings copy ask on two threads; both fill the cache.
TEST_F(SettingDecorationTest, TheWirelessModeCacheIsFilledFromTwoThreads) {
  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  set("WiFi.radios.[*].bs8M", MakeNumber(BSSettings_GetDefaultWirelessModeCode(target()) + 1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // Each thread resets the cache and asks again, so a call may find Unknown or Manual. Both lead
    // to writable, because the device value was set before the threads started and does not
    // change.
    threads.emplace_back([this] {
      for (int i = 0; i < 200; ++i) {
        SettingsContext_SetAutomaticModeState(context(), kSettingsAutomaticMode_Unknown);
        EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "80211Mode5GHz"));
      }
    });
  }
  // Joined before the last checks, so that no reset can fall between the final call and the look
  // at the cache.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "80211Mode5GHz"));
  EXPECT_EQ(SettingsContext_GetAutomaticModeState(context()), kSettingsAutomaticMode_Manual);
}

TEST_F(SettingDecorationTest, AChannelIsReadOnlyWhileItsRadioChoosesIt) {
  ASSERT_EQ(SettingsContext_SetLevel(context(), 3), kMXPStatus_NoError);
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), BSGet5GHzRadioIndex(target()), MXPCode("bsRC"));
  set(path, MakeNumber(1000));
  // The value was written to the 5 GHz radio only, and it does not lock the 2.4 GHz channel
  // checked below.
  EXPECT_TRUE(SettingsContext_IsReadOnly(context(), "radioChannel5GHz"));
  BSBuildRadioKeyPath(path, sizeof(path), BSGet24GHzRadioIndex(target()), MXPCode("bsRC"));
  set(path, MakeNumber(3000));
  EXPECT_FALSE(SettingsContext_IsReadOnly(context(), "radioChannel2_4GHz"));
}

TEST_F(SettingDecorationTest, DecoratesASettingDictionary) {
  SettingsContext_SetLevel(context(), 3);
  // Passes no values dictionary, so the rules read the value stored in the setting. A null value
  // leaves that entry out altogether.
  const auto decorate = [this](const char* key, ValuePtr value) {
    Ref<Dictionary> setting = Dictionary::create();
    setting->set(kSettingsSettingKey_SettingKey, MakeString(key));
    if (value) setting->set(kSettingsSettingKey_Value, value);
    EXPECT_EQ(SettingsContext_DecorateSettingDict(context(), nullptr, key, setting.get()), kMXPStatus_NoError) << key;
    return setting;
  };
  Ref<Dictionary> setting = decorate("waIP", MakeString("10.0.0.9"));
  EXPECT_EQ(Text(setting->get(kSettingsSettingKey_LabelKey)), "waIP");
  EXPECT_EQ(Text(setting->get(kSettingsSettingKey_ValuePlaceholder)), "ipAddress.placeholder");
  EXPECT_TRUE(setting->get(kSettingsSettingKey_ValuePlaceholderIsLocalized)->asBoolean()->value());
  EXPECT_NE(setting->get(kSettingsSettingKey_FormatterDict), nullptr);
  // A key that performs no function gets no selector entry at all.
  EXPECT_EQ(setting->get(kSettingsSettingKey_FunctionSelector), nullptr);

  setting = decorate("raNm.choose", MakeString("Net"));
  EXPECT_EQ(setting->get(kSettingsSettingKey_UIType)->asNumber()->int64Value(), 4);
  // The empty format key is stored as an entry, whereas a key without a format key has none.
  EXPECT_EQ(Text(setting->get(kSettingsSettingKey_ValueFormatKey)), "");
  EXPECT_TRUE(setting->get(kSettingsSettingKey_DontDisplayValue)->asBoolean()->value());
  // A writable setting carries no read-only entry, not an entry of false, so readers must treat
  // its absence as writable.
  EXPECT_EQ(setting->get(kSettingsSettingKey_ReadOnly), nullptr);

  setting = decorate("preSharedKey", MakeString(std::string(64, 'f')));
  EXPECT_EQ(Text(setting->get(kSettingsSettingKey_LabelKey)), "PreSharedKey");
  // Read-only although the level is 3, so the level is not the reason.
  EXPECT_TRUE(setting->get(kSettingsSettingKey_ReadOnly)->asBoolean()->value());

  setting = decorate("diskArchive", {});
  EXPECT_EQ(Text(setting->get(kSettingsSettingKey_FunctionSelector)), "diskArchive");

  // A list editor carries its metadata record.
  for (const char* key : {"Prof", "bsBT", "MaSt"}) {
    Ref<Dictionary> record;
    ASSERT_EQ(SettingsContext_CopyListMetaData(context(), key, &record), kMXPStatus_NoError) << key;
    setting = decorate(key, wb::Array::create());
    EXPECT_EQ(setting->get(kSettingsSettingKey_UIType)->asNumber()->int64Value(), 7) << key;
    // Compared by value with a record fetched separately, so the expected metadata is not spelled
    // out here.
    EXPECT_TRUE(wb::ValueEquals(setting->get(kSettingsSettingKey_ValueMetaData), record.get())) << key;
  }
  setting = decorate("syNm", MakeString("Name"));
  EXPECT_EQ(setting->get(kSettingsSettingKey_ValueMetaData), nullptr);

  // A list editor without a template cannot be drawn: the decoration fails.
  std::string untemplated;
  for (const PropertyInfo& row : PropertyInfoTable()) {
    const std::string code = CodeText(row.code);
    Ref<Dictionary> record;
    // Looks for the first row that is drawn as a list editor but has no metadata, so the test
    // depends on no particular code.
    if (SettingsContext_GetUIType(context(), code.c_str(), nullptr) == 7 &&
        SettingsContext_CopyListMetaData(context(), code.c_str(), &record) == kMXPStatus_NotFound) {
      untemplated = code;
      break;
    }
  }
  // Without such a row the check below would test nothing, so its absence is a failure.
  ASSERT_FALSE(untemplated.empty());
  Ref<Dictionary> listEditor = Dictionary::create();
  listEditor->set(kSettingsSettingKey_Value, wb::Array::create());
  // Unlike a missing placeholder or format key, NotFound from the metadata step is passed on as
  // the result.
  EXPECT_EQ(SettingsContext_DecorateSettingDict(context(), nullptr, untemplated.c_str(), listEditor.get()),
            kMXPStatus_NotFound)
      << untemplated;

  // A failing rule ends the decoration with its status.
  Ref<Dictionary> broken = Dictionary::create();
  broken->set(kSettingsSettingKey_Value, MakeString("x"));
  // The string is not a list, so the count rule fails as it does when called directly.
  EXPECT_EQ(SettingsContext_DecorateSettingDict(context(), nullptr, "bsBT.count", broken.get()), kMXPStatus_NoMemory);
}

}  // namespace
