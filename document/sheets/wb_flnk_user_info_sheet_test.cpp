/*
 * Drives the user sheet as a person would, typing into its fields and clicking OK, against a fake
 * device and a scripted account service. The sign-in runs on its own thread and hands its result
 * to the main loop, so a test must spin that loop after the click before it looks at the outcome.
 * The cases follow an existing user, an added one and refused sign-ins, and a separate test steps
 * the spinner on a manual clock.
 */
#include "document/sheets/wb_flnk_user_info_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/wb_general_model.h"
#include "document/records/wb_flnk_user_info.h"
#include "document/sheets/sheets_test_support.h"
#include "document/sheets/white_spinner.h"
#include "host/accounts/online_accounts_fake.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "core/log/log.h"
#include "testing/document_setup/fake_device_handle.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the expected text from the same table the sheet uses, so the comparisons hold whatever the
// wording or language.
QString Settings(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, kStringTable_WaveboxSettings)->str());
}

wb::Ref<wb::Dictionary> User(const char* name, int status) {
  auto user = wb::Dictionary::create();
  user->set("vantoID", wb::MakeString(name));
  user->set("password", wb::MakeString("old-pw"));
  user->set("status", wb::MakeNumber(status));
  return user;
}

// The general model of a device with the online-account capability, one
// user in its list, and the scripted service.
struct UserSheetFixture {
  // The order matters: the device's values are set before loadData reads them, and users_ takes
  // the model's list after the load, when it holds the one user.
  UserSheetFixture() : fake(FakeSetupController::create()), service(std::make_shared<OnlineAccountsFake>()) {
    OnlineAccounts_Install(service);
    auto users = wb::Array::create();
    users->append(User("ann@example.com", 2));
    fake->setValueForCode('bsBT', users);
    fake->setValueForCode('syPW', wb::MakeString("pw"));
    model.setSetupController(fake);
    model.loadData();
    model.setDataLoaded(true);
    users_.setArrangedObjects(model.flnkUsers());
  }
  ~UserSheetFixture() {
    // Runs pending deleteLater calls now, while the model and the document that a sheet refers to
    // still exist; members are destroyed after this body.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OnlineAccounts_Install(nullptr);
  }
  // Opens the sheet at the index just past the end, which adds an entry: with one user the index
  // is 1, and the list holds two while the sheet is up.
  WBFLNKUserInfoViewController* addSheet() {
    auto* sheet = WBSheetViewController::begin<WBFLNKUserInfoViewController>(
        &model, QStringLiteral("flnkUsers"), int(model.users().size()), &document);
    sheet->setHostingWindow(&document.window);
    return sheet;
  }
  bool waitForSignIn(WBFLNKUserInfoViewController* sheet) {
    // A successful sign-in ends the sheet, which may delete it while the loop spins. A vanished
    // sheet therefore counts as finished, and the raw pointer is not touched again.
    QPointer<WBFLNKUserInfoViewController> watched(sheet);
    return SpinMainLoopPollingUntil([&] { return !watched || !watched->isSigningIn(); });
  }
  RecordingSheetPresenter presenter;
  RecordingSheetDocument document;
  std::shared_ptr<FakeSetupController> fake;
  std::shared_ptr<OnlineAccountsFake> service;
  // The feature listed here is the one the sheet looks for after a sign-in, so added users get
  // status 0 and not the newer-firmware status.
  FakeDeviceHandle device{fake, {'nMBR'}};
  WBGeneralModel model;
  WBArrayController users_;
};

TEST(FLNKUserSheet, AnExistingUserOpensWithAnEmptyPasswordAndStaysInvalidUntilOneIsTyped) {
  UserSheetFixture f;
  // Opening through the array controller selects the constructor for existing entries, which makes
  // the sheet clear the stored password.
  auto* sheet = WBSheetViewController::begin<WBFLNKUserInfoViewController>(
      &f.users_, &f.model, QStringLiteral("self"), 0, &f.document);
  ASSERT_NE(sheet->entry(), nullptr);
  EXPECT_NE(sheet->entry(), f.model.users()[0]);  // a copy
  EXPECT_EQ(sheet->vantoIDField()->text(), "ann@example.com");
  EXPECT_TRUE(sheet->passwordField()->text().isEmpty());
  // The name is filled in, so the empty password alone keeps the entry invalid.
  EXPECT_FALSE(sheet->valid());
  QTest::keyClicks(sheet->passwordField(), "new-pw");
  EXPECT_TRUE(sheet->valid());
  EXPECT_EQ(f.model.users()[0]->password(), "old-pw");  // the list's entry is untouched
  sheet->cancelSheet();
}

