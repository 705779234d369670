// The configure-other sheet, offscreen: when OK may be pressed, what the
// delegate gets, and that the sheet keeps itself alive while it is up.
#include "app/mainwindow/wb_configure_other_sheet_controller.h"

#include "app/uikit/uikit_test_support.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Keeps one entry per report in both lists, at the same index. An empty outer optional means that
// no dictionary came; an empty inner one means that its key was missing or held no string, which
// keeps a missing password apart from an empty one.
class RecordingDelegate final : public WBConfigureOtherSheetControllerDelegate {
 public:
  void configureOtherSheetEndedWithStatusResultDict(int32_t status, const wb::Dictionary* result) override {
    statuses.push_back(status);
    if (!result) {
      results.push_back(std::nullopt);
      return;
    }
    // Copies the texts out during the call, because the dictionary is held by the sheet's OK
    // handler and need not outlive it.
    auto text = [result](const char* key) {
      const wb::Value* value = result->get(key);
      return value && value->asString() ? std::optional<std::string>(value->asString()->str()) : std::nullopt;
    };
    results.push_back(std::make_pair(text(kConfigureOtherSheetKey_Address), text(kConfigureOtherSheetKey_Password)));
  }
  std::vector<int32_t> statuses;
  std::vector<std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>>> results;
};

// The sheets get plain pointers into this fixture and hold themselves until they end. A test
// therefore has to finish its sheet with OK or Cancel, or the controller would outlive the
// delegate it points to.
class ConfigureOtherSheet : public ::testing::Test {
 protected:
  std::shared_ptr<WBConfigureOtherSheetController> makeSheet() {
    auto sheet = WBConfigureOtherSheetController::configureOtherSheetController();
    sheet->setSheetWindow(&m_host);
    sheet->setDelegate(&m_delegate);
    return sheet;
  }
  RecordingSheetPresenter m_presenter;
  QWidget m_host;
  RecordingDelegate m_delegate;
};

