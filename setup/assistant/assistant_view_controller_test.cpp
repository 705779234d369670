// The assistant window's view controller on scripted engine fronts: its
// buttons, its content layout and what the window shows and answers in the
// machine's states.
#include "setup/assistant/assistant_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/toolkit_categories.h"
#include "setup/assistant/assistant_window_geometry.h"
#include "setup/assistant/assistant_window_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Navigation = AssistantNSViewController::Navigation;

// The parent owns the view, so the cases never delete it. Only the height matters to them; the
// width is fixed at 620.
QWidget* ViewOfHeight(QWidget* parent, int height) {
  auto* view = new QWidget(parent);
  view->resize(620, height);
  return view;
}

// The edge where reading starts: the left one, or the right one in a right-to-left layout.
// QRect::right() is x + width - 1, so one is added to get the true edge: a button at x 100 and 70
// wide has right() 169 and its edge at 170.
double Leading(const QPushButton* button, bool rightToLeft) {
  return rightToLeft ? button->geometry().right() + 1 : button->x();
}
// The opposite edge to Leading, with the same correction for QRect::right().
double Trailing(const QPushButton* button, bool rightToLeft) {
  return rightToLeft ? button->x() : button->geometry().right() + 1;
}

// Runs one reading direction from start to end. The left button must keep its leading edge and the
// right button its trailing edge whatever their titles, and measuring by leading and trailing lets
// the same expectations serve both directions.
void KeptEdgesAndMinimumWidth(bool rightToLeft) {
  SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
  // The language is set before the window is built, so that the window is laid out in that
  // direction from the start.
  UILayout_SetPreferredLanguages(rightToLeft ? QStringList{"he"} : QStringList{"en"});
  ScriptedAssistantWindow window;
  AssistantNSViewController& view = *window.view;
  QPushButton* left = view.leftNavButton();
  QPushButton* middle = view.middleNavButton();
  QPushButton* right = view.rightNavButton();
  // The edges are taken before a title is changed; later checks compare against these starting
  // positions.
  const double leftLeading = Leading(left, rightToLeft);
  const double rightTrailing = Trailing(right, rightToLeft);
  const double middleTrailing = Trailing(middle, rightToLeft);

  // "OK" is narrower than the minimum.
  view.setLeftNavigationButtonEnableHide("kOK", true, false);
  view.setMiddleNavigationButtonEnableHide("kOK", true, false);
  view.setRightNavigationButtonEnableHide("kOK", true, false);
  EXPECT_EQ(left->width(), kAssistantMinimumButtonWidth);
  EXPECT_EQ(right->width(), kAssistantMinimumButtonWidth);
  EXPECT_EQ(Leading(left, rightToLeft), leftLeading);
  EXPECT_EQ(Trailing(right, rightToLeft), rightTrailing);

  // A long title widens the button about its kept edge; the middle button
  // moves to sit against the right one.
  view.setLeftNavigationButtonEnableHide("kOtherOptions", true, false);
  view.setRightNavigationButtonEnableHide("kSetupNetwork", true, false);
  EXPECT_GE(right->width(), kAssistantMinimumButtonWidth);
  EXPECT_EQ(Leading(left, rightToLeft), leftLeading);
  EXPECT_EQ(Trailing(right, rightToLeft), rightTrailing);
  // With the right button's trailing edge fixed, a wider title pushes its leading edge towards the
  // middle button. If it grows from 70 to 120 points, that edge moves by 50 and the middle
  // button's trailing edge must follow. The next check proves that it left its starting place.
  EXPECT_EQ(Trailing(middle, rightToLeft), Leading(right, rightToLeft));
  EXPECT_NE(Trailing(middle, rightToLeft), middleTrailing);
  // Restores the default so that later cases do not inherit this language. The checks above are
  // EXPECT, which carry on after a failure, so this line is still reached.
  UILayout_SetPreferredLanguages(std::nullopt);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct EdgeCase {
  const char* name;
  // Returns void because ASSERT macros need that. A failed ASSERT leaves the check only, not the
  // test body that called it.
  std::function<void(ScriptedAssistantWindow&)> check;
};

const EdgeCase kEdgeCases[] = {
    {"ALoadedPageFormMakesNoSecondMachine",
     [](ScriptedAssistantWindow& window) {
       // The pointer is kept to show that loading two page forms leaves the same machine in place.
       AssistantUIController* first = window.view->assistantUIController();
       ASSERT_TRUE(window.view->loadPPPoEUI());
       ASSERT_TRUE(window.view->loadSendDiagsUsageStatsUI());
       EXPECT_EQ(window.view->assistantUIController(), first);
       // Each page is made once.
       EXPECT_EQ(window.view->loadPPPoEUI(), window.view->pppoePage());
     }},
    {"NextAndDoneTitlesGiveReturnAndTheirActions",
     [](ScriptedAssistantWindow& window) {
       AssistantNSViewController& view = *window.view;
       QPushButton* right = view.rightNavButton();
       // The title key alone decides both the action and the shortcut: the calls differ in nothing
       // else. "kNext" and "kDone" take Return, "kCancel" takes Escape and "kBack" has no
       // shortcut.
       view.setRightNavigationButtonEnableHide("kNext", true, false);
       EXPECT_EQ(view.navigationOf(right), Navigation::Continue);
       EXPECT_EQ(view.keyEquivalentOf(right), QKeySequence(Qt::Key_Return));
       EXPECT_EQ(right->text(), AssistantTestText("kNext"));
       view.setRightNavigationButtonEnableHide("kDone", true, false);
       EXPECT_EQ(view.navigationOf(right), Navigation::Done);
       EXPECT_EQ(view.keyEquivalentOf(right), QKeySequence(Qt::Key_Return));
       view.setMiddleNavigationButtonEnableHide("kCancel", true, false);
       EXPECT_EQ(view.keyEquivalentOf(view.middleNavButton()), QKeySequence(Qt::Key_Escape));
       view.setMiddleNavigationButtonEnableHide("kBack", true, false);
       EXPECT_EQ(view.navigationOf(view.middleNavButton()), Navigation::Back);
       EXPECT_TRUE(view.keyEquivalentOf(view.middleNavButton()).isEmpty());
       // Return presses the "kNext" button: in the manual path it answers the page.
       window.recommend();
       // Leads from the recommendation to the manual path; the state check stops the case here if
       // the machine did not follow.
       view.handleOtherOptionsButton();
       ASSERT_EQ(window.machine().state(), kAssistantUIState_StepByStep);
       view.presentUIForStepByStepNextStepParamDict(1, nullptr);
       // Earlier calls are cleared so that the exact comparison below proves one key press makes
       // one call.
       window.fronts->calls.clear();
       QTest::keyClick(&view, Qt::Key_Return);
       EXPECT_EQ(window.fronts->calls, std::vector<std::string>{"stepResult:0"});
       // "kDone" ends the assistant with the machine's answer (state 10, nothing to rejoin: 0).
       view.setRightNavigationButtonEnableHide("kDone", true, false);
       window.machine().cancelCurrentAssistantState(true);
       // Key_Enter is the keypad's key, distinct from Key_Return, so this also shows that both
       // press the button.
       QTest::keyClick(&view, Qt::Key_Enter);
       EXPECT_EQ(window.delegate.completions, std::vector<MXPStatus>{0});
       EXPECT_EQ(view.assistantUIController(), nullptr);
     }},
    {"NarrowTitlesGiveSeventyPointsAndKeepTheirEdges",
     [](ScriptedAssistantWindow&) {
       // The window passed in is ignored: each run needs its own, built after the language is set.
       KeptEdgesAndMinimumWidth(false);
       KeptEdgesAndMinimumWidth(true);
     }},
    {"CentringTwoViewsChangesNothing",
     [](ScriptedAssistantWindow& window) {
       AssistantNSViewController& view = *window.view;
       QWidget* box = view.mainContentBox();
       QWidget* shown = ViewOfHeight(&view, 100);
       view.displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({shown}, kAssistantLayout_StackFromTop,
                                                                          false, false);
       const QRect before = shown->geometry();
       const int height = window.settledHeight();
       // The centring layout takes a single view. Given two, with resizing asked for, the call
       // must leave the tracked list, the shown view's geometry and the window's height as they
       // were.
       view.replaceSubviewsInViewNewSubviewsLayoutOptionsAndResizeOwningWindowWithAnimation(
           box, {ViewOfHeight(&view, 40), ViewOfHeight(&view, 40)}, kAssistantLayout_CentreOne, true, false);
       EXPECT_EQ(view.subviewTrackingList(), std::vector<QWidget*>{shown});
       EXPECT_EQ(shown->geometry(), before);
       EXPECT_EQ(window.settledHeight(), height);
     }},
    {"ResizingLeavesTheMinimumContentHeights",
     [](ScriptedAssistantWindow& window) {
       AssistantNSViewController& view = *window.view;
       QWidget* small = ViewOfHeight(&view, 50);
       view.displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
           {small}, kAssistantLayout_StackFromTop | kAssistantLayout_SmallMinimum, true, false);
       // The view is 50 high, so the 90 comes from the small minimum and not from the content. The
       // same view without that flag gives 260 below.
       EXPECT_EQ(view.mainContentBox()->height(), 90);
       // Stacked from the top: the view sits at the box's top edge.
       EXPECT_EQ(small->y(), 0);
       view.displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({small}, kAssistantLayout_StackFromTop, true,
                                                                          true);
       // Called for its effect, with the value dropped: the resize above is animated, and the box
       // is measured only after it has settled.
       window.settledHeight();
       EXPECT_EQ(view.mainContentBox()->height(), 260);
       EXPECT_EQ(small->y(), 0);
       // Stacked from the bottom: a tall page gets its own height, at the box's bottom edge.
       QWidget* tall = ViewOfHeight(&view, 300);
       view.displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({tall, small}, 0, true, true);
       window.settledHeight();
       // 300 + 50 exceeds the minimum of 260, so the content decides the height. Without the top
       // flag the first view in the list lies at the bottom: the tall one starts at 0 and the
       // small one at 300, measured upwards from the box's lower edge.
       EXPECT_EQ(view.mainContentBox()->height(), 350);
       EXPECT_EQ(AssistantGeometry::frameOf(tall).y, 0);
       EXPECT_EQ(AssistantGeometry::frameOf(small).y, 300);
       EXPECT_TRUE(small->isVisible());
     }},
    {"AHeadlineAlready18PointsAboveTheBoxChangesNoWindow",
     [](ScriptedAssistantWindow& window) {
       AssistantNSViewController& view = *window.view;
       view.setAssistantTopTextRelayoutWindowContent("One line", false);
       // Height and box are recorded with one line showing, as the baseline for both the second
       // single line and the three-line text.
       const int height = window.settledHeight();
       const BottomLeftFrame box = AssistantGeometry::frameOf(view.mainContentBox());
       view.setAssistantTopTextRelayoutWindowContent("Another line", true);
       EXPECT_EQ(window.settledHeight(), height);
       // Three lines: the window grows above the box, which keeps its size and place.
       view.setAssistantTopTextRelayoutWindowContent("First\nSecond\nThird", false);
       const BottomLeftFrame grownBox = AssistantGeometry::frameOf(view.mainContentBox());
       const BottomLeftFrame text = AssistantGeometry::frameOf(view.topTextField());
       EXPECT_GT(window.settledHeight(), height);
       // Frames here count upwards from the bottom, so this is the text's lower edge minus the
       // box's upper edge: the space between them.
       EXPECT_EQ(text.y - grownBox.maxY(), kAssistantTopTextGap);
       EXPECT_EQ(grownBox.height, box.height);
       EXPECT_EQ(grownBox.y, box.y);
     }},
    {"CancelWhileThePreviousNetworkIsRejoinedKeepsTheWindowUntilTheJoinEnds",
     [](ScriptedAssistantWindow& window) {
       window.fronts->cancelRecommendationStatus = -6720;  // nothing runs any more
       ASSERT_EQ(window.machine().startAutoGuess(), 0);
       // The host is now on "Cafe", so cancelling has a previous network to go back to.
       window.network.association = ScriptedHostNetwork::Network("Cafe", "02:30:00:00:00:01");
       window.view->presentUIForRecommendationStatus();
       window.view->handleCancelButton();
       // Cancelling starts the join to "Home" but reports nothing yet. The disabled middle button
       // shows that the cancel cannot be pressed again while the join runs.
       EXPECT_EQ(window.network.calls.back(), "joinName:Home");
       EXPECT_TRUE(window.delegate.completions.empty());
       EXPECT_FALSE(window.view->middleNavButton()->isEnabled());
       window.machine().restoreNetworkDone(0);
       // The join ended with 0, yet the completion carries kMXPStatus_Cancelled: the user's cancel
       // is the result, not the outcome of the join. The exact comparison also rules out a second
       // completion.
       EXPECT_EQ(window.delegate.completions, std::vector<MXPStatus>{kMXPStatus_Cancelled});
     }},
    {"TheYesNoQuestionsSecondButtonSkipsAndItsFirstGoesBack",
     [](ScriptedAssistantWindow& window) {
       // It has to be owned by a shared_ptr, since the view reaches the controller through a weak
       // reference and would otherwise have no one to answer.
       auto controller = std::make_shared<RecordingCallbackController>();
       wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
       // The question is refused unless the message, cancel and OK keys are all present.
       params->set(kAssistantCallbackAskUserParamKey_MessageKey, wb::MakeString("kPPPoECredsFailed"));
       params->set(kAssistantCallbackAskUserParamKey_CancelKey, wb::MakeString("kBack"));
       params->set(kAssistantCallbackAskUserParamKey_OKKey, wb::MakeString("kNext"));
       // Both buttons are tried on the same window. The second round also proves that the first
       // one released the alert, because a question still open would return kMXPStatus_InUse
       // instead of 0.
       for (const auto& [button, answer] :
            {std::pair{kAlertSecondButtonReturn, kMXPStatus_NotHandled}, {kAlertFirstButtonReturn, kMXPStatus_PromptCancelled}}) {
         // Emptied each round so that index 0 is the alert just presented.
         window.sheets.presented.clear();
         ASSERT_EQ(window.view->callbackAskUserAQuestionParamDictForController(
                       kAssistantCallbackQuestion_PPPoECredentialsFailed, params.get(), controller.get()),
                   0);
         ASSERT_EQ(window.sheets.presented.size(), 1u);
         auto* alert = qobject_cast<WBAlert*>(window.sheets.presented[0].sheet);
         ASSERT_TRUE(alert);
         EXPECT_EQ(alert->buttons()[0]->text(), AssistantTestText("kBack"));
         EXPECT_EQ(alert->buttons()[1]->text(), AssistantTestText("kNext"));
         // Return codes count up from the first button, so the difference is the index in the
         // button list: 0 for the first button, 1 for the second.
         alert->buttons()[button - kAlertFirstButtonReturn]->click();
         ASSERT_FALSE(controller->questions.empty());
         EXPECT_EQ(controller->questions.back(), std::make_pair(int32_t(kAssistantCallbackQuestion_PPPoECredentialsFailed), answer));
       }
       // Two rounds, two answers: a click must not answer twice.
       EXPECT_EQ(controller->questions.size(), 2u);
     }},
    {"AStepOutsideThePageTableLeavesNoPageAndTheButtonsEnabled",
     [](ScriptedAssistantWindow& window) {
       AssistantNSViewController& view = *window.view;
       view.presentUIForStepByStepNextStepParamDict(2, nullptr);
       // Confirms that step 2 has a page, so the null page after step 17 shows that it was taken
       // away and not that it was never there.
       ASSERT_TRUE(view.currentStepPage());
       view.presentUIForStepByStepNextStepParamDict(17, nullptr);
       EXPECT_EQ(view.currentStepPage(), nullptr);
       EXPECT_TRUE(view.leftNavButton()->isEnabled());
       EXPECT_TRUE(view.middleNavButton()->isEnabled());
       EXPECT_TRUE(view.rightNavButton()->isEnabled());
     }},
};

class AssistantWindowEdgeCase : public ::testing::TestWithParam<EdgeCase> {};

// Each row gets a window of its own, so the buttons, sheets and machine state left by one case do
// not reach the next.
TEST_P(AssistantWindowEdgeCase, Holds) {
  ScriptedAssistantWindow window;
  GetParam().check(window);
}

// Names each test after its row, so a failure shows the rule that broke and not just an index.
INSTANTIATE_TEST_SUITE_P(Table, AssistantWindowEdgeCase, ::testing::ValuesIn(kEdgeCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
