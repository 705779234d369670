/*
 * Drives problem rows inside a popover built over a test station and checks what the pointer and a
 * press bring up. rows() gives the station its codes, builds and shows the popover and hands back
 * its row views. The tests then call the rows' pointer methods or click, and read the result from
 * the open menu, the last recorded placement and the recording host. Writing direction, time and
 * the paused node count are set by hand where a test depends on them.
 */
#include "app/mainwindow/wb_problem_table_cell_view.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_popup_menu.h"
#include "app/mainwindow/wb_rollover_bubble.h"
#include "app/mainwindow/wb_info_table_view.h"
#include "app/mainwindow/wb_small_summary_test_support.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "device/mxp/mxp_types.h"
#include "device/properties/property_queries.h"
#include "host/runtime/clock.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace summary_popover_test;

namespace {

// summary exists only after rows() has run, and TearDown() uses it, so each test must call rows().
// It is made from the station and the host, and is released before them and before the delegate is
// taken away.
class ProblemRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UILayout_SetPreferredLanguages(QStringList{QStringLiteral("en")});
    WaveboxUtilityDeskelAppDelegate_Install(&appDelegate);
    // The count is read through the fixture at each query, so a test can change pausedNodes after
    // the rows are made.
    appDelegate.setPausedNodeCount([this] { return pausedNodes; });
  }
  void TearDown() override {
    for (QMenu* menu : {summary->noInternetMenu(), summary->noWANLinkMenu(), summary->menuWithDescriptiveText()}) {
      menu->hide();
    }
    summary.reset();
    WaveboxUtilityDeskelAppDelegate_Install(nullptr);
    UILayout_SetPreferredLanguages(std::nullopt);
  }
  // The popover over a station with `codes`, shown; its problem rows.
  std::vector<WBProblemTableCellView*> rows(std::initializer_list<const char*> codes) {
    station.setProblems(codes);
    summary = station.makeController(&host);
    summary->view()->show();
    WBInfoTableView* table = summary->ui()->problemsTableView;
    std::vector<WBProblemTableCellView*> made;
    for (int row = 0; row < table->rowCount(); ++row) {
      made.push_back(qobject_cast<WBProblemTableCellView*>(table->rowView(row)));
    }
    return made;
  }
  // Returns the first visible one, so a menu must be hidden before the next opens, or the wrong
  // one may be found.
  QMenu* openMenu() {
    for (QMenu* menu : {summary->noInternetMenu(), summary->noWANLinkMenu(), summary->menuWithDescriptiveText()}) {
      if (menu->isVisible()) return menu;
    }
    return nullptr;
  }

  RecordingUIHost desktop;
  WaveboxUtilityDeskelAppDelegate appDelegate;
  int pausedNodes = 0;
  SummaryStation station;
  RecordingHost host;
  std::unique_ptr<WBSmallSummaryViewController> summary;
};

TEST_F(ProblemRowTest, AClickDuringATaskOrWhileWritingIsNotAllowedDoesNothingAndHidesTheArrow) {
  WBProblemTableCellView* row = rows({"opNW"}).at(0);
  struct Case {
    const char* name;
    uint32_t taskState;
    int pausedNodes;
    bool opens;
  };
  // Both ways to be blocked run before the idle case on the same row, so that case also shows that
  // the row recovers. Any non-zero task state would do in place of 6.
  for (const Case& c : {Case{"a task runs", 6, 0, false}, Case{"a node is paused", 0, 1, false},
                        Case{"idle", 0, 0, true}}) {
    SCOPED_TRACE(c.name);
    station.controller->state = c.taskState;
    pausedNodes = c.pausedNodes;
    row->mouseEntered();
    EXPECT_EQ(row->popdownImage()->isVisible(), c.opens);
    // The highlight follows the pointer alone, even when editing is not allowed.
    EXPECT_TRUE(WBRolloverBubble_IsTextHighlighted(row->textField()));
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->bubbleRect().center());
    EXPECT_EQ(openMenu() != nullptr, c.opens);
    EXPECT_EQ(row->isPressed(), c.opens);
    if (QMenu* menu = openMenu()) menu->hide();
    EXPECT_FALSE(row->isPressed()) << "the menu's close ends the press";
    row->mouseExited();
    EXPECT_FALSE(row->popdownImage()->isVisible());
    EXPECT_FALSE(WBRolloverBubble_IsTextHighlighted(row->textField()));
  }
}

