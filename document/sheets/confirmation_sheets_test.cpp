/*
 * Drives the real sheets with mouse clicks, key presses and window destruction, then compares the
 * commands that reached the application delegate and the calls that reached a recording document.
 * The command record is shared between tests, so it is emptied with TakeAppDelegateCommands where
 * leftovers could spoil a comparison. Controllers free themselves through deleteLater, so the
 * tests run DeleteLaterNow and, where they check the release, watch it through a QPointer.
 */
#include "document/sheets/confirmation_sheets.h"

#include "app/uikit/uikit_test_support.h"
#include "core/values/preferences_boolean.h"
#include "document/sheets/sheets_test_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Commands = std::vector<std::string>;

// The ASSERT leaves this helper and not the calling test, which goes on after a missing button
// with the failure recorded. The sheet's view must still exist.
void Click(ConfirmationSheetViewController* sheet, const char* button) {
  auto* found = sheet->view()->findChild<QPushButton*>(button);
  ASSERT_NE(found, nullptr) << button;
  QTest::mouseClick(found, Qt::LeftButton);
}

// Carries out the pending deleteLater calls of all objects at once, without running an event loop.
void DeleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs each sheet through its possible answers. Just one row, the confirmed update, reaches the
// document: it expects one dismissal with true and the document no longer edited.
TEST(ConfirmationSheets, EachSheetDoesWhatItsAnswerAsksAndThenGoes) {
  enum Kind { kRestart, kUpdate, kRestore };
  struct {
    const char* what;
    Kind kind;
    std::function<void(ConfirmationSheetViewController*)> answer;
    Commands commands;
    std::vector<bool> dismissals;
    bool stillEdited;
  } cases[] = {
      {"restart OK", kRestart, [](auto* s) { Click(s, "_ok"); }, {"restartBaseStationDoIt"}, {}, true},
      {"restart Cancel", kRestart, [](auto* s) { Click(s, "_cancel"); }, {}, {}, true},
      // A plain dialog's Escape would end with 0, the confirming code.
      {"restart Escape", kRestart, [](auto* s) { QTest::keyClick(s->window(), Qt::Key_Escape); }, {}, {}, true},
      {"restart close box", kRestart, [](auto* s) { s->window()->close(); }, {}, {}, true},
      {"update OK", kUpdate, [](auto* s) { Click(s, "_ok"); }, {}, {true}, false},
      {"update Cancel", kUpdate, [](auto* s) { Click(s, "_cancel"); }, {}, {}, true},
      {"restore OK", kRestore, [](auto* s) { Click(s, "_ok"); }, {"restoreBaseStationToDefaultsDoIt"}, {}, true},
      {"restore Cancel", kRestore, [](auto* s) { Click(s, "_cancel"); }, {"enablePopoverEditButton:1"}, {}, true},
      {"restore Escape", kRestore, [](auto* s) { QTest::keyClick(s->window(), Qt::Key_Escape); },
       {"enablePopoverEditButton:1"}, {}, true},
  };
  for (const auto& c : cases) {
    // Throws away what earlier cases or tests recorded.
    TakeAppDelegateCommands();
    RecordingSheetDocument document;
    ASSERT_TRUE(ShowActive(&document.window));
    ConfirmationSheetViewController* made = nullptr;
    switch (c.kind) {
      case kRestart: made = new RestartBaseStationViewController(&document.window); break;
      case kUpdate: made = new UpdateBaseStationViewController(&document.window, &document); break;
      // Takes no window, so the check for a sheet attached to document.window also shows that the
      // current document's window was chosen by default.
      case kRestore: made = new RestoreDefaultsSheetViewController(); break;
    }
    // QPointers, because answering leads to the deletion of both objects and raw pointers could
    // not be compared with null afterwards.
    QPointer<ConfirmationSheetViewController> sheet(made);
    QPointer<QDialog> window(sheet->window());
    EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&document.window), window.data()) << c.what;
    EXPECT_TRUE(window->isVisible()) << c.what;
    c.answer(sheet);
    // Compared before the deferred deletion runs: the action belongs to the end of the sheet and
    // not to the controller's destructor.
    EXPECT_EQ(TakeAppDelegateCommands(), c.commands) << c.what;
    EXPECT_EQ(document.dismissals, c.dismissals) << c.what;
    EXPECT_EQ(document.edited, c.stillEdited) << c.what;
    EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&document.window), nullptr) << c.what;
    DeleteLaterNow();
    EXPECT_EQ(sheet, nullptr) << c.what;
    EXPECT_EQ(window, nullptr) << c.what;
  }
}

