/*
 * Drives the setup code window with real key presses, pastes and clicks, and checks the digit
 * filter, the focus moves, the OK rule and the closures. Most tests build a ShownWindow, which
 * shows the window and records what the closures receive. The last one calls the filter directly
 * and needs no window.
 */
#include "setup/assistant/setup_code_window_controller.h"

#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

QString Localized(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, "SetupRecommendations")->str());
}

struct ShownWindow {
  std::unique_ptr<SetupCodeWindowController> window = std::make_unique<SetupCodeWindowController>();
  std::optional<QString> entered;
  int cancels = 0;

  explicit ShownWindow(bool retry = false, bool withBlocks = true) {
    // Must come before showWindow, which picks the prompt on its first load.
    window->setIsRetry(retry);
    if (withBlocks) {
      // The closures hold this, so a ShownWindow has to stay where it was built and outlive its
      // window's last click.
      window->setOkBlock([this](const QString& code) { entered = code; });
      window->setCancelBlock([this] { ++cancels; });
    }
    window->showWindow();
    // Focus is only reported in an active window, so the hasFocus and focusWidget checks depend on
    // this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
  }
  void paste(QLineEdit* field, const QString& text) {
    // Goes through the application's clipboard and replaces what was there.
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keySequence(field, QKeySequence::Paste);
  }
};

// Pasting changes the text in one step: "ab1c2345" is filtered to "123", dropping both the letters
// and the digits past the third. The first group is then full, so the focus moves, but a total of
// 3 out of 8 keeps OK disabled.
TEST(SetupCodeWindow, PastedLettersAndDigitsKeepTheFirstThreeDigitsAndMoveOn) {
  ShownWindow shown;
  shown.paste(shown.window->segmentOneTextField(), QStringLiteral("ab1c2345"));
  EXPECT_EQ(shown.window->segmentOneTextField()->text(), QStringLiteral("123"));
  EXPECT_TRUE(shown.window->segmentTwoTextField()->hasFocus());
  EXPECT_FALSE(shown.window->OKButton()->isEnabled());
}

TEST(SetupCodeWindow, ThreeTwoAndThreeDigitsEnableOKWhichJoinsThemWithHyphens) {
  ShownWindow shown;
  EXPECT_FALSE(shown.window->OKButton()->isEnabled());
  // Typed from the first field on: the focus follows each full group.
  QTest::keyClicks(shown.window->segmentOneTextField(), QStringLiteral("123"));
  // Typed into whichever widget has the focus, so the digits land in the second field only if the
  // first one passed it on.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("45"));
  ASSERT_EQ(QApplication::focusWidget(), shown.window->segmentThreeTextField());
  // The x is removed as soon as it is typed, and setText leaves the cursor at the end, so the 8
  // follows the 7.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("67x8"));
  EXPECT_EQ(shown.window->segmentThreeTextField()->text(), QStringLiteral("678"));
  EXPECT_TRUE(shown.window->segmentThreeTextField()->hasFocus());  // the last group keeps it
  ASSERT_TRUE(shown.window->OKButton()->isEnabled());
  SaveScreenshot(QStringLiteral("setup_code_prompt"), shown.window->grab().toImage());
  QTest::mouseClick(shown.window->OKButton(), Qt::LeftButton);
  EXPECT_EQ(shown.entered, QStringLiteral("123-45-678"));
  EXPECT_EQ(shown.cancels, 0);
}

// Fills the groups out of order. The 9 is dropped, leaving 3 + 1 + 3 = 7 digits and OK disabled;
// the 5 typed into the second field makes 8.
TEST(SetupCodeWindow, TheThirdGroupKeepsThreeDigitsAndOKWaitsForTheSecond) {
  ShownWindow shown;
  shown.window->segmentOneTextField()->setText(QStringLiteral("123"));
  shown.window->segmentTwoTextField()->setText(QStringLiteral("4"));
  QTest::keyClicks(shown.window->segmentThreeTextField(), QStringLiteral("6789"));
  EXPECT_EQ(shown.window->segmentThreeTextField()->text(), QStringLiteral("678"));
  EXPECT_FALSE(shown.window->OKButton()->isEnabled());
  QTest::keyClicks(shown.window->segmentTwoTextField(), QStringLiteral("5"));
  EXPECT_TRUE(shown.window->OKButton()->isEnabled());
  shown.window->okButtonWasPressed();
  EXPECT_EQ(shown.entered, QStringLiteral("123-45-678"));
}

TEST(SetupCodeWindow, PromptsAndButtonsComeFromTheAssistantTable) {
  ShownWindow first;
  EXPECT_EQ(first.window->promptLabel()->text(), Localized("kAskUserForSetupCode"));
  EXPECT_EQ(first.window->OKButton()->text(), Localized("kOK"));
  EXPECT_EQ(first.window->cancelButton()->text(), Localized("kCancel"));
  ShownWindow retry(true);
  EXPECT_EQ(retry.window->promptLabel()->text(), Localized("kAskUserForSetupCodeRetry"));
  // Guards against both keys resolving to the same text, which the two checks against the table
  // would not notice.
  EXPECT_NE(retry.window->promptLabel()->text(), first.window->promptLabel()->text());
  SaveScreenshot(QStringLiteral("setup_code_retry_prompt"), retry.window->grab().toImage());
  QTest::mouseClick(retry.window->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(retry.cancels, 1);
  EXPECT_FALSE(retry.entered);
}

// A full code makes OK clickable, so the click does reach okButtonWasPressed and its test for an
// empty closure.
TEST(SetupCodeWindow, OKAndCancelWithoutClosuresDoNothing) {
  ShownWindow shown(false, false);
  shown.window->segmentOneTextField()->setText(QStringLiteral("123"));
  shown.window->segmentTwoTextField()->setText(QStringLiteral("45"));
  shown.window->segmentThreeTextField()->setText(QStringLiteral("678"));
  ASSERT_TRUE(shown.window->OKButton()->isEnabled());
  QTest::mouseClick(shown.window->OKButton(), Qt::LeftButton);
  QTest::mouseClick(shown.window->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(shown.window->isVisible());  // closing is the closures' business
}

TEST(SetupCodeWindow, OnlyASCIIDigitsAreKept) {
  struct {
    const char* text;
    int max;
    const char* kept;
  } cases[] = {
      {"12-3", 3, "123"}, {"", 3, ""}, {"abc", 2, ""}, {"98765", 2, "98"}, {"\u0661\u0662\u0663 4", 3, "4"},
  };
  // Covers a separator inside the digits, empty text, no digits at all, a cut from five digits to
  // two, and Arabic-Indic digits, of which none is kept while the ASCII 4 after them is.
  for (const auto& c : cases)
    EXPECT_EQ(SetupCodeWindowController::formatStringThatShouldHaveMaxLength(QString::fromUtf8(c.text), c.max),
              QString::fromUtf8(c.kept))
        << c.text;
}

}  // namespace