TEST_F(ProblemRowTest, EachCodeOpensItsOwnMenuWithTheProblemsStates) {
  std::vector<WBProblemTableCellView*> made = rows({"waNI", "waNL", "ppBP", "fsck"});
  ASSERT_EQ(made.size(), 4u);
  // Index 2 is ppBP, the single case that expects a checked Ignore.
  summary->dataModel()->arrangedProblems()[2]->setIgnored(true);
  struct Case {
    const char* code;
    QMenu* menu;
    bool checked;
    bool fixable;
  };
  // fixable is compared for the descriptive menu alone; the two Internet menus are checked to have
  // no Fix item at all.
  const Case cases[] = {{"waNI", summary->noInternetMenu(), false, false},
                        {"waNL", summary->noWANLinkMenu(), false, false},
                        {"ppBP", summary->menuWithDescriptiveText(), true, true},
                        {"fsck", summary->menuWithDescriptiveText(), false, false}};
  for (size_t i = 0; i < made.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.code);
    made[i]->mouseDown();
    ASSERT_EQ(openMenu(), c.menu) << "only the code's own menu opens";
    QAction* ignore = WBSmallSummaryViewController::menuItemWithTag(c.menu, kWBProblemMenuItemIgnore);
    EXPECT_EQ(WBPopUpMenu_LastPlacement().item, ignore);
    EXPECT_EQ(WBPopUpMenu_LastPlacement().location, QPoint(3, -5));
    EXPECT_EQ(ignore->isChecked(), c.checked);
    EXPECT_EQ(ignore->data().value<QObject*>(), summary->dataModel()->arrangedProblems()[int(i)]);
    if (c.menu == summary->menuWithDescriptiveText()) {
      // The expectation asks the same level function as the row, so it holds whatever level each
      // code has.
      EXPECT_EQ(ignore->isEnabled(), BSProblemCodeGetLevel(summary->dataModel()->arrangedProblems()[int(i)]->problemCode()) != 0);
      QAction* fix = WBSmallSummaryViewController::menuItemWithTag(c.menu, kWBProblemMenuItemFix);
      EXPECT_EQ(fix->isEnabled(), c.fixable);
      EXPECT_EQ(c.menu->actions().at(4)->property("tag").toInt(), 0);
      EXPECT_EQ(summary->title1()->text(), summary->dataModel()->arrangedProblems()[int(i)]->localizedProblemCode());
    } else {
      EXPECT_EQ(WBSmallSummaryViewController::menuItemWithTag(c.menu, kWBProblemMenuItemFix), nullptr);
    }
    c.menu->hide();
  }
  // Choosing More Information from the no-Internet menu asks the topology, and opens no second menu.
  made[0]->mouseDown();
  // trigger() runs the action but leaves the popup open, so the menu is hidden by hand before
  // openMenu() is asked.
  WBSmallSummaryViewController::menuItemWithTag(summary->noInternetMenu(), kWBProblemMenuItemMoreInfo)->trigger();
  summary->noInternetMenu()->hide();
  EXPECT_EQ(host.moreInfo, std::vector<uint32_t>{MXPCode("waNI")});
  EXPECT_EQ(openMenu(), nullptr);
}

// Opens the descriptive menu for a long title, then for a short one, and compares the view's width
// with the form's.
TEST_F(ProblemRowTest, ALongTitleWidensTheDescriptiveViewAndAShortOneKeepsThatWidth) {
  std::vector<WBProblemTableCellView*> made = rows({"ppBP", "fsck"});
  QWidget* descriptive = summary->descriptiveTextWithTitleView();
  const int formWidth = descriptive->width();
  summary->dataModel()->arrangedProblems()[0]->setLocalizedProblemCode(
      QStringLiteral("The base station's PPPoE password is missing, so it cannot connect"));
  made[0]->mouseDown();
  const int widened = descriptive->width();
  EXPECT_GT(widened, formWidth);
  // 216 is the title's width in the form, so formWidth - 216 is the fixed margin: a view 40 wider
  // must have a title of 256.
  EXPECT_EQ(summary->title1()->width(), widened - (formWidth - 216)) << "the title follows the view";
  summary->menuWithDescriptiveText()->hide();
  made[1]->mouseDown();
  EXPECT_EQ(descriptive->width(), widened);
}

