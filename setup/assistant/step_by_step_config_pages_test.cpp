// The configuration pages, each made by the page table from fixture
// parameters and shown in a recording parent: the views in order, the right
// button, the status text and the answer as a golden value, with a
// screenshot of every page.
#include "setup/assistant/step_by_step_config_pages.h"

#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/assistant/step_by_step_pages_test_support.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/values_test_support.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/stepbystep/sbs_setup_options.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/syslog/system_log.h"
#include "setup/controllers/assistant_callback_controller.h"
#include "setup/controllers/front_values.h"
#include "testing/network_world/network_world.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace step_pages_test;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using Views = std::vector<std::string>;

using ConfigPagesTest = StepPagesTest;

// Covers the three outcomes of the page's list building: the restore text alone, both texts, and
// neither. The status and the enabled button are the same in all three, since they do not depend
// on the recommendation.
TEST_F(ConfigPagesTest, RestorePageShowsEachTextItHas) {
  auto restore = [](int mode, const char* data, int reason, const char* recommendation) {
    Ref<Dictionary> offer = Dict({{kBSAutoGuess_Recommendation, MakeString(recommendation)},
                                  {kBSAutoGuess_RestoreNetworkMode, MakeNumber(mode)},
                                  {kBSAutoGuess_RestoreData, MakeString(data)}});
    // A negative reason leaves the key out altogether, so -1 stands for an offer without
    // objection, while 4 yields the text on the conflicting address range.
    if (reason >= 0) offer->set(kBSAutoGuess_NoRestoreReason, MakeNumber(reason));
    return offer;
  };
  struct Row {
    const char* name;
    Ref<Dictionary> recommendation;  // null: none
    Views views;
    // Null when the row shows no restore text; the label is then not looked at.
    const char* restoreText;
  } rows[] = {
      {"step16_restore_config",
       restore(1, "Cabin", -1, kBSSetupRecommend_OfferRestore),
       {"topology", "view"},
       "The Wavebox Hub will be restored to the configuration “Cabin” and join its Wi-Fi network."},
      {"step16_not_recommended",
       restore(1, "Cabin", 4, kBSSetupRecommend_OfferNoRestore),
       {"topology", "view", "notRecommendedView"},
       "The Wavebox Hub will be restored to the configuration “Cabin” and join its Wi-Fi network."},
      {"step16_neither_text", nullptr, {"topology"}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<Dictionary> params = Params(16);
    // The row without a recommendation omits the key instead of storing a null, which is how the
    // page meets a missing offer.
    if (row.recommendation) params->set(kSBSKey_RestoreRecommendation, row.recommendation);
    auto page = show(16, params.get());
    EXPECT_EQ(parent.shownViews(), row.views);
    EXPECT_EQ(parent.status,
              QStringLiteral("Choose the configuration to restore to the Wavebox Hub."));
    EXPECT_EQ(parent.rightTitle, "kNext");
    EXPECT_TRUE(parent.rightEnabled);
    if (row.restoreText) {
      EXPECT_EQ(page->view()->findChild<QLabel*>("restoreText")->text(),
                QString::fromUtf8(row.restoreText));
    }
    // Only the row with three views has the second text. That container is displayed as a view of
    // its own, so its label is sought from the parent and not from page->view().
    if (row.views.size() == 3) {
      EXPECT_EQ(
          parent.findChild<QLabel*>("notRecommendedText")->text(),
          QStringLiteral(
              "The earlier configuration of the Wavebox Hub isn’t recommended: its address range "
              "conflicts with your network."));
    }
    // The base class's answer: only what the topology put there.
    EXPECT_EQ(Golden(page->outResultsDict()), "{kSBSKey_BaseName=\"Wavebox Hub (model 120)\"}");
    parent.screenshot(row.name);
  }
}

// What the pages lay out besides texts, for the pages that pick a base station.
TEST_F(ConfigPagesTest, ExtendPagesWithOneCandidateShowNoPopUpAndAnswerTheSourceBase) {
  // The base station and its network get different names, so the expected texts tell which one a
  // page uses: step 6 speaks of “Office Net”, step 8 of “Office”.
  Ref<Dictionary> office = BrowseRecord("Office", "02:10:00:00:00:0a");
  // Changes the nested record in place, so both rows below see the network name through the same
  // `office` object.
  office->get("txt")->asDictionary()->set("raNm", MakeString("Office Net"));
  struct Row {
    int32_t step;
    const char* name;
    Ref<Dictionary> params;
    const char* status;
    const char* connection;
  } rows[] = {
      {6, "step06_extend_wired_config",
       Params(6, {{kSBSKey_SourceBase, office}, {kSBSKey_BrowseRecordList, List({office})}}),
       "The Wavebox Hub will extend the network “Office Net” over Ethernet.", "Ethernet"},
      {8, "step08_extend_wireless_config",
       Params(8, {{kSBSKey_SelectorChoice, MakeNumber(211)},
                  {kSBSKey_SourceBase, office},
                  {kSBSKey_BrowseRecordList, List({office})}}),
       "The Wavebox Hub will extend the network “Office”.", "WiFi"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto page = show(row.step, row.params.get());
    // A single candidate is too few for the pop-up of these pages, so basePopUpContainer is absent
    // and the source is the one given by kSBSKey_SourceBase.
    EXPECT_EQ(parent.shownViews(), (Views{"topology", "NetworkAndDeviceNameNSViewController"}));
    EXPECT_EQ(parent.status, QString::fromUtf8(row.status));
    EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
    // Nothing has been typed: the proposed default name already counts as valid.
    EXPECT_TRUE(parent.rightEnabled);
    EXPECT_EQ(parent.topology.back().sourceName, QStringLiteral("Office"));
    EXPECT_EQ(parent.topology.back().connectionType, QString::fromUtf8(row.connection));
    parent.screenshot(row.name);
    const std::string golden = Golden(page->outResultsDict());
    // Only the start of the record is matched, because the source is answered as the whole browse
    // record and its further fields do not matter here.
    EXPECT_NE(golden.find("kSBSKey_SourceBase={name=\"Office\""), std::string::npos) << golden;
    EXPECT_NE(golden.find("kSBSKey_BaseName=\"" + DefaultName_ForBaseStation(120, 0)->str() + "\""),
              std::string::npos)
        << golden;
  }
}

// Follows the name view's validity through valid, invalid and valid again, then checks that
// repeated and foreign reports leave the button alone.
TEST_F(ConfigPagesTest, NameValidityDrivesTheSetupButtonOnlyWhenItChanges) {
  Ref<Dictionary> office = BrowseRecord("Office", "02:10:00:00:00:0a");
  // Without a browse list there are no candidates, so the page takes its source from
  // kSBSKey_SourceBase.
  auto page = show(6, Params(6, {{kSBSKey_SourceBase, office}}).get());
  auto* wired = static_cast<StepByStepNSViewController_ExtendWired_Config*>(page.get());
  QLineEdit* field = wired->networkAndDeviceNameView()->onlyBaseStationNameField();
  ASSERT_TRUE(parent.rightEnabled);
  parent.show();
  field->setFocus();
  // Real key events go through the field's own editing signals, which setting the text from the
  // test could bypass. “Den” is typed and then erased, so the field ends up empty and the name
  // invalid.
  QTest::keyClicks(field, QStringLiteral("Den"));
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
  EXPECT_FALSE(parent.rightEnabled);
  QTest::keyClicks(field, QStringLiteral("A"));
  EXPECT_TRUE(parent.rightEnabled);
  // The count is taken after the name has become valid again, so any later call to the parent's
  // right button shows up as a difference.
  const int calls = parent.rightButtonCalls;
  // Still valid: the repeated value changes nothing.
  QTest::keyClicks(field, QStringLiteral("B"));
  EXPECT_EQ(parent.rightButtonCalls, calls);
  // Another object's or key's change is not the page's.
  QObject stranger;
  // Both reports carry false, which would disable the button if the page accepted them. The first
  // has the right key but a foreign object, the second the right object but a key that is not its
  // own.
  page->observeValueForKeyPathOfObjectChange("deviceNameIsValid", &stranger, false);
  page->observeValueForKeyPathOfObjectChange("passwordsValid", wired->networkAndDeviceNameView(),
                                             false);
  EXPECT_EQ(parent.rightButtonCalls, calls);
  EXPECT_TRUE(page->deviceNameValid());
}

// Tells the order of the pop-up apart from the order of the candidates: the list is given as
// office, Attic, the pop-up sorts Attic first, and yet office is the initial choice.
TEST_F(ConfigPagesTest, ExtendWirelessPopUpListsTheCandidatesSortedAndFollowsTheChoice) {
  Ref<Dictionary> office = BrowseRecord("office", "02:10:00:00:00:0a"),
                  attic = BrowseRecord("Attic", "02:10:00:00:00:0b");
  // The source network “Elsewhere” matches neither candidate, which forces the fallback to the
  // first one in the parameters' order.
  auto page =
      show(8, Params(8, {{kSBSKey_SelectorChoice, MakeNumber(211)},
                         {kSBSKey_SourceNetwork, NetworkRecord("Elsewhere", "02:00:00:00:00:09")},
                         {kSBSKey_BrowseRecordList, List({office, attic})}})
                  .get());
  EXPECT_EQ(parent.shownViews(),
            (Views{"topology", "basePopUpContainer", "NetworkAndDeviceNameNSViewController"}));
  auto* popUp = parent.findChild<QComboBox*>("basePopUpButton");
  ASSERT_TRUE(popUp);
  EXPECT_EQ(popUp->itemText(0), QStringLiteral("Attic"));
  // No candidate carries the network's name: the first of the list is shown.
  EXPECT_EQ(popUp->currentText(), QStringLiteral("office"));
  EXPECT_EQ(parent.status, QStringLiteral("The Wavebox Hub will extend the network “office”."));
  parent.screenshot("step08_two_candidates");
  // QComboBox emits no activated signal for a change made by code, so the handler is called
  // directly to play the user's choice.
  popUp->setCurrentIndex(0);
  static_cast<StepByStepNSViewController_ExtendWireless_Config*>(page.get())
      ->handleBasePopUpButton();
  EXPECT_EQ(parent.status, QStringLiteral("The Wavebox Hub will extend the network “Attic”."));
  // The topology is recorded at each synchronization; the last entry is the one made after the new
  // choice.
  EXPECT_EQ(parent.topology.back().sourceName, QStringLiteral("Attic"));
  const std::string golden = Golden(page->outResultsDict());
  // The answer has to follow the pop-up as well, not only the texts on the page.
  EXPECT_NE(golden.find("kSBSKey_SourceBase={name=\"Attic\""), std::string::npos) << golden;
}

// The replacement text depends on the selector choice and on the firmware of the replaced base
// station, so the rows vary one of these at a time.
TEST_F(ConfigPagesTest, ReplacePageTellsWhatBecomesOfTheReplacedBaseStation) {
  // The two records agree in name and hardware address and differ in the firmware version, so that
  // alone accounts for the different texts of the first two rows.
  Ref<Dictionary> current = BrowseRecord("Den", "02:10:00:00:00:0c"),
                  old = BrowseRecord("Den", "02:10:00:00:00:0c", 120, "7.2");
  struct Row {
    const char* name;
    int choice;
    Ref<Dictionary> source;
    const char* replaceStatus;
  } rows[] = {
      {"step15_replace_base_station_config", 313, current,
       "The base station “Den” will be restored to its factory settings."},
      {"step15_firmware_7_2", 313, old,
       "Restore “Den” to its factory settings before you use it elsewhere."},
      {"step15_unconfigurable", 314, current, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // No kSBSKey_SourceBase is given: the source must come from the candidates. One candidate is
    // enough for the pop-up here, while the extend pages show none for a single one.
    auto page = show(15, Params(15, {{kSBSKey_SelectorChoice, MakeNumber(row.choice)},
                                     {kSBSKey_BrowseRecordList, List({row.source})}})
                             .get());
    // replaceStatusView is laid out in every row, even for choice 314, whose text is empty.
    EXPECT_EQ(parent.shownViews(),
              (Views{"topology", "basePopUpContainer", "NetworkAndDeviceNameNSViewController",
                     "replaceStatusView"}));
    EXPECT_EQ(parent.status, QStringLiteral("The Wavebox Hub will replace “Den”."));
    EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
    EXPECT_TRUE(parent.rightEnabled);
    EXPECT_EQ(parent.topology.back().connectionType, QStringLiteral("ReplaceArrow"));
    EXPECT_EQ(parent.findChild<QLabel*>("replaceStatusText")->text(),
              QString::fromUtf8(row.replaceStatus));
    const std::string golden = Golden(page->outResultsDict());
    // The selector choice is carried from the parameters into the answer, since 313 and 314 lead
    // to different handling of the same source.
    EXPECT_NE(golden.find("kSBSKey_SelectorChoice=" + std::to_string(row.choice)),
              std::string::npos)
        << golden;
    EXPECT_NE(golden.find("kSBSKey_SourceBase={name=\"Den\""), std::string::npos) << golden;
    parent.screenshot(row.name);
  }
}

// Checks the initial choice, the disabled button and the answer before any password has been
// typed.
TEST_F(ConfigPagesTest, ReplaceConfigurationOffersTheConfigurationsSortedAndNeedsThePassword) {
  Ref<Dictionary> lab = Dict({{"device", MakeString("lab")},
                              {"raNm", MakeString("Lab Net")},
                              {"macAddress", MakeString("00:1a:2b:3c:4d:60")}}),
                  office = Dict({{"device", MakeString("Office")},
                                 {"raNm", MakeString("Office Net")},
                                 {"macAddress", MakeString("00:1a:2b:3c:4d:5e")}});
  // The list is given as Office, lab and the page starts with lab. Letter case is thus ignored in
  // sorting: by character code the capital O would come before the small l. Unlike step 8, the
  // first of the sorted entries is chosen here.
  auto page =
      show(12, Params(12, {{kSBSKey_PreviousConfigurationList, List({office, lab})}}).get());
  EXPECT_EQ(parent.shownViews(),
            (Views{"topology", "configPopUpContainer", "PasswordInputNSViewController"}));
  EXPECT_EQ(parent.status,
            QStringLiteral("The Wavebox Hub will take over the configuration of “lab”."));
  EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
  // The chosen configuration does not bring its password along, so the button waits for the user
  // to enter it.
  EXPECT_FALSE(parent.rightEnabled);
  EXPECT_EQ(parent.topology.back().sourceWiFiName, QStringLiteral("Lab Net"));
  parent.screenshot("step12_replace_configuration_config");
  // The whole chosen entry is answered, and no password key appears while none has been entered.
  EXPECT_EQ(Golden(page->outResultsDict()),
            "{kSBSKey_BaseName=\"Wavebox Hub (model "
            "120)\",kSBSKey_SourceConfiguration={device=\"lab\",raNm=\"Lab "
            "Net\",macAddress=\"00:1a:2b:3c:4d:60\"}}");
}

// Joins with a base station as target, which gets the topology, the network pop-up, the name view
// and the password view together.
TEST_F(ConfigPagesTest, JoinPageByDeviceKind) {
  Ref<Dictionary> home = NetworkRecord("Home", "02:00:00:00:00:01"),
                  cabin = NetworkRecord("Cabin", "02:00:00:00:00:02");
  auto page = show(9, Params(9, {{kSBSKey_SourceNetwork, home},
                                 {kSBSKey_NetworkScanRecordList, List({home, cabin})}})
                          .get());
  EXPECT_EQ(parent.shownViews(),
            (Views{"topology", "wiFiPopUpContainer", "NetworkAndDeviceNameNSViewController",
                   "PasswordInputNSViewController"}));
  EXPECT_EQ(parent.layoutOptions, 1u);
  EXPECT_EQ(parent.status,
            QStringLiteral("Set up the Wavebox Hub to join the Wi-Fi network “Home”."));
  EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
  // The base station needs a password before it can be set up; the accessories of the next test do
  // not.
  EXPECT_FALSE(parent.rightEnabled);
  auto* popUp = parent.findChild<QComboBox*>("wiFiPopUpButton");
  ASSERT_TRUE(popUp);
  EXPECT_EQ(popUp->currentText(), QStringLiteral("Home"));
  parent.screenshot("step09_join_config");
  // The index is looked up by text, so the test does not depend on how the pop-up orders the
  // networks.
  popUp->setCurrentIndex(popUp->findText(QStringLiteral("Cabin")));
  static_cast<StepByStepNSViewController_Join_Config*>(page.get())->handleWifiPopUpButton();
  EXPECT_EQ(parent.status,
            QStringLiteral("Set up the Wavebox Hub to join the Wi-Fi network “Cabin”."));
  const std::string golden = Golden(page->outResultsDict());
  EXPECT_NE(golden.find("kSBSKey_SourceNetwork={SSID_STR=\"Cabin\""), std::string::npos) << golden;
  // Only the key is looked for: nothing has been typed, yet a base station's answer has the entry,
  // while the accessories' answers leave it out.
  EXPECT_NE(golden.find("kSBSKey_BasePassword="), std::string::npos) << golden;
}

// The target is known only by its scan record, and the contents of its information element decide
// which views it gets. The element with {0, 1, 2} leads to a password view, the one with {17} to
// the name view alone.
TEST_F(ConfigPagesTest, JoinPageForAccessoriesShowsNoTopologyAndLeavesOutWhatTheyLack) {
  Ref<Dictionary> home = NetworkRecord("Home", "02:00:00:00:00:01");
  // Accessories known from a scan only; the friendly name is sub-element 1 of their element.
  const Bytes friendly = IE(1, Text("Kitchen"));
  struct Row {
    const char* name;
    Bytes ie;
    Views views;
    const char* status;
  } rows[] = {
      {"step09_join_speaker",
       AccessoryIE({0, 1, 2}, 3, friendly),
       {"NetworkAndDeviceNameNSViewController", "PasswordInputNSViewController"},
       "Set up the Sonacast receiver to join the Wi-Fi network “Home”."},
      {"step09_join_accessory",
       AccessoryIE({17}, 3, friendly),
       {"NetworkAndDeviceNameNSViewController"},
       "Set up the accessory to join the Wi-Fi network “Home”."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScanRecordFields fields;
    // The network name differs from the friendly name “Kitchen”, so the base name in the answer
    // shows which of the two the page proposes.
    fields.ssid = "Accessory";
    fields.ie = row.ie;
    // The target comes under kSBSKey_TargetNetwork and there is no kSBSKey_TargetBase, so the page
    // has to derive the device from the scan record.
    Ref<Dictionary> params = Dict({{kSBSKey_Step, MakeNumber(9)},
                                   {kSBSKey_Mode, MakeNumber(kSBSMode_Recommendation)},
                                   {kSBSKey_TargetNetwork, MakeRecord(fields)},
                                   {kSBSKey_SourceNetwork, home}});
    auto page = show(9, params.get());
    EXPECT_EQ(parent.shownViews(), row.views);
    EXPECT_EQ(parent.layoutOptions, 5u);
    // The whole history is empty: the page must not even synchronize a topology that it does not
    // show.
    EXPECT_TRUE(parent.topology.empty());
    EXPECT_EQ(parent.status, QString::fromUtf8(row.status));
    EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
    // The speaker's password is optional, so its empty password view does not hold the button
    // back.
    EXPECT_TRUE(parent.rightEnabled);
    parent.screenshot(row.name);
    // No base password for either, and an empty streaming password is left out.
    EXPECT_EQ(Golden(page->outResultsDict()),
              "{kSBSKey_SourceNetwork={SSID_STR=\"Home\",BSSID=\"02:00:00:00:00:01\"},kSBSKey_"
              "BaseName=\"Kitchen\"}");
  }
}

// Takes one page through off, on without security, and on with security, reading the answer after
// each change. The exact golden values also show that nothing from an earlier state remains.
TEST_F(ConfigPagesTest, GuestPageWithTheGuestNetworkOffAnswersOnlyThat) {
  // The two names play the part of the create page's answer, which the guest page shows in its
  // topology.
  auto page = show(3, Dict({{kSBSKey_TargetBase, Target()},
                            {kSBSKey_BaseName, MakeString("Den")},
                            {kSBSKey_NetworkName, MakeString("Home")}})
                          .get());
  EXPECT_EQ(parent.shownViews(), (Views{"topology", "PasswordInputNSViewController"}));
  EXPECT_EQ(parent.status,
            QStringLiteral(
                "The Wavebox Hub can also offer a guest network with its own name and password."));
  EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
  EXPECT_EQ(parent.topology.back().targetName, QStringLiteral("Den"));
  EXPECT_EQ(parent.topology.back().sourceWiFiName, QStringLiteral("Home"));
  parent.screenshot("step03_create_guest");
  // The base name that the topology sets is gone: the page empties the answer before writing its
  // own keys.
  EXPECT_EQ(Golden(page->outResultsDict()), "{kSBSKey_GuestNetwork_On=false}");
  // What the assistant's guest prompt makes of it.
  Ref<Dictionary> options;
  // With the guest network off the engine answers kMXPStatus_NotFound and still fills the options,
  // so a caller has to look at both.
  EXPECT_EQ(SBSEngine_CopyGuestNetworkSetupOptions(page->outResultsDict(), &options),
            kMXPStatus_NotFound);
  EXPECT_EQ(Golden(options.get()), "{kBSAutoGuessSetupOptionKey_GuestNetwork_On=false}");

  // Switched on: its name and security, and the password only when secured.
  auto* guest = static_cast<StepByStepNSViewController_Create_Guest*>(page.get());
  guest->passwordView()->setEnableGuestNetwork(true);
  guest->passwordView()->setGuestNetworkName(QStringLiteral("Visitors"));
  // Security is still off, hence the value 1 and no password key.
  EXPECT_EQ(Golden(page->outResultsDict()),
            "{kSBSKey_GuestNetwork_On=true,kSBSKey_GuestNetwork_Name=\"Visitors\",kSBSKey_"
            "GuestNetwork_Security=1}");
  // Security first, then the same password in both fields; after that the pair is valid and the
  // button enabled.
  guest->passwordView()->setEnableGuestNetworkSecurity(true);
  guest->passwordView()->setGuestPassword(QStringLiteral("visitors-pass"));
  guest->passwordView()->setGuestPasswordConfirmation(QStringLiteral("visitors-pass"));
  EXPECT_TRUE(parent.rightEnabled);
  EXPECT_EQ(Golden(page->outResultsDict()),
            "{kSBSKey_GuestNetwork_On=true,kSBSKey_GuestNetwork_Name=\"Visitors\",kSBSKey_"
            "GuestNetwork_Security=5,"
            "kSBSKey_GuestNetwork_Password=\"visitors-pass\"}");
  // With a guest network to set up, the same call that answered kMXPStatus_NotFound above now
  // succeeds.
  EXPECT_EQ(SBSEngine_CopyGuestNetworkSetupOptions(page->outResultsDict(), &options), 0);
}

// One answer of each configuration page, wrapped as its step wraps it, is
// what the engine turns into the recommendation.
TEST_F(ConfigPagesTest, AnswersAreWhatTheEngineReads) {
  // The records are shared by the rows, once as page parameters and once as the record that the
  // step adds to the result.
  Ref<Dictionary> office = BrowseRecord("Office", "02:10:00:00:00:0a"),
                  home = NetworkRecord("Home", "02:00:00:00:00:01");
  Ref<Dictionary> lab = Dict({{"device", MakeString("lab")}, {"raNm", MakeString("Lab Net")}});
  // Each row pairs a page's step with the configuration choice its step would report and with the
  // recommendation expected from the engine. Step 16 adds no record, so its key and value are
  // null.
  struct Row {
    int32_t step;
    Ref<Dictionary> params;
    int32_t configurationChoice;
    const char* resultKey;  // the record the step adds to the result, or null
    wb::ValuePtr resultValue;
    const char* recommendation;
  } rows[] = {
      {6, Params(6, {{kSBSKey_SourceBase, office}}), kSBSConfigChoice_ExtendOverEthernet,
       kSBSKey_Result_SourceBase, office, kBSSetupRecommend_OfferExtendOverEthernet},
      {8, Params(8, {{kSBSKey_SelectorChoice, MakeNumber(212)}, {kSBSKey_SourceBase, office}}),
       kSBSConfigChoice_ExtendWirelessly, kSBSKey_Result_SourceBase, office,
       kBSSetupRecommend_OfferExtendWirelessly},
      {9, Params(9, {{kSBSKey_SourceNetwork, home}}), kSBSConfigChoice_JoinNetwork,
       kSBSKey_Result_SourceNetwork, home, kBSSetupRecommend_OfferJoinNetwork},
      {12, Params(12, {{kSBSKey_PreviousConfigurationList, List({lab})}}),
       kSBSConfigChoice_ReplaceConfiguration, kSBSKey_Result_ConfigChangeLogDict, lab,
       kBSSetupRecommend_OfferReplaceConfiguration},
      {15, Params(15, {{kSBSKey_SelectorChoice, MakeNumber(313)}, {kSBSKey_SourceBase, office}}),
       kSBSConfigChoice_Replace, kSBSKey_Result_SourceBase, office, kBSSetupRecommend_OfferReplace},
      {16, Params(16), kSBSConfigChoice_Restore, nullptr, nullptr, kBSSetupRecommend_OfferRestore},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    auto page = show(row.step, row.params.get());
    // retain shares the page's dictionary and does not copy it, so the keys added below go into
    // the very object the page returned.
    Ref<Dictionary> answer = Ref<Dictionary>::retain(page->outResultsDict());
    // Step 8's selector choice comes from its parameters, as the engine copies it; 12 needs the
    // password.
    if (row.step == 8) answer->set(kSBSKey_SelectorChoice, MakeNumber(212));
    if (row.step == 12) answer->set(kSBSKey_BasePassword, MakeString("lab-pass-12"));
    // Wraps the answer the way the engine expects it: the choice, the page's answer as options,
    // the target, and its settings, which are empty here.
    Ref<Dictionary> results =
        Dict({{kSBSKey_Result_ConfigurationChoice, MakeNumber(row.configurationChoice)},
              {kSBSKey_Result_ConfigurationOptions, answer},
              {kSBSKey_Result_TargetBase, Target()},
              {kSBSKey_Result_TargetBaseSettings, Dict({})}});
    if (row.resultKey) results->set(row.resultKey, row.resultValue);
    Ref<Dictionary> suggestion, options;
    ASSERT_EQ(SBSEngine_CopySetupOptionsFromResults(results.get(), &suggestion, &options), 0);
    EXPECT_EQ(FrontValue_Text(suggestion.get(), kBSAutoGuess_Recommendation), row.recommendation);
    // Selector choice 212 must also end up as a setup option, which the recommendation alone would
    // not show. Missing options are described as null, so the test fails with a message and not
    // with a crash.
    if (row.step == 8) {
      EXPECT_EQ(wb::testing::Describe(
                    options ? options->get("kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto")
                            : nullptr),
                "true");
    }
  }
}

// The create page over the simulated world: the replaced base station's
// network and passwords come from the Wi-Fi store and the keychain.
class CreatePageTest : public StepPagesTest {
 protected:
  // The two passwords differ, so a value that lands under the wrong key shows up in the golden
  // answers.
  static constexpr char kNetworkPassword[] = "old-net-pass-41";
  static constexpr char kBasePassword[] = "old-base-pass-93";

  // Prepares what the page looks up: a scanned network, its Wi-Fi password and the base station's
  // password. Each of these is stored asynchronously, so the set-up waits before any page is made.
  void SetUp() override {
    StepPagesTest::SetUp();
    ASSERT_EQ(m_world.setUp(), 0);
    m_world.addNetwork("Old Net", "02:20:00:00:00:01", kNetworkPassword, "10.77.0.20");
    // The status 0 says only that the scan has begun; the wait below ends once the network is
    // found by name.
    ASSERT_EQ(WiFiUtils::sharedInstance()->asyncWiFiScan(false), 0);
    ASSERT_TRUE(SpinMainLoopPollingUntil([] {
      return WiFiUtils::sharedInstance()->scanInfoForName(MakeString("Old Net").get(),
                                                          kWiFiType_Both) != nullptr;
    }));
    // Empty until the callback has run, which keeps “not answered yet” apart from the success
    // status 0.
    std::optional<MXPStatus> stored, storedBase;
    ASSERT_EQ(AssistantCallbackController::updateKeychainNetworkPasswordForNetworkNamedAsync(
                  MakeString(kNetworkPassword).get(), MakeString("Old Net").get(),
                  [&](MXPStatus status) { stored = status; }),
              0);
    // Stored under the same hardware address as m_old below, so that the look-up for that record
    // can find it.
    ASSERT_EQ(AssistantCallbackController::updateKeychainBasePasswordForMACAddressWithBaseNameAsync(
                  MakeString(kBasePassword).get(), MakeString("02:20:00:00:00:01").get(),
                  MakeString("Old").get(), [&](MXPStatus status) { storedBase = status; }),
              0);
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return stored && storedBase; }));
    ASSERT_EQ(*stored, 0);
    ASSERT_EQ(*storedBase, 0);
    m_old = BrowseRecord("Old", "02:20:00:00:00:01", 102);
    // The network name in the record links it to the Wi-Fi password stored above: the page reads
    // this name first and looks the password up by it.
    m_old->get("txt")->asDictionary()->set("raNm", MakeString("Old Net"));
  }
  void TearDown() override {
    // The world goes before the base fixture, in reverse order of SetUp.
    m_world.tearDown();
    StepPagesTest::TearDown();
  }

  wb::testing::NetworkWorld m_world;
  Ref<Dictionary> m_old;
};

// Steps 2 and 14 share one page class, so the same expectations run for both, without a base
// station to replace.
TEST_F(CreatePageTest, CreateProposesDefaultNamesAndAnswersWhatWasTyped) {
  for (int32_t step : {2, 14}) {
    SCOPED_TRACE(step);
    // Both features are listed, guest network and disk sharing. The first sets the title of the
    // button, the second is passed to the password view.
    auto page = show(
        step,
        Params(step, {{kSBSKey_TargetBaseFeatures, List({MakeString("GstN"), MakeString("MSto")})}})
            .get());
    auto* create = static_cast<StepByStepNSViewController_Create*>(page.get());
    EXPECT_EQ(parent.shownViews(), (Views{"topology", "NetworkAndDeviceNameNSViewController",
                                          "PasswordInputNSViewController"}));
    EXPECT_EQ(parent.status,
              QStringLiteral("Set up the Wavebox Hub to create a new Wi-Fi network."));
    // With a guest network the next page is the guest page.
    EXPECT_EQ(parent.rightTitle, "kNext");
    EXPECT_FALSE(parent.rightEnabled);
    EXPECT_EQ(create->networkAndDeviceNameView()->baseStationNamePlaceholder().toStdString(),
              DefaultName_ForBaseStation(120, 0)->str());
    EXPECT_EQ(create->networkAndDeviceNameView()->networkNamePlaceholder().toStdString(),
              DefaultName_ForWiFiNetwork()->str());
    // These setters stand in for typing; the page reads the names back through the matching
    // getters when it makes its answer.
    create->networkAndDeviceNameView()->setBaseStationNamePlaceholder(QStringLiteral("Attic"));
    create->networkAndDeviceNameView()->setNetworkNamePlaceholder(QStringLiteral("Attic Net"));
    create->passwordView()->setPassword(PasswordInputModel::Pair::Wifi,
                                        QStringLiteral("attic-pass-1"));
    create->passwordView()->setConfirmation(PasswordInputModel::Pair::Wifi,
                                            QStringLiteral("attic-pass-1"));
    // The check is asked for once both fields agree, and its result reaches the page through the
    // observed validity.
    create->passwordView()->revalidateMultiPassword();
    EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
    EXPECT_TRUE(parent.rightEnabled);
    // Only the Wi-Fi pair was filled, yet the base password has the same value because a single
    // password serves both. No disk password is answered either, although the target can share
    // disks.
    EXPECT_EQ(Golden(page->outResultsDict()),
              "{kSBSKey_BaseName=\"Attic\",kSBSKey_NetworkName=\"Attic "
              "Net\",kSBSKey_BasePassword=\"attic-pass-1\","
              "kSBSKey_NetworkPassword=\"attic-pass-1\"}");
    parent.screenshot(step == 2 ? "step02_create" : "step14_replace_other_config");
  }
}

// Follows the replaced base station's data from the record, the Wi-Fi store and the keychain into
// the views, then into the answer, and at last through the engine.
TEST_F(CreatePageTest, ReplacingAnUnconfigurableBaseStationTakesItsNamesAndStoredPasswords) {
  SystemLogCapture log;
  // All levels are captured, so that a password written even to the most detailed log line would
  // be found below.
  LogUtils_ApplyConfigString(".*:level=all");
  auto page = show(
      2, Params(2, {{kSBSKey_SelectorChoice, MakeNumber(102)}, {kSBSKey_SourceBase, m_old}}).get());
  auto* create = static_cast<StepByStepNSViewController_Create*>(page.get());
  EXPECT_EQ(parent.status, QStringLiteral("Set up the Wavebox Hub to replace the base station of "
                                          "the network “Old”. Switch off “Old” "
                                          "once the new base station is set up."));
  EXPECT_EQ(create->networkAndDeviceNameView()->baseStationNamePlaceholder(),
            QStringLiteral("Old"));
  EXPECT_EQ(create->networkAndDeviceNameView()->networkNamePlaceholder(),
            QStringLiteral("Old Net"));
  EXPECT_EQ(parent.topology.back().sourceName, QStringLiteral("Old"));
  EXPECT_EQ(parent.topology.back().connectionType, QStringLiteral("ReplaceArrow"));
  // The Wi-Fi password is there as soon as the page is shown, because awakeFromNib reads it
  // directly; no waiting is needed.
  EXPECT_EQ(create->passwordView()->wifiPassword(), QString::fromLatin1(kNetworkPassword));
  // The base station's password comes from the keychain off the main thread.
  ASSERT_TRUE(
      SpinMainLoopPollingUntil([&] { return !create->passwordView()->useSinglePassword(); }));
  // A single password is given up in the same call that fills in the stored one, on the main
  // thread, so the end of the wait means the device pair is filled too.
  EXPECT_EQ(create->passwordView()->devicePassword(), QString::fromLatin1(kBasePassword));
  // The page switches this on only while it revalidates, which is why the golden answer below has
  // no disk password.
  EXPECT_FALSE(create->passwordView()->useSeparateDiskPassword());
  parent.screenshot("step02_replacing_unconfigurable");
  const std::string golden = Golden(page->outResultsDict());
  EXPECT_EQ(
      golden,
      std::string(
          "{kSBSKey_BaseName=\"Old\",kSBSKey_NetworkName=\"Old Net\",kSBSKey_BasePassword=\"") +
          kBasePassword + "\",kSBSKey_NetworkPassword=\"" + kNetworkPassword + "\"}");
  // Expectations and not assertions: the test runs on after a failure, so the log level is still
  // set back after the loop.
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find(kBasePassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kNetworkPassword), std::string::npos) << line;
  }
  LogUtils_ApplyConfigString(".*:level=notice");

  // The answer as the engine reads it.
  Ref<Dictionary> answer = Ref<Dictionary>::retain(page->outResultsDict());
  // The page does not answer the selector choice itself, so it is added here before the engine
  // reads the answer.
  answer->set(kSBSKey_SelectorChoice, MakeNumber(102));
  // The source base goes with the creation choice, and together with selector choice 102 it makes
  // the engine recommend a replacement instead of a plain new network.
  Ref<Dictionary> results =
      Dict({{kSBSKey_Result_ConfigurationChoice, MakeNumber(kSBSConfigChoice_Create)},
            {kSBSKey_Result_ConfigurationOptions, answer},
            {kSBSKey_Result_TargetBase, Target()},
            {kSBSKey_Result_TargetBaseSettings, Dict({})},
            {kSBSKey_Result_SourceBase, m_old}});
  Ref<Dictionary> suggestion, options;
  ASSERT_EQ(SBSEngine_CopySetupOptionsFromResults(results.get(), &suggestion, &options), 0);
  EXPECT_EQ(FrontValue_Text(suggestion.get(), kBSAutoGuess_Recommendation),
            kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable);
  EXPECT_EQ(FrontValue_Text(options.get(), "kBSAutoGuessSetupOptionKey_BaseName"), "Old");
  EXPECT_EQ(FrontValue_Text(options.get(), "kBSAutoGuessSetupOptionKey_BasePassword"),
            kBasePassword);
  EXPECT_EQ(FrontValue_Text(options.get(), "kBSAutoGuessSetupOptionKey_NetworkPassword"),
            kNetworkPassword);
}