// Checks the choice of hosting window in its order of preference, then the sizes of the two kinds
// of sheet.
TEST(ConfirmationSheets, ASheetWithoutWindowGoesOnTheCurrentDocumentElseTheKeyWindow) {
  QWidget keyWindow;
  ASSERT_TRUE(ShowActive(&keyWindow));
  QWidget given;
  struct {
    const char* what;
    bool withDocument;
    QWidget* attachTo;
    bool expectDocumentWindow;
    // Used when expectDocumentWindow is false. The document is made anew for each case, so its
    // window cannot be named in this table.
    QWidget* expected;
  } cases[] = {
      {"given window", true, &given, false, &given},
      {"current document", true, nullptr, true, nullptr},
      {"no document: key window", false, nullptr, false, &keyWindow},
  };
  for (const auto& c : cases) {
    // Held by pointer so that the last case can run with no document at all, which leaves the key
    // window as the choice.
    std::unique_ptr<RecordingSheetDocument> document;
    if (c.withDocument) document = std::make_unique<RecordingSheetDocument>();
    QWidget* expected = c.expectDocumentWindow ? &document->window : c.expected;
    RecordingSheetPresenter presenter;
    auto* restart = new RestartBaseStationViewController(c.attachTo);
    auto* restore = new RestoreDefaultsSheetViewController();
    EXPECT_EQ(restart->hostingWindow(), expected) << c.what;
    // Exactly two sheets, in the order they were made: index 0 is the restart sheet.
    ASSERT_EQ(presenter.presented.size(), 2u) << c.what;
    EXPECT_EQ(presenter.presented[0].host, expected) << c.what;
    // The restore sheet never takes a given window: its caller gives none.
    EXPECT_EQ(restore->hostingWindow(), c.withDocument ? &document->window : &keyWindow) << c.what;
    // Both forms are drawn at one size; the restart-style window is 44 points taller.
    EXPECT_EQ(restart->window()->height(), restore->window()->height() + 44) << c.what;
    EXPECT_EQ(restart->window()->width(), restore->window()->width()) << c.what;
    // Ending both sheets is what frees their controllers. The cancelled restore sheet also leaves
    // an enablePopoverEditButton command, which is dropped before the next case.
    restart->cancelSheet();
    restore->cancelSheet();
    TakeAppDelegateCommands();
    DeleteLaterNow();
  }
}

TEST(ConfirmationSheets, AnUpdateConfirmedAfterItsDocumentWentWritesNothing) {
  TakeAppDelegateCommands();
  QWidget window;
  auto document = std::make_unique<RecordingSheetDocument>();
  // The sheet hangs on a plain window and has the document merely as its context, so the document
  // can be destroyed while the sheet stays up.
  QPointer<UpdateBaseStationViewController> sheet(new UpdateBaseStationViewController(&window, document.get()));
  document.reset();
  Click(sheet, "_ok");
  EXPECT_TRUE(TakeAppDelegateCommands().empty());
  DeleteLaterNow();
  EXPECT_EQ(sheet, nullptr);
}

// Tries two ways to lose the window: the hosting window is destroyed with the sheet on it, and
// then a sheet's own window is deleted directly.
TEST(ConfirmationSheets, ASheetWhoseWindowGoesEndsAsCancelled) {
  TakeAppDelegateCommands();
  auto window = std::make_unique<QWidget>();
  // Gives the restore sheet below a current document to hang on, since it is not handed a window.
  RecordingSheetDocument document;
  QPointer<ConfirmationSheetViewController> sheet(new RestartBaseStationViewController(window.get()));
  window.reset();  // takes the restart sheet's window with it: a Cancel
  DeleteLaterNow();
  EXPECT_EQ(sheet, nullptr);
  QPointer<ConfirmationSheetViewController> restore(new RestoreDefaultsSheetViewController());
  delete restore->window();
  // The cancelled restart sheet leaves no command, so the restore sheet's is alone here. It is
  // there before DeleteLaterNow because the answer is given while the window is being destroyed.
  EXPECT_EQ(TakeAppDelegateCommands(), Commands{"enablePopoverEditButton:1"});
  DeleteLaterNow();
  EXPECT_EQ(restore, nullptr);
}

TEST(ConfirmationSheets, TheRestartWarningCheckboxSetsTheDefaultCallersRead) {
  QWidget window;
  ASSERT_TRUE(ShowActive(&window));
  auto* sheet = new RestartBaseStationViewController(&window);
  auto* checkbox = sheet->view()->findChild<QCheckBox*>("_dontWarnCheckbox");
  ASSERT_NE(checkbox, nullptr);
  EXPECT_FALSE(Preferences_GetBoolean(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr, nullptr));
  QTest::mouseClick(checkbox, Qt::LeftButton, {}, QPoint(8, checkbox->height() / 2));  // on its box
  // Read while the sheet is still up, which shows that the click itself stores the value.
  EXPECT_TRUE(Preferences_GetBoolean(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr, nullptr));
  sheet->cancelSheet();
  // The preferences outlive this test, so the value is set back to null for whatever reads it
  // next.
  wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr);
  DeleteLaterNow();
}

}  // namespace