TEST(FLNKUserSheet, ANameWithoutADomainSignsInAndTheSheetEndsWithTheAccountsOwnName) {
  // Nothing of the sign-in reaches the log: not the password, not the token bag.
  SystemLogCapture log;
  const char* kTraced[] = {"flnk_sign_in", "flnk_user_sheet", "flnk_user_info", "model_data", "model_general",
                           "sheet_view_controller", "pane_binding", "record_list"};
  // At the default notice level the trace lines would be missing and a leaked secret could go
  // unnoticed, so these categories log everything during the test.
  for (const char* category : kTraced) LogUtils_ApplyConfigString((std::string(category) + ":level=all").c_str());
  UserSheetFixture f;
  f.service->addAccount("bob@nimbra.invalid", "bob-pw", "Robert@nimbra.invalid");
  WBFLNKUserInfoViewController* sheet = f.addSheet();
  QPointer<WBFLNKUserInfoViewController> watched(sheet);
  QTest::keyClicks(sheet->vantoIDField(), "bob");
  QTest::keyClicks(sheet->passwordField(), "bob-pw");
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  // Signing in: nothing can be edited or ended meanwhile.
  if (watched && watched->isSigningIn()) {
    // The result can reach the sheet only through the main loop, which has not been spun since the
    // click, so these states can be checked without a race.
    EXPECT_FALSE(sheet->vantoIDField()->isEnabled());
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_EQ(sheet->statusLabel()->text(), Settings("FLNKValidatingPassword"));
  }
  ASSERT_TRUE(f.waitForSignIn(sheet));
  ASSERT_EQ(f.model.users().size(), 2);
  // Index 1 is the added entry; the user loaded from the device stays at 0.
  WBFLNKUserInfo* added = f.model.users()[1];
  EXPECT_EQ(added->vantoID(), "Robert@nimbra.invalid");
  EXPECT_EQ(added->ncBagInfo().value("nimFLNKInfiniteToken").toString(), "token-Robert@nimbra.invalid");
  EXPECT_FALSE(added->ncBagInfo().contains("password"));
  EXPECT_EQ(added->status().toInt(), 0);
  EXPECT_TRUE(f.model.modelChanged());
  ASSERT_EQ(f.service->retrievals().size(), 1u);
  EXPECT_EQ(f.service->retrievals()[0].name, "bob@nimbra.invalid");
  // Levels belong to the process, not to the fixture, so they are put back for the tests that
  // follow.
  for (const char* category : kTraced) LogUtils_ApplyConfigString((std::string(category) + ":level=notice").c_str());
  // Without captured lines the loop below would pass while checking nothing.
  ASSERT_FALSE(log.texts().empty());
  for (const std::string& line : log.texts()) {
    // The fake's tokens start with "token-", so searching for the prefix finds any of them,
    // whichever account they belong to.
    EXPECT_EQ(line.find("bob-pw"), std::string::npos) << line;
    EXPECT_EQ(line.find("token-"), std::string::npos) << line;
    EXPECT_EQ(line.find("person-"), std::string::npos) << line;
  }
}

