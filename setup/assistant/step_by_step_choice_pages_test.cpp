// The choice, network-choice and connection pages, each made by the page
// table from fixture parameters and shown in a recording parent: the views
// in order, the right button, the status text and the answer as a golden
// value, with a screenshot of every page.
#include "setup/assistant/step_by_step_choice_pages.h"

#include "core/platform/config_change_logs.h"
#include "device/mxp/mxp_types.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_page_table.h"
#include "setup/assistant/step_by_step_pages_test_support.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace step_pages_test;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using Views = std::vector<std::string>;

// Walks the whole page table and checks that each entry yields its own class, step number and
// form.
TEST_F(StepPagesTest, TableMakesEachStepsClassWithItsForm) {
  // Fixes the table's size, so adding or removing a step has to be reflected here.
  ASSERT_EQ(StepByStepPageTable_Entries().size(), 16u);
  for (const StepByStepPageTableEntry& entry : StepByStepPageTable_Entries()) {
    SCOPED_TRACE(entry.step);
    auto page = StepByStepPageTable_CreatePage(entry.step);
    // An ASSERT, since the checks after it dereference the page.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), entry.pageClass);
    EXPECT_EQ(page->step(), entry.step);
    // An entry without a form name is expected to use its class name for the form.
    EXPECT_EQ(page->nibName(), entry.nibName ? entry.nibName : entry.pageClass);
    // The test attaches no parent and supplies no parameters before this, so each page must be
    // able to load without them.
    EXPECT_TRUE(page->loadView());
  }
  // Numbers just outside either end of the table, and one far beyond it, must give no page.
  for (int32_t step : {0, 17, 117}) EXPECT_FALSE(StepByStepPageTable_CreatePage(step)) << step;
}