TEST_F(ProblemRowTest, RightToLeftMirrorsTheBubbleTheArrowAndTheMenuLocation) {
  // Set before rows(), because a row picks its text alignment when it is made. bubbleRect() reads
  // the direction at each call, which is why the switch back below needs no new row.
  UILayout_SetPreferredLanguages(QStringList{QStringLiteral("he")});
  WBProblemTableCellView* row = rows({"opNW"}).at(0);
  const QRect bubble = row->bubbleRect();
  EXPECT_EQ(bubble.right(), row->width() - 1);
  row->mouseEntered();
  EXPECT_EQ(row->popdownImage()->x(), 10);
  row->mouseDown();
  EXPECT_EQ(WBPopUpMenu_LastPlacement().location, QPoint(row->width() - 3, -5));
  UILayout_SetPreferredLanguages(QStringList{QStringLiteral("en")});
  EXPECT_EQ(row->bubbleRect().left(), 0);
}

TEST_F(ProblemRowTest, TheFirstHoverOfAVisitWaitsASecondAndTheNextRowsOpenAtOnce) {
  ManualClock clock;
  std::vector<WBProblemTableCellView*> made = rows({"ppBP", "fsck"});
  WBInfoTableView* table = summary->ui()->problemsTableView;
  // A stay of 0.9 seconds ends before the 1.0 second wait. The extra second after the exit proves
  // that the timer was dropped and not merely late.
  made[0]->mouseEntered();
  clock.advance(std::chrono::milliseconds(900));
  QCoreApplication::processEvents();
  made[0]->mouseExited();
  clock.advance(std::chrono::seconds(1));
  QCoreApplication::processEvents();
  EXPECT_FALSE(made[0]->hoverShowing());

  made[0]->mouseEntered();
  clock.advance(std::chrono::seconds(1));
  // The clock is moved by hand; the real wait of up to 2 seconds only lets the event loop deliver
  // the hover.
  ASSERT_TRUE(QTest::qWaitFor([&] { return made[0]->hoverShowing(); }, 2000));
  made[0]->mouseExited();
  EXPECT_FALSE(made[0]->hoverShowing());
  // No time passes here: the hover of the first row makes the second open inside mouseEntered().
  made[1]->mouseEntered();
  EXPECT_TRUE(made[1]->hoverShowing()) << "at once within the visit";
  made[1]->mouseExited();

  // A change of the list closes the hovers; a closing popover opens nothing.
  made[1]->mouseEntered();
  wb::NotificationCenter::Default().post(kWBProblemViewWillBeUpdatedNotification, summary.get(), nullptr);
  EXPECT_FALSE(made[1]->hoverShowing());
  EXPECT_FALSE(made[1]->mouseInView());
  wb::NotificationCenter::Default().post(kWBPopoverWillCloseNotification, &host.shownPopover, nullptr);
  ASSERT_TRUE(table->popoverClosing());
  // The entry is refused: no inside state, no hover and no timer for a later one.
  made[0]->mouseEntered();
  EXPECT_FALSE(made[0]->mouseInView());
  EXPECT_FALSE(made[0]->hoverShowing());
  EXPECT_FALSE(table->hasInfoViewTimer());
}

TEST_F(ProblemRowTest, TheProblemMenuWithItsDescriptiveView) {
  std::vector<WBProblemTableCellView*> made = rows({"ppBP", "waNI"});
  made[0]->mouseEntered();
  SaveScreenshot(QStringLiteral("summary-problem-row-bubble"), summary->view()->grab().toImage());
  // Opens the hover without its wait; the press below closes it again before the menu opens.
  made[0]->showInfoView();
  ASSERT_NE(made[0]->hoverWindow(), nullptr);
  SaveScreenshot(QStringLiteral("summary-hover-problem"), made[0]->hoverWindow()->grab().toImage());
  made[0]->mouseDown();
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  SaveScreenshot(QStringLiteral("summary-problem-menu"), menu->grab().toImage());
}

}  // namespace
