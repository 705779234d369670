/*
 * Drives the presenter with real widgets and mouse clicks, checking what is shown, what the
 * closures receive and in which order closing and answering happen.
 */
#include "setup/assistant/accessory_setup_presenter.h"

#include "app/uikit/uikit_test_support.h"
#include "setup/assistant/setup_code_window_controller.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(AccessorySetupPresenter, TheAlertIsASheetOnTheMainWindowAndAnswersTheButtonIndex) {
  // Has to exist before the alert is presented, so that it can record the sheet and its host.
  RecordingSheetPresenter sheets;
  QWidget mainWindow;
  mainWindow.resize(600, 400);
  mainWindow.show();
  AccessorySetupPresenter presenter(&mainWindow);
  std::optional<int> pressed;
  presenter.presentAlert("Add it?", "It may not work.", {"Add Anyway", "Cancel"}, [&](int button) { pressed = button; });
  ASSERT_EQ(sheets.presented.size(), 1u);
  EXPECT_EQ(sheets.presented[0].host, &mainWindow);
  auto* alert = qobject_cast<WBAlert*>(sheets.presented[0].sheet);
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->messageText(), QStringLiteral("Add it?"));
  ASSERT_EQ(alert->buttons().size(), 2u);
  QTest::mouseClick(alert->buttons()[1], Qt::LeftButton);
  // The second button must arrive as index 1, not as the sheet's raw return code.
  EXPECT_EQ(pressed, 1);
}

TEST(AccessorySetupPresenter, TheCodeWindowSitsOverTheMainWindowAndClosesBeforeItsClosures) {
  // Centred across, its bottom edge three quarters up from the main window's bottom.
  EXPECT_EQ(AccessorySetupPresenter::setupCodeWindowFrame(QRect(100, 50, 800, 600), QSize(380, 130)),
            QRect(310, 50 + 150 - 130, 380, 130));
  QWidget mainWindow;
  mainWindow.setGeometry(100, 300, 800, 600);
  mainWindow.show();
  AccessorySetupPresenter presenter(&mainWindow);
  std::optional<std::string> entered;
  bool closedFirst = false;
  presenter.presentSetupCodeWindow(true, [&](const std::string& code) {
    entered = code;
    // Deletion is deferred, so inside the closure the window may still exist; being hidden counts
    // as closed too.
    closedFirst = !presenter.setupCodeWindow() || !presenter.setupCodeWindow()->isVisible();
  }, [] {});
  QPointer<SetupCodeWindowController> window = presenter.setupCodeWindow();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry().center().x(), mainWindow.frameGeometry().center().x());
  // The three fields are joined with hyphens, giving "123-45-678".
  window->segmentOneTextField()->setText("123");
  window->segmentTwoTextField()->setText("45");
  window->segmentThreeTextField()->setText("678");
  QTest::mouseClick(window->OKButton(), Qt::LeftButton);
  EXPECT_EQ(entered, "123-45-678");
  EXPECT_TRUE(closedFirst);
  // No event loop runs in this test, so the pending deletion has to be delivered by hand before
  // the guarded pointer can become null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);  // released once closed
}

}  // namespace
