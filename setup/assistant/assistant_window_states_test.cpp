// What the assistant window shows in each state of its machine, driven
// through the machine over scripted engine fronts, with a screenshot of
// every state for review.
#include "setup/assistant/assistant_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "setup/assistant/assistant_window_test_support.h"
#include "setup/assistant/step_by_step_config_pages.h"
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QCoreApplication>

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Shown {
  const char* left;  // null: hidden
  const char* middle;
  const char* right;
  bool rightEnabled;
};

// Checks the three buttons against the expected text keys. isHidden() asks for the button's own
// hidden flag, so the answer does not depend on whether its parents are on screen.
void ExpectButtons(AssistantNSViewController& view, const Shown& shown) {
  const std::pair<QPushButton*, const char*> buttons[] = {
      {view.leftNavButton(), shown.left}, {view.middleNavButton(), shown.middle}, {view.rightNavButton(), shown.right}};
  for (const auto& [button, key] : buttons) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_EQ(!button->isHidden(), key != nullptr);
    if (key) EXPECT_EQ(button->text(), AssistantTestText(key));
  }
  EXPECT_EQ(view.rightNavButton()->isEnabled(), shown.rightEnabled);
}

// The height is settled first, so that the picture is not taken in the middle of a window
// animation.
void Shot(ScriptedAssistantWindow& window, const char* name) {
  window.settledHeight();
  SaveScreenshot(QStringLiteral("assistant_state_%1").arg(name), window.view->grab().toImage());
}

// Makes the parameters of a progress report, with the given string as their single entry.
wb::Ref<wb::Dictionary> Progress(const char* text) {
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  params->set(kBSAssistantProgressKey_StringParameter, wb::MakeString(text));
  return params;
}

// One machine is led through its states in order, and later steps rest on earlier ones: the
// headline saved on the recommendation page is compared again after the cable question, and
// configResults grows along the way.
TEST(AssistantWindowStates, EachStateShowsItsHeadlineContentAndButtons) {
  ScriptedAssistantWindow window;
  AssistantNSViewController& view = *window.view;
  AssistantUIController& machine = window.machine();

  view.autoGuessViewDidLoad();  // 1: checking out the network
  ASSERT_EQ(machine.state(), kAssistantUIState_Recommending);
  EXPECT_EQ(view.topTextField()->text(), AssistantTestText("CheckingOutYourNetwork"));
  EXPECT_EQ(view.subviewTrackingList(), (std::vector<QWidget*>{view.topoContainerView(), view.mainProgressView()}));
  machine.autoguessProgressUpdatedParamString(3, nullptr);
  EXPECT_EQ(view.mainProgressText()->text(), AssistantTestText("kProgress_Browsing"));
  EXPECT_FALSE(view.rightNavButton()->isEnabled());
  EXPECT_FALSE(view.middleNavButton()->isHidden());
  Shot(window, "1_recommending");

  window.recommend();  // 2: the recommendation as a step page, the create page
  ASSERT_EQ(machine.state(), kAssistantUIState_RecommendationShown);
  // The cast checks the type of the page, and the ASSERT after it stops the test before a null
  // pointer could be used below.
  auto* create = dynamic_cast<StepByStepNSViewController_Create*>(view.currentStepPage());
  ASSERT_TRUE(create);
  // The page's status is the headline; its button waits for a valid password.
  const QString headline = view.topTextField()->text();
  EXPECT_EQ(headline, AssistantTestText("PrimarySetupRecommendation_Create"));
  ExpectButtons(view, {"kOtherOptions", "kCancel", "kSetupNetwork", false});
  // The right button, off until now, comes on once password and confirmation hold the same text.
  create->passwordView()->setPassword(PasswordInputModel::Pair::Wifi, QStringLiteral("create-pass-41"));
  create->passwordView()->setConfirmation(PasswordInputModel::Pair::Wifi, QStringLiteral("create-pass-41"));
  ExpectButtons(view, {"kOtherOptions", "kCancel", "kSetupNetwork", true});
  Shot(window, "2_recommendation");

  view.handleSetupButton();  // 5: the setup runs
  ASSERT_EQ(machine.state(), kAssistantUIState_Setup);
  ExpectButtons(view, {nullptr, nullptr, "kDone", false});
  EXPECT_TRUE(view.mainProgressIndicator()->isVisible());
  Shot(window, "5_setup");

  // The state is checked after both calls; the second brings config step 1, whose request for the
  // cable is what the window then shows.
  machine.setupProgressUpdatedStatusParamDictForController(22, 0, Progress("New").get(), nullptr);  // 6
  machine.setupUIConfigConnectionStatusUpdatedStatusParamDictForController(1, -1, nullptr, nullptr);
  ASSERT_EQ(machine.state(), kAssistantUIState_Verifying);
  EXPECT_EQ(view.currentUIConfigStep(), 1);
  EXPECT_EQ(view.mainProgressText()->text(), AssistantTestText("WaitingForWANPlugin"));
  ExpectButtons(view, {nullptr, "kBack", "kNext", true});
  Shot(window, "6_plug_in_ethernet");
  view.handleContinueButton();  // the user goes on without the cable
  // Going on without the cable is reported to the engine as kMXPStatus_NotHandled, once, and the
  // step falls back to 0.
  EXPECT_EQ(window.fronts->configResults, std::vector<MXPStatus>{kMXPStatus_NotHandled});
  EXPECT_EQ(view.currentUIConfigStep(), 0);
  // The hooks put back the headline the question replaced.
  EXPECT_EQ(view.topTextField()->text(), headline);

  machine.setupUIConfigPromptParamDictForController(8, nullptr, nullptr);  // 7: the guest page
  ASSERT_EQ(machine.state(), kAssistantUIState_ConfigPrompt);
  ASSERT_TRUE(view.currentStepPage());
  // Pages and prompts are numbered apart: the engine's prompt 8 is shown by the page whose step()
  // is 3.
  EXPECT_EQ(view.currentStepPage()->step(), 3);
  EXPECT_EQ(view.currentUIConfigStep(), 8);
  Shot(window, "7_guest_network");
  view.handleSetupButton();
  // back() is read here because the vector still holds the answer to the cable question in front.
  EXPECT_EQ(window.fronts->configResults.back(), 0);  // a guest network switched off sets nothing
  EXPECT_EQ(machine.state(), kAssistantUIState_Setup);

  machine.setupProgressUpdatedStatusParamDictForController(24, 0, nullptr, nullptr);  // 8: writing
  machine.setupProgressUpdatedStatusParamDictForController(18, 0, Progress("Loft").get(), nullptr);
  ASSERT_EQ(machine.state(), kAssistantUIState_Writing);
  // The wording is left open; the check is that progress 18 with a name puts some text in the
  // line.
  EXPECT_FALSE(view.mainProgressText()->text().isEmpty());
  Shot(window, "8_writing");

  machine.setupCompleteWithResultBaseStationInfoForController(0, nullptr, nullptr);  // 9: done
  ASSERT_EQ(machine.state(), kAssistantUIState_Succeeded);
  EXPECT_TRUE(view.mainProgressSuccess()->isVisible());
  EXPECT_FALSE(view.mainProgressIndicator()->isVisible());
  ExpectButtons(view, {nullptr, nullptr, "kDone", true});
  Shot(window, "9_succeeded");

  view.handleDoneButton();  // 11, then the window ends
  // The whole vector is compared, so a second completion would fail the test as well.
  EXPECT_EQ(window.delegate.completions, std::vector<MXPStatus>{0});
}