TEST_F(ConfigureOtherSheet, OKIsEnabledExactlyWhileTheAddressIsNotEmpty) {
  // The fields exist as soon as the controller does.
  auto sheet = makeSheet();
  ASSERT_TRUE(sheet->address() && sheet->password() && sheet->okButton() && sheet->cancelButton());
  EXPECT_FALSE(sheet->okButton()->isEnabled());
  sheet->runSheet();
  ASSERT_EQ(m_presenter.presented.size(), 1u);
  EXPECT_EQ(m_presenter.presented[0].host, &m_host);
  EXPECT_EQ(m_presenter.presented[0].sheet, sheet->window());
  EXPECT_FALSE(sheet->okButton()->isEnabled()) << "right after the sheet opens with an empty field";
  // Typed as key events and not set as text, so the check covers what a user's first keystroke
  // does.
  QTest::keyClicks(sheet->address(), "1");
  EXPECT_TRUE(sheet->okButton()->isEnabled()) << "after the first typed character";
  QTest::keyClicks(sheet->address(), "0.0.0.9");
  // Selects the whole text and deletes it in one step, which takes the field from filled to empty.
  QTest::keyClick(sheet->address(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(sheet->address(), Qt::Key_Backspace);
  EXPECT_FALSE(sheet->okButton()->isEnabled()) << "emptied again";
  // Return in the empty field sends nothing.
  QTest::keyClick(sheet->address(), Qt::Key_Return);
  EXPECT_TRUE(m_delegate.statuses.empty());
  // Ends the sheet so that it drops its link to itself before the fixture goes.
  sheet->cancelPressed();
}

TEST_F(ConfigureOtherSheet, AnAddressPutInByTheCallerEnablesOKWithoutTyping) {
  auto sheet = makeSheet();
  // Filled in before the sheet runs, as a caller with a known address does. Setting the text in
  // code changes OK just as typing does.
  sheet->address()->setText("wavebox.local.example");
  sheet->password()->setFocus();
  sheet->runSheet();
  EXPECT_TRUE(sheet->okButton()->isEnabled());
  sheet->cancelPressed();
}

TEST_F(ConfigureOtherSheet, OKHandsOverTheFieldsAndAnEmptyPasswordStaysEmpty) {
  struct Case {
    const char* address;
    const char* password;
  };
  // The first case expects the password key to be present with an empty text, not left out.
  for (const Case& c : {Case{"10.0.0.9", ""}, Case{"base.example", "s3cret pass"}}) {
    SCOPED_TRACE(c.address);
    // Emptied in place, so the new sheet gets the same delegate address and the status list must
    // hold exactly one entry for this pass.
    m_delegate = RecordingDelegate();
    auto sheet = makeSheet();
    sheet->runSheet();
    QTest::keyClicks(sheet->address(), c.address);
    QTest::keyClicks(sheet->password(), c.password);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ASSERT_EQ(m_delegate.statuses, std::vector<int32_t>{kConfigureOtherSheetStatus_OK});
    ASSERT_TRUE(m_delegate.results[0].has_value());
    EXPECT_EQ(m_delegate.results[0]->first, std::optional<std::string>(c.address));
    EXPECT_EQ(m_delegate.results[0]->second, std::optional<std::string>(c.password));
    EXPECT_FALSE(sheet->isRunning());
    // The local pointer keeps the controller past OK, which makes the field still readable here.
    EXPECT_TRUE(sheet->password()->text().isEmpty()) << "the field forgets the password";
  }
}

TEST_F(ConfigureOtherSheet, CancelAndEscapeAnswerOneWithoutADictionary) {
  for (bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    m_delegate = RecordingDelegate();
    auto sheet = makeSheet();
    sheet->runSheet();
    QTest::keyClicks(sheet->address(), "10.0.0.9");
    QTest::keyClicks(sheet->password(), "typed");
    if (escape) {
      // The key goes from the field up to the dialog, whose reject() is turned into Cancel.
      QTest::keyClick(sheet->address(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    }
    ASSERT_EQ(m_delegate.statuses, std::vector<int32_t>{kConfigureOtherSheetStatus_Cancel});
    EXPECT_FALSE(m_delegate.results[0].has_value());
    EXPECT_TRUE(sheet->password()->text().isEmpty());
  }
}

TEST_F(ConfigureOtherSheet, TheSheetHoldsItselfUntilItEnds) {
  // The controller and its window are watched apart because they go at different times: the
  // controller within the click, the window at its deferred deletion.
  std::weak_ptr<WBConfigureOtherSheetController> watched;
  QPointer<QDialog> window;
  {
    auto sheet = makeSheet();
    watched = sheet;
    window = sheet->window();
    sheet->runSheet();
    QTest::keyClicks(sheet->address(), "10.0.0.9");
  }
  // The caller let go: the sheet is still up and answers.
  std::shared_ptr<WBConfigureOtherSheetController> sheet = watched.lock();
  ASSERT_TRUE(sheet);
  QPushButton* ok = sheet->okButton();
  // Locking was needed just to reach the button. With this link gone, the sheet's own link is the
  // last one when the click arrives.
  sheet.reset();
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_EQ(m_delegate.statuses, std::vector<int32_t>{kConfigureOtherSheetStatus_OK});
  EXPECT_TRUE(watched.expired()) << "OK dropped the last link";
  // No event loop runs in the test, so the posted deletion of the window is delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull()) << "its window goes after the click";
}

TEST_F(ConfigureOtherSheet, Screenshot) {
  auto sheet = makeSheet();
  // Both fields are filled, so the picture shows the sheet with OK enabled.
  sheet->address()->setText("192.168.1.20");
  sheet->password()->setText("secret");
  sheet->runSheet();
  SaveScreenshot("WBConfigureOtherSheet", sheet->window()->grab().toImage());
  sheet->cancelPressed();
}

}  // namespace
