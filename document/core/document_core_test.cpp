/*
 * Checks the settings document's pure rules: a device's identifier, the tabs it gets, the footer
 * for a state or report, and the alert for a validation error. The rules are called directly on
 * small dictionaries built here, so no device or window takes part. Tests that look up localized
 * texts or the settings-to-tabs table use a fixture that names the resource folder first; the
 * others need no setup.
 */
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/core/document_footer.h"
#include "document/core/document_identifier.h"
#include "document/core/document_problem_alert.h"
#include "document/core/document_tabs.h"
#include "document/core/settings_to_tabs.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_tasks.h"
#include "settings/settings_screens.h"

#include <gtest/gtest.h>

namespace {

wb::Ref<wb::Dictionary> Record(const char* deviceID) {
  // Null leaves the key out, while an empty string stores an empty value; the identifier tests
  // need both cases.
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  if (deviceID != nullptr) record->set("deviceID", wb::MakeString(deviceID));
  return record;
}

wb::Ref<wb::Dictionary> SettingsWithGroups(std::initializer_list<int> groups) {
  // Builds the shape the tab rules walk: a dictionary holding an array of dictionaries, each with
  // one group number. An empty list gives an empty array, not a missing one.
  wb::Ref<wb::Array> array = wb::Array::create();
  for (int group : groups) {
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set(kSettingsGroupKey_Group, wb::MakeNumber(group));
    array->append(entry);
  }
  wb::Ref<wb::Dictionary> settings = wb::Dictionary::create();
  settings->set(kSettingsKey_GroupsArray, array);
  return settings;
}

// Names the resource folder before each test, because the string and table look-ups made by these
// tests depend on it.
class DocumentStrings : public ::testing::Test {
 protected:
  void SetUp() override { LocString_SetResourceFolder(WB_RESOURCE_FOLDER); }
};

}  // namespace

TEST(DocumentIdentifier, DeviceIDThenAddressThenNothing) {
  struct {
    const char* deviceID;  // null: the record has none
    const char* address;
    const char* expected;
  } cases[] = {
      {"00:11:22:33:44:55", "10.0.1.1", "00:11:22:33:44:55"},
      {"", "10.0.1.1", "10.0.1.1"},
      {nullptr, "10.0.1.1", "10.0.1.1"},
      {"", nullptr, ""},
      {nullptr, nullptr, ""},
  };
  // An empty deviceID counts as missing, so the second and third rows give the address; with no
  // address either, the result is an empty string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceID ? c.deviceID : "<none>");
    EXPECT_EQ(WBDocument_IdentifierFromBaseStation(Record(c.deviceID).get(), c.address), c.expected);
  }
  EXPECT_EQ(WBDocument_IdentifierFromBaseStation(nullptr, "host.local"), "host.local");
}

TEST(DocumentTabs, DisksAndSonacastFollowTheirGroups) {
  // Groups 3, 4 and 7 include the disk group 7 but not the audio group 6, so the same list shows
  // one tab and hides the other.
  EXPECT_TRUE(DocumentTabs_ShouldShowDisks(SettingsWithGroups({3, 4, 7}).get()));
  EXPECT_FALSE(DocumentTabs_ShouldShowSonacast(SettingsWithGroups({3, 4, 7}).get()));
  EXPECT_TRUE(DocumentTabs_ShouldShowSonacast(SettingsWithGroups({6}).get()));
  EXPECT_FALSE(DocumentTabs_ShouldShowDisks(SettingsWithGroups({}).get()));
  EXPECT_FALSE(DocumentTabs_ShouldShowDisks(wb::Dictionary::create().get()));
  EXPECT_FALSE(DocumentTabs_ShouldShowDisks(nullptr));
}