// Covers the order of precedence for the first selection: stored choice, then recommendation, then
// Create. Footer and answer are checked together because both derive from the selected cell.
TEST_F(StepPagesTest, Step1SelectsTheRowOfTheChoiceOrRecommendationAndMatchesTheFooter) {
  // Supplies the restore text that brings up the variant with four choices; only the
  // step01_with_restore row uses it.
  Ref<Dictionary> restore =
      Dict({{kBSAutoGuess_Recommendation, MakeString(kBSSetupRecommend_OfferRestore)},
            {kBSAutoGuess_RestoreNetworkMode, MakeNumber(1)},
            {kBSAutoGuess_RestoreData, MakeString("Cabin")}});
  // One case: the parameters going in, then the view, footer and choice number expected out. The
  // name labels failures and the screenshot.
  struct Row {
    const char* name;
    Ref<Dictionary> params;
    const char* view;
    const char* footer;
    int64_t answer;
  } rows[] = {
      {"step01_create_extend_or_replace", Params(1), "cerView",
       "The Wavebox Hub creates a new network.", 100},
      {"step01_join_recommendation",
       Params(1,
              {{kSBSKey_AutoGuessRecommendation, MakeString(kBSSetupRecommend_OfferJoinNetwork)}}),
       "cerView", "The Wavebox Hub adds to your current network.", 200},
      // The stored choice wins over the recommendation.
      {"step01_stored_replace",
       Params(1,
              {{kSBSKey_SelectorChoice, MakeNumber(300)},
               {kSBSKey_AutoGuessRecommendation, MakeString(kBSSetupRecommend_OfferJoinNetwork)}}),
       "cerView", "The Wavebox Hub takes the place of a base station or router.", 300},
      {"step01_with_restore",
       Params(1, {{kSBSKey_SelectorChoice, MakeNumber(400)},
                  {kSBSKey_RestoreRecommendation, restore}}),
       "cerrView", "The Wavebox Hub gets back an earlier configuration.", 400},
      // Restore stored but no restore text: the three-choice matrix keeps its first row.
      {"step01_restore_without_text", Params(1, {{kSBSKey_SelectorChoice, MakeNumber(400)}}),
       "cerView", "The Wavebox Hub creates a new network.", 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = show(1, row.params.get());
    // The cast relies on the table making this class for step 1, which the table test checks
    // through className.
    auto* step1 = static_cast<StepByStepNSViewController_CreateExtendOrReplace*>(page.get());
    EXPECT_EQ(parent.shownViews(), (Views{"topology", row.view}));
    EXPECT_EQ(parent.status, QStringLiteral("What do you want the Wavebox Hub to do?"));
    EXPECT_EQ(parent.rightTitle, "kNext");
    EXPECT_TRUE(parent.rightEnabled);
    EXPECT_FALSE(parent.rightHidden);
    EXPECT_EQ(step1->footerText()->text(), QString::fromUtf8(row.footer));
    ASSERT_FALSE(parent.topology.empty());
    // The page passes no source device to the topology, which is recorded as product 0.
    EXPECT_EQ(parent.topology.back().sourceProductID, 0u);
    // The answer is read without any click, so it shows what the preselection alone reports.
    EXPECT_EQ(Golden(page->outResultsDict()),
              "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\",kSBSKey_SelectorChoice=" +
                  std::to_string(row.answer) + "}");
    parent.screenshot(row.name);
  }
}

// Starts from the default Create row, so both the footer and the 200 can only come from the click.
TEST_F(StepPagesTest, Step1ClickedCellMovesTheFooterAndTheAnswer) {
  auto page = show(1, Params(1).get());
  auto* step1 = static_cast<StepByStepNSViewController_CreateExtendOrReplace*>(page.get());
  // click() acts like the user and makes the group send idClicked; setChecked would leave the
  // footer as it was.
  step1->view()->findChild<QRadioButton*>("cerExtendCell")->click();
  EXPECT_EQ(step1->footerText()->text(),
            QStringLiteral("The Wavebox Hub adds to your current network."));
  EXPECT_EQ(Golden(page->outResultsDict()),
            "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\",kSBSKey_SelectorChoice=200}");
}

// The first row has no stored choice and must fall back to Ethernet, 220. The second returns with
// 210 and must find the wireless cell checked again.
TEST_F(StepPagesTest, Step4ExtendWiredOrWireless) {
  struct Row {
    const char* name;
    Ref<Dictionary> params;
    const char* checked;
    int64_t answer;
  } rows[] = {
      {"step04_extend_wired_or_wireless", Params(4), "wiredMatrixCell", 220},
      {"step04_wireless_stored", Params(4, {{kSBSKey_SelectorChoice, MakeNumber(210)}}),
       "wirelessMatrixCell", 210},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = show(4, row.params.get());
    EXPECT_EQ(parent.shownViews(), (Views{"topology", "view"}));
    EXPECT_EQ(parent.status, QStringLiteral("How should the Wavebox Hub connect to your network?"));
    EXPECT_EQ(parent.rightTitle, "kNext");
    EXPECT_TRUE(parent.rightEnabled);
    auto* wired = page->view()->findChild<QRadioButton*>("wiredMatrixCell");
    // The cell's label is set by the page when it loads, with the product's name filled in.
    EXPECT_EQ(wired->text(), QStringLiteral("Connect the Wavebox Hub by Ethernet"));
    EXPECT_TRUE(page->view()->findChild<QRadioButton*>(row.checked)->isChecked());
    EXPECT_EQ(Golden(page->outResultsDict()),
              "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\",kSBSKey_SelectorChoice=" +
                  std::to_string(row.answer) + "}");
    parent.screenshot(row.name);
  }
}

// Shows both steps of the shared class one after the other in the same parent, so that the call
// counters tell which display each step asked for.
TEST_F(StepPagesTest, ConnectionPagesWaitForTheCableAndAnswerNothing) {
  auto wired = show(5, Params(5).get());
  EXPECT_EQ(
      parent.status,
      QStringLiteral(
          "Connect an Ethernet cable from your network to the Internet port of the new device."));
  EXPECT_EQ(parent.waitingForWAN, 1);
  EXPECT_EQ(parent.swapCalls, 0);
  EXPECT_EQ(parent.rightTitle, "kNext");
  // Next is visible but disabled, as the page waits for the cable.
  EXPECT_FALSE(parent.rightEnabled);
  EXPECT_FALSE(parent.rightHidden);
  // Not even the base name, which the other pages' answers carry, is expected here.
  EXPECT_EQ(Golden(wired->outResultsDict()), "{}");
  parent.screenshot("step05_extend_wired_connections");

  auto other = show(13, Params(13).get());
  EXPECT_EQ(parent.status, QStringLiteral("Setting up the Wavebox Hub to create a new network…"));
  EXPECT_EQ(parent.swapCalls, 1);
  EXPECT_EQ(
      parent.swapStatus,
      QStringLiteral("Connect the cable from your modem to the Internet port of the new device."));
  // Still 1 from step 5: the counter runs on across pages, so step 13 has not asked for the
  // waiting display.
  EXPECT_EQ(parent.waitingForWAN, 1);
  EXPECT_EQ(Golden(other->outResultsDict()), "{}");
  parent.screenshot("step13_replace_other_connections");
}

// Follows a record from the unsorted scan list through the sorted menu and back into the answer.
TEST_F(StepPagesTest, Step7ListsNetworksSortedAndAnswersTheSelectedRecord) {
  // A name that looks like a format is shown as it stands.
  Ref<Dictionary> beta = NetworkRecord("beta", "02:00:00:00:00:02"),
                  alpha = NetworkRecord("Alpha", "02:00:00:00:00:01"),
                  format = NetworkRecord("50%@ %d off", "02:00:00:00:00:03");
  // The scan order is beta, the format-like name, Alpha, so every item's menu position differs
  // from its list index and a mix-up of the two would show.
  auto page = show(7, Params(7, {{kSBSKey_SelectorChoice, MakeNumber(211)},
                                 {kSBSKey_NetworkScanRecordList, List({beta, format, alpha})},
                                 {kSBSKey_SourceNetwork, format}})
                          .get());
  EXPECT_EQ(parent.shownViews(), (Views{"topology", "basePopUpContainer"}));
  EXPECT_EQ(parent.status,
            QStringLiteral("The Wavebox Hub will extend the network “50%@ %d off”."));
  EXPECT_EQ(parent.rightTitle, "kNext");
  EXPECT_TRUE(parent.rightEnabled);
  auto* popUp = parent.findChild<QComboBox*>("basePopUpButton");
  ASSERT_TRUE(popUp);
  // Stops here on a wrong count, before items are read by position.
  ASSERT_EQ(popUp->count(), 3);
  EXPECT_EQ(popUp->itemText(0), QStringLiteral("50%@ %d off"));
  EXPECT_EQ(popUp->itemText(1), QStringLiteral("Alpha"));
  EXPECT_EQ(popUp->itemText(2), QStringLiteral("beta"));
  EXPECT_EQ(popUp->currentText(), QStringLiteral("50%@ %d off"));
  EXPECT_EQ(parent.topology.back().sourceWiFiName, QStringLiteral("50%@ %d off"));
  EXPECT_EQ(parent.topology.back().connectionType, QStringLiteral("WiFi"));
  parent.screenshot("step07_extend_wireless_network_choice");

  // Item 1 is Alpha, whose record stands at index 2 of the scan list. Setting the index in code
  // does not send activated, so the handler is called directly.
  popUp->setCurrentIndex(1);
  static_cast<StepByStepNSViewController_ExtendWirelessNetworkChoice*>(page.get())
      ->handleBasePopUpButton();
  EXPECT_EQ(parent.status, QStringLiteral("The Wavebox Hub will extend the network “Alpha”."));
  // The choice 211 comes straight from the parameters, while the network is the full record of the
  // newly selected item, not the one preselected.
  EXPECT_EQ(Golden(page->outResultsDict()),
            "{kSBSKey_SelectorChoice=211,kSBSKey_BaseName=\"Wavebox Hub (model 120)\","
            "kSBSKey_SourceNetwork={SSID_STR=\"Alpha\",BSSID=\"02:00:00:00:00:01\"}}");
}

// A device whose change log this computer wrote.
class LoggedDevice final : public ConfigChangeLogDevice {
 public:
  LoggedDevice(const char* name, const char* macAddress) : m_name(name), m_macAddress(macAddress) {}
  // Knows just the name and the MAC address and reports every other property as absent. The
  // address matters most here, since the page compares logs with the target by it.
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override {
    if (code == MXPCode("syNm"))
      *outValue = MakeString(m_name);
    else if (code == MXPCode("raMA"))
      *outValue = MakeString(m_macAddress);
    else
      return kMXPStatus_Absent;
    return kMXPStatus_NoError;
  }
  // The test depends on whose log exists, not on what it says, so an empty list of entries will
  // do.
  MXPStatus appendConfigChangeLog(Dictionary* log) const override {
    log->set("entries", wb::Array::create());
    return kMXPStatus_NoError;
  }

 private:
  std::string m_name, m_macAddress;
};

// Combines the logs on disk with a stored choice. The cell for a previous configuration must be
// enabled only if some log belongs to a device other than the target, and a stored 320 must not
// select it while disabled.
TEST_F(StepPagesTest, Step10OffersAPreviousConfigurationOnlyOfAnotherDevice) {
  // This address has to match the target base in the fixture's parameters; otherwise its log would
  // count as another device's and the rows with that log alone would fail.
  const LoggedDevice target("Wavebox Hub 0a0b0c", "02:81:00:0a:0b:0c"),
      office("Office", "00:1a:2b:3c:4d:5e");
  // The number of logs also matters: two enable the cell without any address being compared, while
  // a single one is decided by its address.
  struct Row {
    std::vector<const LoggedDevice*> logs;
    int stored;  // 0: none
    bool previousEnabled;
    const char* checked;
    int64_t answer;
  } rows[] = {
      {{}, 0, false, "previousNetworkCell", 310},
      {{&target}, 320, false, "otherRouterCell", 330},
      {{&target}, 310, false, "previousNetworkCell", 310},
      {{&office}, 320, true, "previousConfigurationCell", 320},
      {{&target, &office}, 330, true, "otherRouterCell", 330},
      {{&target, &office}, 999, true, "otherRouterCell", 330},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.logs.size() << " logs, stored " << row.stored);
    // Logs are files and outlast a row. Left in place, the target's log from an earlier row would
    // turn the office-only case into one with two logs.
    std::filesystem::remove_all(ConfigChangeLogs::folderPath());
    for (const LoggedDevice* device : row.logs)
      ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(device), 0);
    Ref<Dictionary> params = Params(10);
    // For 0 the key is left out altogether, which is the first visit; a stored 0 would instead be
    // an unknown choice and select the other router.
    if (row.stored) params->set(kSBSKey_SelectorChoice, MakeNumber(row.stored));
    auto page = show(10, params.get());
    EXPECT_EQ(parent.shownViews(), (Views{"topology", "view"}));
    EXPECT_EQ(parent.status, QStringLiteral("What should the Wavebox Hub replace?"));
    EXPECT_EQ(page->view()->findChild<QRadioButton*>("previousConfigurationCell")->isEnabled(),
              row.previousEnabled);
    EXPECT_TRUE(page->view()->findChild<QRadioButton*>(row.checked)->isChecked());
    EXPECT_EQ(Golden(page->outResultsDict()),
              "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\",kSBSKey_SelectorChoice=" +
                  std::to_string(row.answer) + "}");
    // Only one row meets this condition, so the page is captured once, with all its cells enabled.
    if (row.logs.size() == 2 && row.stored == 330) parent.screenshot("step10_replace_choice");
  }
  // Leaves no logs behind for tests that run later.
  std::filesystem::remove_all(ConfigChangeLogs::folderPath());
}