TEST(AssistantWindowStates, AFailedSetupShowsItsErrorInTheProgressLine) {
  ScriptedAssistantWindow window;
  // recommend() calls autoGuessViewDidLoad() itself, so this test need not start the view first.
  window.recommend();
  window.view->handleSetupButton();
  // The result -6753 takes the machine to Failed, where a result of 0 in the test above took it to
  // Succeeded; the Done button is enabled in both.
  window.machine().setupCompleteWithResultBaseStationInfoForController(-6753, nullptr, nullptr);
  ASSERT_EQ(window.machine().state(), kAssistantUIState_Failed);
  EXPECT_EQ(window.view->mainProgressText()->text(), AssistantTestText("kSetup_SetupRecommendationErrorGeneric"));
  EXPECT_FALSE(window.view->mainProgressSuccess()->isVisible());
  ExpectButtons(*window.view, {nullptr, nullptr, "kDone", true});
  Shot(window, "10_failed");
}

}  // namespace

namespace {

// Product images that arrive for the target redraw its picture; others do not.
TEST(AssistantWindowStates, ArrivingImagesOfTheTargetShowItsPictureAgain) {
  ScriptedAssistantWindow window;
  AssistantNSViewController& view = *window.view;
  wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
  info->set(kRecommendationTargetInfoKey_ProductID, wb::MakeNumber(120));
  info->set(kRecommendationTargetInfoKey_DeviceKind, wb::MakeNumber(1));
  // Product 120 becomes the target; the notes below carry 121, which must change nothing, and then
  // 120.
  view.presentUIForRecommmendationTargetInfo(info.get());
  const std::vector<QWidget*> picture{view.topoContainerView(), view.mainProgressView()};
  EXPECT_EQ(view.subviewTrackingList(), picture);
  for (const auto& [product, redrawn] : {std::pair{121, false}, std::pair{120, true}}) {
    // Before each note the picture is taken off by showing the progress view alone; otherwise the
    // list would equal picture already and a redraw could not be told from no change.
    view.displayViewListAndResizeOwningWindowWithAnimation({view.mainProgressView()}, false, false);
    wb::Ref<wb::Dictionary> note = wb::Dictionary::create();
    note->set("productID", wb::MakeNumber(product));
    wb::NotificationCenter::Default().post(kAssistantUIAssetsRefreshNotification, nullptr, note);
    // Events still pending are run before the check, so a redraw that was queued counts too.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.subviewTrackingList() == picture, redrawn) << product;
  }
}

}  // namespace