TEST(DocumentTabs, NetworkTabByModeAndPorts) {
  struct {
    int64_t mode;
    int32_t ports;
    bool shown;
  } cases[] = {{0, 1, true}, {1, 2, false}, {1, 1, false}, {3, 1, false}, {3, 2, true}, {20, 1, true}, {10, 0, true}};
  // Mode 1 hides the tab whatever the port count, mode 3 only with exactly one port. Mode 10 has
  // no named constant and is shown, even with no ports.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.ports);
    EXPECT_EQ(DocumentTabs_ShouldShowNetwork(c.mode, c.ports), c.shown);
  }
  EXPECT_FALSE(DocumentTabs_ShouldShowSummary(true, false));
  EXPECT_TRUE(DocumentTabs_ShouldShowSummary(true, true));
  EXPECT_TRUE(DocumentTabs_ShouldShowSummary(false, false));
}

TEST(DocumentFooter, ConfigVersionThresholdIgnoresTheLowByte) {
  EXPECT_FALSE(DocumentFooter_ConfigVersionNeedsWarning(0));
  EXPECT_FALSE(DocumentFooter_ConfigVersionNeedsWarning(0x2000000));
  // Clearing the low byte turns 0x20000FF into 0x2000000, which equals the limit and is not above
  // it; 0x2000100 is the first value that warns.
  EXPECT_FALSE(DocumentFooter_ConfigVersionNeedsWarning(0x20000FF));
  EXPECT_TRUE(DocumentFooter_ConfigVersionNeedsWarning(0x2000100));
  EXPECT_TRUE(DocumentFooter_ConfigVersionNeedsWarning(0xFFFFFFFF));
}

TEST(DocumentFooter, StateTable) {
  struct {
    int32_t state;
    bool remote;
    bool tabs;
    const char* text;
    bool spinner;
    bool updateUnchanged;
    bool cancel;
  } cases[] = {
      {0, false, false, "", false, true, true},
      {1, false, true, "", false, true, true},
      {2, false, false, "kProgress_ReadSettings", true, false, true},
      {3, false, false, "kProgress_WriteSettings", true, false, false},
      {4, false, false, "kProgress_WaitingForBase", true, false, false},
      {4, true, false, "kProgress_RestartingBase", true, false, false},
      {5, true, false, "kProgress_RestartingBase", true, false, false},
      {6, false, true, "", false, true, true},
      {42, true, true, "", false, true, true},
  };
  // The remote flag changes only the text, and only for states 4 and 5. State 42 lies outside the
  // enum and gives the idle footer, with the flag ignored.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << (c.remote ? " remote" : ""));
    const DocumentFooterState footer = DocumentFooter_State(c.state, c.remote);
    EXPECT_EQ(footer.tabViewShown, c.tabs);
    EXPECT_STREQ(footer.statusTextKey, c.text);
    EXPECT_EQ(footer.spinnerRunning, c.spinner);
    EXPECT_EQ(footer.updateButtonUnchanged, c.updateUnchanged);
    EXPECT_EQ(footer.cancelEnabled, c.cancel);
  }
}

TEST(DocumentFooter, ReportsWithBytesGiveAFractionOthersAText) {
  wb::Ref<wb::Dictionary> bytes = wb::Dictionary::create();
  bytes->set(kBSConfigurationFirmwareStatus_TotalBytesKey, wb::MakeNumber(200));
  bytes->set(kBSConfigurationFirmwareStatus_CurrentBytesKey, wb::MakeNumber(50));
  auto upload = DocumentFooter_ProgressForReport(eBSConfigurationProgressSelector_FirmwareUploadProgress, bytes.get());
  ASSERT_TRUE(upload && upload->fraction);
  EXPECT_DOUBLE_EQ(*upload->fraction, 0.25);
  // The upload's last report names no size: nothing moves.
  EXPECT_FALSE(DocumentFooter_ProgressForReport(eBSConfigurationProgressSelector_FirmwareUploadProgress, nullptr));
  auto read = DocumentFooter_ProgressForReport(eBSConfigurationProgressSelector_ReadStart, nullptr);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->textKey, "kProgress_ReadSettings");
  EXPECT_FALSE(read->fraction);
  // This selector has no footer text, so no progress comes back at all, unlike ReadStart, which
  // gives a text without a fraction.
  EXPECT_FALSE(DocumentFooter_ProgressForReport(eBSConfigurationProgressSelector_MonitoringStateChanged, nullptr));
}