// On the recommendation page a stored Wi-Fi password is enough to finish: the view is checked as
// one password and the button is enabled without any typing.
TEST_F(CreatePageTest, RecommendationPageWithAKnownNetworkPasswordValidatesItAsOnePassword) {
  Ref<Dictionary> params =
      Params(2, {{kSBSKey_SelectorChoice, MakeNumber(101)}, {kSBSKey_SourceBase, m_old}});
  // Set apart from Params so that the mode is surely the recommendation one, which awakeFromNib
  // reads to choose the single-password view.
  params->set(kSBSKey_Mode, MakeNumber(kSBSMode_Recommendation));
  auto page = show(2, params.get());
  auto* create = static_cast<StepByStepNSViewController_Create*>(page.get());
  EXPECT_EQ(create->passwordView()->wifiPassword(), QString::fromLatin1(kNetworkPassword));
  EXPECT_TRUE(create->passwordView()->useSinglePassword());
  EXPECT_TRUE(create->passwordView()->passwordsValid());
  EXPECT_EQ(parent.rightTitle, "kSetupNetwork");
  EXPECT_TRUE(parent.rightEnabled);
  // No look-up of the base password on the recommendation page.
  DrainMainLoop();
  // An answered look-up would have turned this false through applyStoredBasePassword. The keychain
  // does hold a base password for m_old, so the unchanged value after draining the main loop is
  // meaningful.
  EXPECT_TRUE(create->passwordView()->useSinglePassword());
  parent.screenshot("step02_recommendation_known_password");
}

}  // namespace
