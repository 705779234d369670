/*
 * Drives the password sheet on a host window, mostly with simulated clicks and keys, and checks
 * what its delegate is told, which remember choice results and what is left afterwards. The
 * recording delegate reads the password and context inside the callback, because the sheet forgets
 * both once it has ended; it can also own the sheet and destroy it right there. The remember tests
 * work through a stored preference that outlasts a single sheet, so they set it before each run
 * and unset it at the end. The last test searches captured log lines for the typed text.
 */
#include "document/sheets/wb_password_sheet_controller.h"

#include "app/uikit/uikit_test_support.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/preferences_boolean.h"
#include "host/prefs/preferences.h"
#include "host/syslog/system_log.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Records each end of the sheet and what the delegate could read then;
// drops the sheet from its callback when asked, as the document does.
class RecordingPasswordDelegate : public WBPasswordSheetControllerDelegate {
 public:
  void passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void* contextInfo) override {
    // Recorded before the reset below, which destroys `sheet`. In that case the sheet dies while
    // its own ending code is still running, so that code must not touch its members after this
    // callback.
    ends.push_back({returnCode, contextInfo, sheet->password(), sheet->sheetContext()});
    if (dropInCallback) owned.reset();
  }
  struct End {
    int code;
    void* context;
    QString password;
    void* contextDuringEnd;
  };
  std::vector<End> ends;
  bool dropInCallback = false;
  std::unique_ptr<WBPasswordSheetController> owned;
};

// Three states: true, false and, for nullopt, a null value that leaves the default unset. The
// temporary Boolean lives to the end of the statement, so its pointer is valid throughout the
// call.
void SetDontAddToKeychain(std::optional<bool> value) {
  wb::Preferences::Standard().setValue(kPasswordSheetDefault_DontAddToKeychain,
                                       value ? wb::Boolean::get(*value).get() : nullptr);
}

// OK and Return give 1, the user's ways of cancelling give 0, and a withdrawal by the program
// gives -6723, so a delegate can tell the last two apart.
TEST(PasswordSheet, EachEndingGivesItsCodeTheBeganContextAndForgetsThePassword) {
  struct {
    const char* what;
    std::function<void(WBPasswordSheetController&)> end;
    int code;
  } cases[] = {
      {"OK button", [](WBPasswordSheetController& s) { QTest::mouseClick(s.okButton(), Qt::LeftButton); }, 1},
      {"Return", [](WBPasswordSheetController& s) { QTest::keyClick(s.passwordField(), Qt::Key_Return); }, 1},
      {"Cancel button", [](WBPasswordSheetController& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }, 0},
      {"Escape", [](WBPasswordSheetController& s) { QTest::keyClick(s.passwordField(), Qt::Key_Escape); }, 0},
      {"close box", [](WBPasswordSheetController& s) { s.window()->close(); }, 0},
      {"withdrawn", [](WBPasswordSheetController& s) { s.forceCancelSheet(); }, -6723},
  };
  // Each of the six endings runs twice, once with the sheet kept and once with it destroyed inside
  // the callback.
  for (bool drop : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (drop ? ", dropped in the callback" : "");
      QWidget host;
      ASSERT_TRUE(ShowActive(&host));
      // Declared after the host, so the delegate and the sheet it owns are destroyed before the
      // window.
      RecordingPasswordDelegate delegate;
      delegate.dropInCallback = drop;
      delegate.owned = WBPasswordSheetController::wbPasswordSheetController();
      // In the runs that drop the sheet this pointer dangles once the sheet has ended, which is
      // why the checks that use it stand under !drop.
      WBPasswordSheetController* sheet = delegate.owned.get();
      // Only its address matters: it must come back unchanged as the context.
      int askingController = 0;
      sheet->setSheetDelegate(&delegate);
      sheet->setSheetContext(&askingController);
      sheet->setHostingWindow(&host);
      sheet->runSheet();
      ASSERT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), sheet->window()) << what;
      QTest::keyClicks(sheet->passwordField(), "s3cret pw");
      c.end(*sheet);
      ASSERT_EQ(delegate.ends.size(), 1u) << what;
      EXPECT_EQ(delegate.ends[0].code, c.code) << what;
      EXPECT_EQ(delegate.ends[0].context, &askingController) << what;
      // The password is still readable during the callback, the delegate's one chance to fetch it.
      EXPECT_EQ(delegate.ends[0].password, "s3cret pw") << what;
      EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), nullptr) << what;
      if (!drop) {
        EXPECT_EQ(sheet->sheetContext(), nullptr) << what;
        EXPECT_FALSE(sheet->hasSheetSelector()) << what;
        EXPECT_TRUE(sheet->password().isEmpty()) << what;
        // Clearing the text is not enough: with undo history left, the typed password could be
        // brought back into the field.
        EXPECT_FALSE(sheet->passwordField()->isUndoAvailable()) << what;
        EXPECT_FALSE(sheet->window()->isVisible()) << what;
        // Ended once: a late withdrawal reaches nobody.
        sheet->forceCancelSheet();
        EXPECT_EQ(delegate.ends.size(), 1u) << what;
      } else {
        EXPECT_EQ(delegate.owned, nullptr) << what;
      }
      // No event loop runs here, so objects waiting for deferred deletion are deleted by hand
      // before the next pass.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}

