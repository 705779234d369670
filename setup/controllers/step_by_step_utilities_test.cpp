// What the step-by-step pages share, as tables: the choice and tag maps,
// the restore texts with the shipped "SetupRecommendations", the finders
// and the height fitting.
#include "setup/controllers/step_by_step_utilities.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bs_device_services.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"

#include <gtest/gtest.h>

namespace {

using autoguess_test::BrowseRecord;
using autoguess_test::Dict;
using autoguess_test::List;
using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

// The utilities keep their tag constants in an unnamed namespace, so the test packs the expected
// tags itself, with the first character in the top byte.
constexpr uint32_t Tag(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

// Gives null a visible form of its own, so one string comparison can tell a missing text from an
// empty one.
std::string TextOf(const wb::String* text) { return text ? text->str() : std::string("<none>"); }

TEST(StepByStepUtilitiesMaps, ChoicesAndTags) {
  struct {
    int32_t choice;
    uint32_t tag;
  } step1[] = {{kSBSSelectorChoice_Create, Tag("Crea")},
               {kSBSSelectorChoice_Extend, Tag("Exte")},
               {kSBSSelectorChoice_Replace, Tag("Repl")},
               {kSBSSelectorChoice_Restore, Tag("Rest")}};
  // Every row is checked in both directions. Two choices that shared a tag by mistake would fail
  // on the way back even if the forward map looked right.
  for (const auto& row : step1) {
    SCOPED_TRACE(row.choice);
    EXPECT_EQ(StepByStepUtilities::selectorChoiceToMatrixTag(row.choice), row.tag);
    EXPECT_EQ(StepByStepUtilities::matrixTagToSelectorChoice(row.tag), row.choice);
  }
  // A choice outside the four rows falls back to the create tag, so it does not survive a round
  // trip. The next check does the same in reverse, with "Join" as a well-formed tag that the
  // matrix does not use.
  EXPECT_EQ(StepByStepUtilities::selectorChoiceToMatrixTag(kSBSSelectorChoice_ExtendWirelessly), Tag("Crea"));
  EXPECT_EQ(StepByStepUtilities::matrixTagToSelectorChoice(Tag("Join")), kSBSSelectorChoice_Create);

  // "Restore" appears twice: once for the choice that means it, and once for
  // kSBSSelectorChoice_ReplaceWiFiBaseStation, which says nothing about the replaced base and gets
  // the default.
  struct {
    int32_t choice;
    const char* option;
  } replace[] = {{kSBSSelectorChoice_ReplacedBaseExtends, "Extend"},
                 {kSBSSelectorChoice_ReplacedBaseJoins, "Join"},
                 {kSBSSelectorChoice_ReplacedBaseRestored, "Restore"},
                 {kSBSSelectorChoice_ReplacedBaseUnconfigurable, "Unconfigurable"},
                 {kSBSSelectorChoice_ReplaceWiFiBaseStation, "Restore"}};
  // The function returns plain character pointers, so the comparison has to be by content.
  for (const auto& row : replace) EXPECT_STREQ(StepByStepUtilities::selectorChoiceToReplaceOption(row.choice), row.option);

  // The last two rows guard the limits of the groups: a restore offer and a replacement whose
  // source is unconfigurable both select "Crea", however close their names are to the restore and
  // replace tags.
  struct {
    const char* recommendation;
    uint32_t tag;
  } recommendations[] = {{kBSSetupRecommend_OfferCreate, Tag("Crea")},
                         {kBSSetupRecommend_OfferExtendOverEthernet, Tag("Exte")},
                         {kBSSetupRecommend_OfferExtendWirelessly, Tag("Exte")},
                         {kBSSetupRecommend_OfferJoinNetwork, Tag("Exte")},
                         {kBSSetupRecommend_AskUserChooseBaseWired, Tag("Exte")},
                         {kBSSetupRecommend_AskUserChooseBaseWireless, Tag("Exte")},
                         {kBSSetupRecommend_AskUserChooseNetworkToJoin, Tag("Exte")},
                         {kBSSetupRecommend_OfferReplace, Tag("Repl")},
                         {kBSSetupRecommend_OfferReplaceConfiguration, Tag("Repl")},
                         {kBSSetupRecommend_OfferRestore, Tag("Crea")},
                         {kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, Tag("Crea")}};
  for (const auto& row : recommendations) {
    SCOPED_TRACE(row.recommendation);
    EXPECT_EQ(StepByStepUtilities::autoGuessRecommendationToMatrixTag(MakeString(row.recommendation).get()), row.tag);
  }
  // A missing recommendation must select the same tag as an unknown one and must not be
  // dereferenced.
  EXPECT_EQ(StepByStepUtilities::autoGuessRecommendationToMatrixTag(nullptr), Tag("Crea"));
}

class RestoreTextsTest : public ::testing::Test {
 protected:
  // The expected sentences below depend on this string table being current and on the target base.
  // The base has product ID 120, as FindersAndNames checks, and its key suffix is what puts
  // "Wavebox Hub" into the texts.
  void SetUp() override {
    BSDeviceServices_Register();
    LocString_SetCurrentTable("SetupRecommendations");
    m_params = Dict({{kSBSKey_TargetBase, BrowseRecord("New", "02:81:00:00:00:01", 0x40)}});
  }
  // The current table is shared by the whole process, so it is cleared to keep it from leaking
  // into tests that run later.
  void TearDown() override { LocString_ClearCurrentTable(); }

  // Null data leaves the key out, whereas "" stores an empty string. A negative reason leaves the
  // reason key out altogether, so the function under test sees a recommendation that has none.
  static Ref<Dictionary> Restore(const char* recommendation, int mode, const char* data, int reason = -1) {
    Ref<Dictionary> restore = Dict({{kBSAutoGuess_Recommendation, MakeString(recommendation)},
                                    {kBSAutoGuess_RestoreNetworkMode, wb::MakeNumber(mode)}});
    if (data) restore->set(kBSAutoGuess_RestoreData, MakeString(data));
    if (reason >= 0) restore->set(kBSAutoGuess_NoRestoreReason, wb::MakeNumber(reason));
    return restore;
  }

  Ref<Dictionary> m_params;
};

TEST_F(RestoreTextsTest, ByNetworkModeForStep16AndTheOthers) {
  // Modes 0 and 10 have no general "Will" sentence. At step 16 their general text therefore still
  // says "You can restore", while the specific one says "will be restored". Modes 1, 3 and 20
  // switch both sentences with the step. Mode 7 is not in the table and gets neither, although the
  // data "Cabin" is there.
  struct Row {
    int mode;
    int step;
    const char* general;
    const char* specific;
  } rows[] = {
      {0, 16, "You can restore an earlier configuration of the Wavebox Hub that created a Wi-Fi network.",
       "The Wavebox Hub will be restored to the configuration “Cabin” and create its Wi-Fi network."},
      {0, 1, "You can restore an earlier configuration of the Wavebox Hub that created a Wi-Fi network.",
       "You can restore the earlier configuration “Cabin” of the Wavebox Hub, which created a Wi-Fi network."},
      {1, 16, "The Wavebox Hub will be restored to an earlier configuration and join its Wi-Fi network.",
       "The Wavebox Hub will be restored to the configuration “Cabin” and join its Wi-Fi network."},
      {1, 1, "You can restore an earlier configuration of the Wavebox Hub that joined a Wi-Fi network.",
       "You can restore the earlier configuration “Cabin” of the Wavebox Hub, which joined a Wi-Fi network."},
      {3, 16, "The Wavebox Hub will be restored to an earlier configuration with Wi-Fi turned off.",
       "The Wavebox Hub will be restored to the configuration “Cabin”, with Wi-Fi turned off."},
      {3, 1, "You can restore an earlier configuration of the Wavebox Hub with Wi-Fi turned off.",
       "You can restore the earlier configuration “Cabin” of the Wavebox Hub, with Wi-Fi turned off."},
      {10, 16, "You can restore an earlier configuration of the Wavebox Hub that extended a network.",
       "The Wavebox Hub will be restored to the configuration “Cabin” and extend its network."},
      {20, 16, "The Wavebox Hub will be restored to an earlier configuration and extend its network.",
       "The Wavebox Hub will be restored to the configuration “Cabin” and extend its network."},
      {20, 1, "You can restore an earlier configuration of the Wavebox Hub that extended a network.",
       "You can restore the earlier configuration “Cabin” of the Wavebox Hub, which extended a network."},
      {7, 16, "<none>", "<none>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.mode << " step " << row.step);
    // The recommendation is a temporary that lives until the end of this statement. That is long
    // enough, because the returned texts hold references to their own strings.
    StepByStepRestoreTexts texts = StepByStepUtilities::formatRecommendationFromParamDictForStep(
        Restore(kBSSetupRecommend_OfferRestore, row.mode, "Cabin").get(), m_params.get(), row.step);
    EXPECT_EQ(TextOf(texts.restoreString.get()), row.general);
    EXPECT_EQ(TextOf(texts.restoreSpecificString.get()), row.specific);
    // A restore offer returns before the reason is looked at, so this holds for every mode in the
    // table, including the unknown one.
    EXPECT_EQ(TextOf(texts.dontRecommendString.get()), "<none>");
  }
  // Without restore data there is no specific text; without any recommendation, no text at all.
  StepByStepRestoreTexts plain = StepByStepUtilities::formatRecommendationFromParamDictForStep(
      Restore(kBSSetupRecommend_OfferRestore, 1, "").get(), m_params.get(), 1);
  // Mode 1 does have a specific sentence, so it is the empty restore data alone that suppresses it
  // here.
  EXPECT_EQ(TextOf(plain.restoreSpecificString.get()), "<none>");
  StepByStepRestoreTexts none =
      StepByStepUtilities::formatRecommendationFromParamDictForStep(nullptr, m_params.get(), 16);
  // At this point m_params holds just the target base. With no recommendation passed in and none
  // to fall back on, all three texts stay null.
  EXPECT_FALSE(none.restoreString || none.restoreSpecificString || none.dontRecommendString);
}

TEST_F(RestoreTextsTest, NoRestoreReasons) {
  // Reasons 4 and 3 select a sentence of their own. Reason 2 appends its sentence to the specific
  // text, which is in the "Can" form because the step is 1, and it does so for modes 1 and 20 but
  // not for mode 0. In the last row the reason key is left out.
  struct Row {
    int reason;
    int mode;
    const char* dont;
  } rows[] = {
      {4, 0, "The earlier configuration of the Wavebox Hub isn’t recommended: its address range conflicts with your network."},
      {3, 3, "The earlier configuration of the Wavebox Hub isn’t recommended: nothing is connected to its Internet port."},
      {2, 1, "You can restore the earlier configuration “Cabin” of the Wavebox Hub, which joined a Wi-Fi network. "
             "Its Wi-Fi network can’t be found."},
      {2, 20, "You can restore the earlier configuration “Cabin” of the Wavebox Hub, which extended a network. "
              "Its Wi-Fi network can’t be found."},
      {2, 0, "<none>"},
      {-1, 1, "<none>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.reason << " mode " << row.mode);
    // The recommendation has to be something other than a restore offer here, otherwise the
    // function would return before it reads the reason.
    StepByStepRestoreTexts texts = StepByStepUtilities::formatRecommendationFromParamDictForStep(
        Restore(kBSSetupRecommend_OfferNoRestore, row.mode, "Cabin", row.reason).get(), m_params.get(), 1);
    EXPECT_EQ(TextOf(texts.dontRecommendString.get()), row.dont);
  }
  // A restore offer has no reason not to restore; the parameters' recommendation stands in for a missing one.
  m_params->set(kSBSKey_RestoreRecommendation, Restore(kBSSetupRecommend_OfferRestore, 0, "Cabin", 4));
  // The stored recommendation carries reason 4, which produced the address range sentence in the
  // first row above. Getting no such text now shows that the offer itself switches the reason off.
  StepByStepRestoreTexts offered =
      StepByStepUtilities::formatRecommendationFromParamDictForStep(nullptr, m_params.get(), 1);
  EXPECT_EQ(TextOf(offered.dontRecommendString.get()), "<none>");
  // The null argument was replaced by the stored recommendation; without that fallback the general
  // text would be missing as well.
  EXPECT_NE(TextOf(offered.restoreString.get()), "<none>");
}

TEST_F(RestoreTextsTest, FindersAndNames) {
  // One record for each kind of list, each with its name under the key that its finder compares:
  // "name", "SSID_STR" and "device".
  Ref<Dictionary> office = BrowseRecord("Office", "02:80:00:00:00:01", 0);
  Ref<Dictionary> home = Dict({{"SSID_STR", MakeString("Home")}});
  Ref<Dictionary> log = Dict({{"device", MakeString("Cabin")}});
  Ref<Dictionary> params = Dict({{kSBSKey_BrowseRecordList, List({office})},
                                 {kSBSKey_NetworkScanRecordList, List({home})},
                                 {kSBSKey_PreviousConfigurationList, List({log})}});
  // The pointers are compared, not the contents: a finder returns the record inside the list, so
  // params has to stay alive while the result is in use.
  EXPECT_EQ(StepByStepUtilities::findSourceBaseByNameFromParamDict(MakeString("Office").get(), params.get()), office.get());
  EXPECT_EQ(StepByStepUtilities::findSourceBaseByRadioNameFromParamDict(MakeString("Office").get(), params.get()),
            office.get());
  // "Home" exists, but in the network list. A finder that searched the wrong list would return a
  // record here.
  EXPECT_FALSE(StepByStepUtilities::findSourceBaseByNameFromParamDict(MakeString("Home").get(), params.get()));
  EXPECT_EQ(StepByStepUtilities::findSourceNetworkByNameFromParamDict(MakeString("Home").get(), params.get()), home.get());
  EXPECT_EQ(StepByStepUtilities::findSourceConfigByNameFromParamDict(MakeString("Cabin").get(), params.get()), log.get());
  // A null name matches nothing, even though the list has an entry.
  EXPECT_FALSE(StepByStepUtilities::findSourceConfigByNameFromParamDict(nullptr, params.get()));
  // The scan record answers with its "SSID_STR". The base record has no usable one, so the next
  // check gets its "name".
  EXPECT_EQ(StepByStepUtilities::nameForNetworkOrDevice(home.get())->str(), "Home");
  EXPECT_EQ(StepByStepUtilities::nameForNetworkOrDevice(office.get())->str(), "Office");
  // m_params has a target base and no target network, so the ID comes from the base record.
  EXPECT_EQ(StepByStepUtilities::getProductIDFromParamDict(m_params.get()), 120u);
  EXPECT_EQ(StepByStepUtilities::getProductLocalizedStringWithFormatFromParamDict("RestoreFooter%@", m_params.get())->str(),
            "The Wavebox Hub gets back an earlier configuration.");
  // The result is dereferenced on purpose: a null format has to give an empty string object, not a
  // null reference.
  EXPECT_EQ(StepByStepUtilities::getProductLocalizedStringWithFormatFromParamDict(nullptr, m_params.get())->str(), "");
}

TEST(StepByStepUtilitiesHeight, FitsTheFieldByOption) {
  // The text needs 40 at any width; the field was 20 high at y 10 in a view 100 high.
  const StepByStepTextMeasure measure = [](const std::string&, double, double) { return 40.0; };
  // The frames in a row are what is expected after the call; the starting frames are built in the
  // loop. In the last row the hidden field shrinks from 20 to 0, so the view loses the same 20 and
  // ends at 80. The row before it moves the field from (5, 10) to the view's origin (7, 9) and
  // cuts the view from 100 to 40.
  struct Row {
    int32_t option;
    bool hidden;
    StepByStepRect field;
    StepByStepRect superview;
  } rows[] = {
      {kStepByStepHeight_FieldOnly, false, {5, 10, 200, 40}, {0, 0, 300, 100}},
      {kStepByStepHeight_CentreInSuperview, false, {5, 30, 200, 40}, {0, 0, 300, 100}},
      {kStepByStepHeight_GrowSuperview, false, {5, 10, 200, 40}, {0, 0, 300, 120}},
      {kStepByStepHeight_SuperviewFits, false, {7, 9, 200, 40}, {7, 9, 300, 40}},
      {kStepByStepHeight_GrowSuperview, true, {5, 10, 200, 0}, {0, 0, 300, 80}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.option << (row.hidden ? " hidden" : ""));
    // The view gets an origin other than zero just for the option that copies it. Since (7, 9)
    // differs from both the field's start and zero, a field that was not moved, or was moved to
    // zero, would fail.
    StepByStepRect superview{row.option == kStepByStepHeight_SuperviewFits ? 7.0 : 0.0,
                             row.option == kStepByStepHeight_SuperviewFits ? 9.0 : 0.0, 300, 100};
    // Field and view are built anew for each row because the call changes both. The view comes
    // first, as the field keeps a plain pointer to it.
    StepByStepTextField field{{5, 10, 200, 20}, row.hidden, "a long text", &superview};
    StepByStepUtilities::adjustToMinimumHeightWithSuperviewOption(&field, row.option, measure);
    EXPECT_EQ(field.frame.x, row.field.x);
    EXPECT_EQ(field.frame.y, row.field.y);
    // The width is an input to the measuring and must come out unchanged under every option, like
    // the width of the view below.
    EXPECT_EQ(field.frame.width, row.field.width);
    EXPECT_EQ(field.frame.height, row.field.height);
    EXPECT_EQ(superview.height, row.superview.height);
    EXPECT_EQ(superview.width, row.superview.width);
  }
}

}  // namespace