TEST(FLNKUserSheet, AFailedSignInKeepsTheSheetOpenWithItsMarks) {
  // Each row scripts one failure and names the text and marks it must lead to. The first two give
  // codes the sheet treats as a rejected name or password, so both fields are marked. An
  // unavailable service shows the alert alone. A missing account object fails in the sign-in's own
  // domain and shows just a text.
  const struct {
    const char* what;
    std::function<void(OnlineAccountsFake&)> script;
    const char* message;
    bool marksFields;
    bool alert;
  } cases[] = {
      {"wrong password", [](OnlineAccountsFake& s) { s.addAccount("eve@example.com", "other"); }, "nmPW", true, true},
      {"disabled account",
       [](OnlineAccountsFake& s) {
         s.addAccount("eve@example.com", "pw");
         s.failAccount("eve@example.com", kNMKError_AccountDisabled);
       },
       "nmPW", true, true},
      {"service unavailable",
       [](OnlineAccountsFake& s) {
         s.addAccount("eve@example.com", "pw");
         s.failAccount("eve@example.com", kNMKError_ServiceUnavailable);
       },
       "FLNKSignInFailedGoNimbraPrefs", false, true},
      {"no account object", [](OnlineAccountsFake& s) { s.refuseAccountObject("eve@example.com"); }, "FLNKSignInFailed",
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserSheetFixture f;
    c.script(*f.service);
    WBFLNKUserInfoViewController* sheet = f.addSheet();
    // isVisible() is true only when the ancestors are shown as well, so the sheet must really be
    // on screen for the checks of the marks below.
    ASSERT_TRUE(ShowActive(sheet->sheet()));
    QTest::keyClicks(sheet->vantoIDField(), "eve@example.com");
    QTest::keyClicks(sheet->passwordField(), "pw");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    // Here the wait ends because isSigningIn() turns false, since a failed sign-in leaves the
    // sheet open.
    ASSERT_TRUE(f.waitForSignIn(sheet));
    EXPECT_TRUE(sheet->isUp());
    EXPECT_TRUE(sheet->vantoIDField()->isEnabled());
    EXPECT_TRUE(sheet->okButton()->isEnabled());
    EXPECT_EQ(sheet->statusLabel()->text(), Settings(c.message));
    EXPECT_EQ(sheet->alertImage()->isVisible(), c.alert);
    EXPECT_EQ(sheet->vantoIDNotVerifiedImage()->isVisible(), c.marksFields);
    EXPECT_EQ(sheet->passwordNotVerifiedImage()->isVisible(), c.marksFields);
    if (c.marksFields) SaveScreenshot("sheet-WBFLNKUserInfoViewController-refused", sheet->sheet()->grab().toImage());
    // Editing a field hides the marks.
    QTest::keyClicks(sheet->passwordField(), "x");
    EXPECT_FALSE(sheet->vantoIDNotVerifiedImage()->isVisible());
    EXPECT_FALSE(sheet->alertImage()->isVisible());
    EXPECT_TRUE(sheet->statusLabel()->text().isEmpty());
    EXPECT_EQ(f.model.users().size(), 2);  // still the added entry, uncommitted
    sheet->cancelSheet();
    // Cancelling takes the uncommitted entry out again, from two users back to one.
    EXPECT_EQ(f.model.users().size(), 1);
  }
}

TEST(FLNKUserSheet, TheSpinnerStepsTwelveTimesASecondAlsoUnderASheet) {
  // Time moves only when the test advances this clock, so the step counts don't depend on the
  // speed of the machine.
  ManualClock clock;
  WhiteSpinner spinner;
  // Integer division gives 83,333,333 ns; twelve ticks make 999,999,996 ns, 4 ns short of a
  // second.
  const auto tick = std::chrono::nanoseconds(1'000'000'000 / 12);
  // Advances one tick, then spins the loop until the spinner has moved, before the next tick. The
  // step is read before the clock advances, so a quick timer can't be missed; a spinner that
  // stands still makes this return false after two seconds.
  auto advanceSteps = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      const int before = spinner.step();
      clock.advance(tick);
      if (!SpinMainLoopPollingUntil([&] { return spinner.step() > before; }, std::chrono::seconds(2))) return false;
    }
    return true;
  };
  spinner.startAnimation();
  EXPECT_TRUE(spinner.isSpinning());
  EXPECT_FALSE(spinner.isHidden());
  // Twelve steps in one second of the program's clock.
  ASSERT_TRUE(advanceSteps(12));
  EXPECT_EQ(spinner.step(), 12);

  // A modal loop (a sheet run modally, a mouse held down) still turns it.
  QEventLoop modal;
  bool turnedInModalLoop = false;
  // A zero timer fires once exec() is running, so the six steps happen inside the modal loop.
  // Quitting from the same callback lets exec() return even when a step failed.
  QTimer::singleShot(0, &modal, [&] {
    turnedInModalLoop = advanceSteps(6);
    modal.quit();
  });
  modal.exec();
  EXPECT_TRUE(turnedInModalLoop);
  // Twelve steps from before and six from the modal loop.
  EXPECT_EQ(spinner.step(), 18);
  spinner.stopAnimation();
  EXPECT_TRUE(spinner.isHidden());
  // A running spinner would take about twelve steps in this second; the count staying at 18 shows
  // that its timer stopped.
  clock.advance(std::chrono::seconds(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(spinner.step(), 18);

  // The radii scale with the size: 0.38 * 32 = 12.16 and 0.27 * 16 = 4.32.
  EXPECT_DOUBLE_EQ(WhiteSpinner::geometryForSize(32).outerRadius, 0.38 * 32);
  EXPECT_DOUBLE_EQ(WhiteSpinner::geometryForSize(16).innerRadius, 0.27 * 16);
  EXPECT_DOUBLE_EQ(WhiteSpinner::whiteLevelForSpoke(0), 1.0);
  EXPECT_DOUBLE_EQ(WhiteSpinner::whiteLevelForSpoke(11), 0.5);
}

}  // namespace