TEST(DocumentFooter, MissingDeviceNamePrefersTheMissingSetting) {
  wb::Ref<wb::Dictionary> flat = wb::Dictionary::create();
  // The same dictionary grows step by step: no name, then the fallback, then the preferred key,
  // which wins although the fallback is still present.
  EXPECT_EQ(DocumentFooter_MissingDeviceName(flat.get()), "");
  flat->set("syNm", wb::MakeString("Attic"));
  EXPECT_EQ(DocumentFooter_MissingDeviceName(flat.get()), "Attic");
  flat->set("deviceNotFound", wb::MakeString("Cellar"));
  EXPECT_EQ(DocumentFooter_MissingDeviceName(flat.get()), "Cellar");
}

TEST_F(DocumentStrings, ProblemAlertOfTheFirstErrorOnly) {
  auto error = [](const char* setting, const char* format, const char* ignorable) {
    wb::Ref<wb::Dictionary> dict = wb::Dictionary::create();
    dict->set(kValidationErrorKey_BSSetting, wb::MakeString(setting));
    dict->set(kValidationErrorKey_ErrFormat, wb::MakeString(format));
    // Only an error with this key takes the ignorable branch, so null leaves it out.
    if (ignorable) dict->set(kValidationErrorKey_IgnorableProblemCode, wb::MakeString(ignorable));
    return dict;
  };
  wb::Ref<wb::Array> errors = wb::Array::create();
  // Order matters: the alert reads index 0 alone, so the second error must leave no trace in the
  // first result.
  errors->append(error("syPW", "vErr.pubP", "pubP"));
  errors->append(error("raNm", "gErE", nullptr));
  const DocumentProblemAlert ignorable = DocumentProblemAlert_ForErrors(errors.get());
  EXPECT_EQ(ignorable.message, "Default password");
  EXPECT_EQ(ignorable.informative, "The base station password is the default password. Choose one of your own.");
  EXPECT_EQ(ignorable.firstButton, "Review Settings");
  EXPECT_EQ(ignorable.secondButton, "Ignore and Continue");
  EXPECT_EQ(ignorable.ignorableProblemCode, MXPCode("pubP"));
  EXPECT_EQ(ignorable.settingCode, MXPCode("syPW"));

  // Moves the raNm error to index 0, so the same array now exercises the branch that fills a
  // format.
  errors->remove(0);
  const DocumentProblemAlert plain = DocumentProblemAlert_ForErrors(errors.get());
  EXPECT_EQ(plain.message, "A setting needs your attention.");
  EXPECT_TRUE(plain.secondButton.empty());
  EXPECT_EQ(plain.ignorableProblemCode, 0u);
  // Without a long label the setting's plain label fills the format.
  EXPECT_NE(plain.informative.find("Wi-Fi network name"), std::string::npos) << plain.informative;
}

TEST_F(DocumentStrings, SettingsToTabsNamesATabForEveryCodeItHolds) {
  wb::Ref<wb::Dictionary> table = SettingsToTabs_Copy();
  ASSERT_TRUE(table);
  EXPECT_EQ(SettingsToTabs_TabForCode(MXPCode("raNm")), kTabWireless);
  EXPECT_EQ(SettingsToTabs_TabForCode(MXPCode("syPW")), kTabBaseStation);
  EXPECT_EQ(SettingsToTabs_TabForCode(MXPCode("dhBg")), kTabNetwork);
  EXPECT_EQ(SettingsToTabs_TabForCode(MXPCode("zzzz")), "");
  // Each key goes from text to code here and back to text inside the look-up. A key that does not
  // survive the round trip gives an empty tab, which is no known identifier and fails below.
  for (const wb::Dictionary::Entry& entry : *table) {
    const std::string tab = SettingsToTabs_TabForCode(FourCCFromNSString(entry.key->asString()->str().c_str()));
    EXPECT_NE(std::find(std::begin(kDocumentTabIdentifiers), std::end(kDocumentTabIdentifiers), tab),
              std::end(kDocumentTabIdentifiers))
        << entry.key->asString()->str();
  }
}