// For example, with the default unset the box starts ticked; one click unticks it and the choice
// after OK is not to remember. Hiding the box changes only what is seen: the choice still follows
// the default.
TEST(PasswordSheet, TheRememberCheckboxIsTheInverseOfTheDefaultAndTheDefaultDecides) {
  struct {
    const char* what;
    std::optional<bool> dontAddToKeychain;
    bool hidden;
    bool clickCheckbox;
    bool ticked;    // the checkbox as the sheet shows it
    bool remember;  // the caller's choice after OK
  } cases[] = {
      {"default not set", std::nullopt, false, false, true, true},
      {"default set", true, false, false, false, false},
      {"default false", false, false, false, true, true},
      {"user unticks", std::nullopt, false, true, false, false},
      {"user ticks", true, false, true, true, true},
      {"hidden, default set", true, true, false, false, false},
      {"hidden, default not set", std::nullopt, true, false, true, true},
  };
  for (const auto& c : cases) {
    SetDontAddToKeychain(c.dontAddToKeychain);
    QWidget host;
    ASSERT_TRUE(ShowActive(&host));
    RecordingPasswordDelegate delegate;
    auto sheet = WBPasswordSheetController::wbPasswordSheetController();
    sheet->setSheetDelegate(&delegate);
    sheet->setHostingWindow(&host);
    if (c.hidden) sheet->hideRememberPasswordInKeychainUI();
    sheet->runSheet();
    EXPECT_EQ(sheet->rememberInKeychain()->isVisible(), !c.hidden) << c.what;
    // Aimed near the box itself, 8 pixels in and half way down, because the middle of a checkbox
    // wider than its text can miss the clickable part.
    if (c.clickCheckbox) QTest::mouseClick(sheet->rememberInKeychain(), Qt::LeftButton, {}, QPoint(8, sheet->rememberInKeychain()->height() / 2));
    EXPECT_EQ(sheet->rememberInKeychain()->isChecked(), c.ticked) << c.what;
    sheet->ok();
    // Read without a sheet object, so the choice made by OK is kept outside the sheet.
    EXPECT_EQ(WBPasswordSheetController::rememberPasswordChoice(), c.remember) << c.what;
  }
  // Shown again on request; the sheet follows a default changed while it was away.
  auto sheet = WBPasswordSheetController::wbPasswordSheetController();
  sheet->hideRememberPasswordInKeychainUI();
  sheet->showRememberPasswordInKeychainUI();
  // Changed after the sheet was made but before it runs, so a value read only at construction
  // would fail the check below.
  SetDontAddToKeychain(true);
  QWidget host;
  sheet->setHostingWindow(&host);
  sheet->runSheet();
  EXPECT_TRUE(sheet->rememberInKeychain()->isVisible());
  EXPECT_FALSE(sheet->rememberInKeychain()->isChecked());
  // Unset again so that the preference does not carry over into later tests.
  SetDontAddToKeychain(std::nullopt);
}

TEST(PasswordSheet, AsksWithTheProgramsTextAndAnEndWithoutDelegateIsHarmless) {
  auto sheet = WBPasswordSheetController::wbPasswordSheetController();
  const QString asked = QString::fromStdString(LocString_FromTable("EnterPasswordForBaseStation", "WaveboxUtilityDeskel")->str());
  // Guards against a lookup that merely hands back the key, which would make the comparisons below
  // pass without a real text.
  EXPECT_NE(asked, "EnterPasswordForBaseStation");
  EXPECT_EQ(sheet->description(), asked);
  EXPECT_EQ(sheet->descriptionLabel()->text(), asked);
  EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
  // Ending a sheet never put up reaches nobody; one without a delegate is logged.
  sheet->ok();
  QWidget host;
  sheet->setHostingWindow(&host);
  sheet->runSheet();
  sheet->setPassword("typed");
  sheet->cancel();
  EXPECT_TRUE(sheet->password().isEmpty());
  EXPECT_FALSE(sheet->isRunning());
}

TEST(PasswordSheet, TheTypedPasswordNeverReachesTheLog) {
  SystemLogCapture log;
  // Turns on the sheet's most detailed logging, where a leak would be likeliest; the level is set
  // to notice after the loop.
  ASSERT_EQ(LogUtils_ApplyConfigString("password_sheet:level=all"), 0);
  QWidget host;
  ASSERT_TRUE(ShowActive(&host));
  // One pass for each ending code, as each takes its own path through the sheet.
  for (int code : {1, 0, -6723}) {
    RecordingPasswordDelegate delegate;
    auto sheet = WBPasswordSheetController::wbPasswordSheetController();
    sheet->setSheetDelegate(&delegate);
    sheet->setHostingWindow(&host);
    sheet->runSheet();
    QTest::keyClicks(sheet->passwordField(), "Hunter2-secret");
    if (code == 1) sheet->ok();
    if (code == 0) sheet->cancel();
    if (code == -6723) sheet->forceCancelSheet();
    ASSERT_EQ(delegate.ends.size(), 1u);
  }
  LogUtils_ApplyConfigString("password_sheet:level=notice");
  const std::vector<std::string> lines = log.texts();
  EXPECT_FALSE(lines.empty());  // the sheet's trace lines were captured
  // Looks for the first part only, so a password cut short after it is found too.
  for (const std::string& line : lines) EXPECT_EQ(line.find("Hunter2"), std::string::npos) << line;
}

}  // namespace
