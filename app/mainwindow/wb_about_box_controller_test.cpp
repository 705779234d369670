// The about box: its texts from the string table, one form for every
// opening, and the About command that keeps one box for the program.
#include "app/mainwindow/wb_about_box_controller.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Points the string lookups at the resources folder of the source tree before a test runs. The
// expected name and the start of the notice are written out as literals below, so a changed table
// entry shows up as a failure here.
class AboutBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { LocString_SetResourceFolder(WB_SOURCE_DIR "/resources"); }
};

TEST_F(AboutBoxTest, OpeningTwiceLoadsTheFormOnceAndRefreshesItsTexts) {
  WBAboutBoxController controller;
  EXPECT_EQ(controller.window(), nullptr) << "the form loads on the first display";
  controller.displayAboutBox();
  QDialog* window = controller.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(controller.nameString()->text(), QStringLiteral("Wavebox Utility"));
  EXPECT_EQ(controller.versionString()->text(), QStringLiteral("Version %1 (%2)")
                                                    .arg(WBAboutBox_ShortVersionString(), WBAboutBox_BuildVersionString()));
  EXPECT_FALSE(WBAboutBox_ShortVersionString().isEmpty());
  EXPECT_TRUE(controller.copyRightString()->text().startsWith(QStringLiteral("Copyright")));
  EXPECT_FALSE(controller.iconImage()->pixmap().isNull());
  SaveScreenshot(QStringLiteral("about-box"), window->grab().toImage());

  // Overwrites what the first display wrote. Without this, labels left untouched by the second
  // display would still hold the right texts and the checks below would prove nothing.
  for (QLabel* label : {controller.nameString(), controller.versionString(), controller.copyRightString()}) {
    label->setText(QStringLiteral("stale"));
  }
  // Hidden first, so that the visibility check after the second display shows that displaying
  // brings a closed box back.
  window->hide();
  controller.displayAboutBox();
  EXPECT_EQ(controller.window(), window) << "no second form";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(controller.nameString()->text(), QStringLiteral("Wavebox Utility"));
  EXPECT_NE(controller.versionString()->text(), QStringLiteral("stale"));
  EXPECT_NE(controller.copyRightString()->text(), QStringLiteral("stale"));
}

TEST_F(AboutBoxTest, TheAboutCommandShowsOneBoxForTheProgram) {
  WaveboxUtilityDeskelAppDelegate appDelegate;
  WBAboutBoxController_InstallCommand(appDelegate);
  // Counts the visible top-level windows that contain the name label, looked up by its object
  // name. Hidden windows and windows without that label do not count, so a second box opened by a
  // repeated command would give 2.
  auto aboutWindows = [] {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->findChild<QLabel*>(QStringLiteral("_WBAboutBoxWBNameString")) != nullptr) ++count;
    }
    return count;
  };
  appDelegate.showAboutBox();
  EXPECT_EQ(aboutWindows(), 1);
  // The command must also register as the user having interacted with the application.
  EXPECT_TRUE(appDelegate.userInteractedWithApp());
  appDelegate.showAboutBox();
  EXPECT_EQ(aboutWindows(), 1);
}

}  // namespace