// Checks both ways of settling the network: from the sole record when there is no pop-up, and from
// the selected title when there is one.
TEST_F(StepPagesTest, Step11ShowsThePopUpOnlyForSeveralNetworks) {
  Ref<Dictionary> home = NetworkRecord("Home", "02:00:00:00:00:01"),
                  cabin = NetworkRecord("cabin", "02:00:00:00:00:02"),
                  annex = NetworkRecord("Annex", "02:00:00:00:00:03");
  // No source network is given, so the answer can only come from the single scan record.
  auto single = show(11, Params(11, {{kSBSKey_NetworkScanRecordList, List({home})}}).get());
  EXPECT_EQ(parent.shownViews(), (Views{"topology"}));
  EXPECT_EQ(parent.status,
            QStringLiteral("Choose the network whose base station the Wavebox Hub replaces."));
  EXPECT_EQ(Golden(single->outResultsDict()),
            "{kSBSKey_BaseName=\"Wavebox Hub (model "
            "120)\",kSBSKey_SourceNetwork={SSID_STR=\"Home\",BSSID=\"02:00:00:00:00:01\"}}");
  parent.screenshot("step11_one_network");

  // The source network cabin is neither first in the list nor first in the sorted menu, so finding
  // it selected proves the preselection.
  auto several = show(11, Params(11, {{kSBSKey_NetworkScanRecordList, List({home, cabin, annex})},
                                      {kSBSKey_SourceNetwork, cabin}})
                              .get());
  EXPECT_EQ(parent.shownViews(), (Views{"topology", "wiFiPopUpContainer"}));
  EXPECT_EQ(parent.topology.back().sourceWiFiName, QStringLiteral("cabin"));
  // This page leaves the connection type out, whereas step 7 passes WiFi.
  EXPECT_TRUE(parent.topology.back().connectionType.isNull());
  auto* popUp = parent.findChild<QComboBox*>("wiFiPopUpButton");
  ASSERT_TRUE(popUp);
  EXPECT_EQ(popUp->itemText(0), QStringLiteral("Annex"));
  EXPECT_EQ(popUp->itemText(1), QStringLiteral("cabin"));
  EXPECT_EQ(popUp->itemText(2), QStringLiteral("Home"));
  EXPECT_EQ(popUp->currentText(), QStringLiteral("cabin"));
  parent.screenshot("step11_replace_network_choice");
  // No handler call is needed, because outResultsDict reads the pop-up itself. The title Annex is
  // then looked up by name and must lead to the record ending in 03.
  popUp->setCurrentIndex(0);
  EXPECT_EQ(Golden(several->outResultsDict()),
            "{kSBSKey_BaseName=\"Wavebox Hub (model "
            "120)\",kSBSKey_SourceNetwork={SSID_STR=\"Annex\",BSSID=\"02:00:00:00:00:03\"}}");
}

}  // namespace
