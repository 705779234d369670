/*
 * Drives the assistant's name and password pages the way a user would, with key presses and clicks
 * on shown widgets, and reads the outcome back through the pages' accessors and signals. The
 * fixture registers the field formatters before a test builds its page, so length limits and beeps
 * are live while the test types. Expectations build on one another within a test: text typed early
 * is still in the field when a later choice changes its limit. The last test needs no page and
 * checks the bottom-left frame arithmetic that the guest page test measures with.
 */
#include "setup/assistant/network_and_device_name_view_controller.h"
#include "setup/assistant/password_input_view_controller.h"

#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/uikit_test_support.h"
#include "document/formatters/formatter_validator.h"
#include "setup/assistant/assistant_pages_test_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Pair = PasswordInputModel::Pair;

// The formatter hook is set through free functions and outlives a fixture object, so TearDown has
// to clear it or later tests in the same process would still run with it. GoogleTest builds a new
// fixture for each test, so m_host is a new object each time.
class AssistantPages : public ::testing::Test {
 protected:
  void SetUp() override { WVFormatter_RegisterAssistantFormatters(); }
  void TearDown() override { AssistantFieldFormatters_SetAttacher(nullptr); }
  RecordingUIHost m_host;  // counts the formatters' beeps
};

// One QChar but two UTF-8 bytes, so a limit counted in bytes and one counted in characters give
// different results for it.
const QString kTwoByte = QString::fromUtf8("\xC3\xA9");

// Table-driven: a row pairs an initializer with the view it must show and the accessor of the name
// field in that view. The accessor is a member pointer because the views have different name
// fields.
TEST_F(AssistantPages, EachNameInitializerShowsItsViewAndItsFieldsStopAtTheirDevicesLimits) {
  const struct {
    const char* what;
    std::unique_ptr<NetworkAndDeviceNameNSViewController> page;
    const char* view;
    int networkLimit;  // 0: no network name
    QLineEdit* (NetworkAndDeviceNameNSViewController::*nameField)() const;
    int nameLimit;
  } rows[] = {
      {"network and device", NetworkAndDeviceNameNSViewController::initWithNetworkAndDeviceName(),
       "networkAndDeviceNameView", 32, &NetworkAndDeviceNameNSViewController::baseStationNameField, 63},
      {"device only", NetworkAndDeviceNameNSViewController::initWithDeviceNameOnly(), "deviceNameView", 0,
       &NetworkAndDeviceNameNSViewController::onlyBaseStationNameField, 63},
      {"network and speaker", NetworkAndDeviceNameNSViewController::initWithNetworkAndSpeakerName(),
       "networkAndSpeakerNameView", 32, &NetworkAndDeviceNameNSViewController::sonacastSpeakerNameField, 50},
      {"network and accessory", NetworkAndDeviceNameNSViewController::initWithNetworkAndAccessoryName(),
       "networkAndAccessoryNameView", 32, &NetworkAndDeviceNameNSViewController::accessoryNameField, 63},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    NetworkAndDeviceNameNSViewController& page = *row.page;
    page.show();
    EXPECT_EQ(page.currentView()->objectName(), QString::fromLatin1(row.view));
    for (QWidget* view : {page.networkAndDeviceNameView(), page.networkAndSpeakerNameView(),
                          page.networkAndAccessoryNameView(), page.deviceNameView()}) {
      // isVisible() is true just when the widget and its ancestors are shown, which is why the
      // page is shown before this loop. Exactly the current view may pass.
      EXPECT_EQ(view->isVisible(), view == page.currentView());
    }
    QLineEdit* name = (page.*row.nameField)();
    ASSERT_TRUE(name->isVisible());
    // Types one character more than the limit, 64 for a limit of 63 or 51 for 50. The last one
    // must be refused and the text before it kept.
    TypeText(name, QString(row.nameLimit + 1, u'd'));
    EXPECT_EQ(name->text().size(), row.nameLimit);
    if (row.networkLimit) {
      ASSERT_TRUE(page.networkNameField()->isVisible());
      // Counted in UTF-8 bytes: 16 two-byte characters fill a 32-byte name.
      TypeText(page.networkNameField(), kTwoByte.repeated(17));
      // Seventeen characters would need 34 bytes, so the last is refused whole instead of being
      // cut in the middle.
      EXPECT_EQ(page.networkNameField()->text(), kTwoByte.repeated(row.networkLimit / 2));
      // Typed text must also reach the page's own property, not just the widget.
      EXPECT_EQ(page.networkNamePlaceholder(), page.networkNameField()->text());
    }
    SaveScreenshot(QStringLiteral("name-page-%1").arg(QString::fromLatin1(row.view)), page.grab().toImage());
  }
  // The refusals above have to be audible. The count runs over all rows, so one beep is enough
  // here.
  EXPECT_GT(m_host.beeps, 0);
}

// Follows one name in both directions: set on the page it must appear in the bound fields without
// a signal, and typed into a field it must come back to the page and signal validity.
TEST_F(AssistantPages, NameEditsTellObserversWhetherTheNameIsEmptyAndSeededNamesShowInEveryBoundField) {
  auto page = NetworkAndDeviceNameNSViewController::initWithNetworkAndDeviceName();
  EXPECT_TRUE(page->deviceNameIsValid() && page->networkNameIsValid());
  QSignalSpy device(page.get(), &NetworkAndDeviceNameNSViewController::deviceNameIsValidChanged);
  QSignalSpy network(page.get(), &NetworkAndDeviceNameNSViewController::networkNameIsValidChanged);
  page->setBaseStationNamePlaceholder(QStringLiteral("Hall Hub"));
  page->setNetworkNamePlaceholder(QStringLiteral("Home"));
  EXPECT_EQ(page->baseStationNameField()->text(), QStringLiteral("Hall Hub"));
  EXPECT_EQ(page->onlyBaseStationNameField()->text(), QStringLiteral("Hall Hub"));
  // Counts can't be negative, so a sum of 0 proves that neither signal was sent.
  EXPECT_EQ(device.count() + network.count(), 0) << "seeding is no edit";

  page->show();
  // Selecting everything first makes the Backspace a single edit from "Hall Hub" to empty, which
  // is why exactly one signal is expected below.
  page->baseStationNameField()->selectAll();
  QTest::keyClick(page->baseStationNameField(), Qt::Key_Backspace);
  EXPECT_FALSE(page->deviceNameIsValid());
  // ASSERT rather than EXPECT, because the next line reads the first entry.
  ASSERT_EQ(device.count(), 1);
  EXPECT_FALSE(device.at(0).at(0).toBool());
  EXPECT_TRUE(page->networkNameIsValid());
  QTest::keyClicks(page->baseStationNameField(), QStringLiteral("Den"));
  EXPECT_TRUE(page->deviceNameIsValid());
  EXPECT_EQ(page->baseStationNamePlaceholder(), QStringLiteral("Den"));
  // This field belongs to the device-only view, which is not on screen. It must follow the edit
  // all the same.
  EXPECT_EQ(page->onlyBaseStationNameField()->text(), QStringLiteral("Den"));

  page->networkNameField()->selectAll();
  QTest::keyClick(page->networkNameField(), Qt::Key_Delete);
  EXPECT_FALSE(page->networkNameIsValid());
  EXPECT_TRUE(page->deviceNameIsValid());
  // Repeated signals are accepted for the network name; the last one must say invalid.
  ASSERT_GE(network.count(), 1);
  EXPECT_FALSE(network.last().at(0).toBool());
}

// Types a mismatch on purpose, repairs it, and then checks that the password can't be read back
// from the widgets' visible or accessible text.
TEST_F(AssistantPages, TypedPasswordsRunTheRulesShowTheArrowsAndStayMasked) {
  auto page = PasswordInputNSViewController::initWithMultiplePasswordsEnabledShowDiskPasswords(true, true);
  page->show();
  QSignalSpy valid(page.get(), &PasswordInputNSViewController::passwordsValidChanged);
  EXPECT_FALSE(page->confirmationField(Pair::Device)->isVisible()) << "one password serves both at first";
  EXPECT_FALSE(page->separateDiskPasswordCheck()->isVisible());

  QTest::keyClicks(page->passwordField(Pair::Wifi), QStringLiteral("lantern9"));
  QTest::keyClicks(page->confirmationField(Pair::Wifi), QStringLiteral("lantern8"));
  EXPECT_TRUE(page->arrow(PasswordInputModel::kArrowWifiConfirmation)->isVisible());
  EXPECT_FALSE(page->passwordsValid());
  // "lantern8" and "lantern9" differ in the last character alone, so one Backspace and a "9" make
  // the pair match.
  QTest::keyClick(page->confirmationField(Pair::Wifi), Qt::Key_Backspace);
  QTest::keyClicks(page->confirmationField(Pair::Wifi), QStringLiteral("9"));
  EXPECT_FALSE(page->arrow(PasswordInputModel::kArrowWifiConfirmation)->isVisible());
  EXPECT_TRUE(page->passwordsValid());
  ASSERT_FALSE(valid.isEmpty());
  // Validity may change several times while typing, so just the last signal is compared.
  EXPECT_TRUE(valid.last().at(0).toBool());
  // With a single password, the device and disk answers are the Wi-Fi password.
  EXPECT_EQ(page->devicePassword(), QStringLiteral("lantern9"));
  EXPECT_EQ(page->diskPassword(), QStringLiteral("lantern9"));
  // The alternative pair shows the same password.
  EXPECT_EQ(page->wifiPasswordFieldAlt()->text(), QStringLiteral("lantern9"));

  // findChildren searches recursively, so the password fields of views that are not shown are
  // checked too.
  for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
    if (field->objectName().contains(QLatin1String("Password"))) {
      EXPECT_EQ(field->echoMode(), QLineEdit::Password) << field->objectName().toStdString();
      EXPECT_FALSE(field->accessibleName().contains(QLatin1String("lantern"))) << field->objectName().toStdString();
    }
  }
  // displayText() is what the field paints; -1 means the typed word does not occur in it.
  EXPECT_EQ(page->passwordField(Pair::Wifi)->displayText().indexOf(QLatin1String("lantern")), -1);
  SaveScreenshot(QStringLiteral("password-page-one-password"), page->grab().toImage());

  // The pages with one pair: the device password alone, and the streaming receiver's.
  for (auto& [name, other] : {std::pair{"password-page-device-only", PasswordInputNSViewController::initWithDevicePasswordOnly()},
                              std::pair{"password-page-streaming", PasswordInputNSViewController::initSonacastPasswordView()}}) {
    // The pairs in the list are const, but a const unique_ptr still gives access to a page that
    // can be changed, so show() works.
    other->show();
    EXPECT_TRUE(other->currentView()->isVisible());
    SaveScreenshot(QString::fromLatin1(name), other->grab().toImage());
  }
}

// The Wi-Fi field changes its limit with the choice, 32 characters for one password and 63 for
// separate ones. The test carries the same text through both switches.
TEST_F(AssistantPages, TheSeparateChoiceSwapsTheWifiFormatterSectionsAndLabel) {
  auto page = PasswordInputNSViewController::initWithMultiplePasswordsEnabledShowDiskPasswords(true, true);
  page->show();
  QLineEdit* wifi = page->passwordField(Pair::Wifi);
  TypeText(wifi, QString(40, u'w'));
  EXPECT_EQ(wifi->text().size(), 32) << "one password: the base station's 32-character limit";

  page->separatePasswordsCheck()->click();
  EXPECT_FALSE(page->useSinglePassword());
  EXPECT_TRUE(page->confirmationField(Pair::Device)->isVisible());
  EXPECT_TRUE(page->separateDiskPasswordCheck()->isVisible());
  EXPECT_EQ(page->wifiPasswordLabelField()->text(), page->model().wifiPasswordLabel());
  // The 32 characters already there are kept. Typing 40 more would make 72, so 31 are taken and
  // the rest refused.
  TypeText(wifi, QString(40, u'w'));
  EXPECT_EQ(wifi->text().size(), 63) << "separate: the longest passphrase";
  TypeText(wifi, kTwoByte);
  EXPECT_EQ(wifi->text().size(), 63);

  page->separateDiskPasswordCheck()->click();
  EXPECT_TRUE(page->passwordField(Pair::Disk)->isVisible());
  SaveScreenshot(QStringLiteral("password-page-separate"), page->grab().toImage());

  // Back to one password: 63 characters are too many for the base station.
  page->separatePasswordsCheck()->click();
  // The long text is cleared instead of being cut to 32, as a shortened password would not be the
  // one the user typed. The confirmation goes with it.
  EXPECT_TRUE(wifi->text().isEmpty());
  EXPECT_TRUE(page->confirmationField(Pair::Wifi)->text().isEmpty());
  // Leaving the separate mode hides the disk pair as well, although its own check box was not
  // clicked again.
  EXPECT_FALSE(page->passwordField(Pair::Disk)->isVisible());
}

TEST_F(AssistantPages, TheGuestPageFitsItsHeightToItsLowestSubviewAndItsWindowByTheSameAmount) {
  // Declared before the page, so the page is destroyed first and removes itself from its Qt
  // parent. The other way round, the window would delete a child that the unique_ptr still owns.
  QWidget window;
  window.resize(600, 500);
  auto page = PasswordInputNSViewController::initGuestPasswordView(&window);
  page->move(0, 40);
  window.show();
  page->resizeToMinimumDisplaySize(false);
  const QSize minimum = page->viewMinimumSize();
  EXPECT_EQ(page->height(), minimum.height());
  // Must hold a value before the next line dereferences it.
  ASSERT_TRUE(page->resizableHeightOffset());
  const int offset = *page->resizableHeightOffset();
  EXPECT_EQ(window.height(), minimum.height() + offset);
  // The lowest subview, counted from the bottom, sits on the view's bottom edge.
  QWidget* view = page->currentView();
  // Starts at the view's full height and takes the smallest y, so a view without visible children
  // would give its height and fail the check below.
  int lowest = view->height();
  for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // isVisibleTo(view) skips subviews that are hidden themselves, whether or not the window is on
    // screen.
    if (child->isVisibleTo(view)) lowest = std::min(lowest, BottomLeftGeometry_Frame(child).y());
  }
  EXPECT_EQ(lowest, 0);

  // The required input grows with the choices: none while the guest network is off, a name once it
  // is on, and a matching password pair once it is secure.
  EXPECT_TRUE(page->passwordsValid()) << "guest network off";
  page->guestNetworkCheck()->click();
  EXPECT_FALSE(page->passwordsValid());
  TypeText(page->guestNetworkNameField(), QStringLiteral("Visitors"));
  EXPECT_TRUE(page->passwordsValid());
  page->guestNetworkSecureCheck()->click();
  EXPECT_FALSE(page->passwordsValid());
  QTest::keyClicks(page->guestPasswordField(), QStringLiteral("welcome1"));
  QTest::keyClicks(page->guestPasswordConfirmationField(), QStringLiteral("welcome1"));
  EXPECT_TRUE(page->passwordsValid());
  EXPECT_EQ(*page->resizableHeightOffset(), offset) << "fixed by the first resize";
  // The sections may have changed the minimum height, yet the window must still exceed it by the
  // same offset.
  EXPECT_EQ(window.height(), page->viewMinimumSize().height() + offset);
  SaveScreenshot(QStringLiteral("password-page-guest"), window.grab().toImage());
}

// The flipped y is the superview's height minus y minus the frame's height: 100 - 20 - 40 = 40
// when reading, and 100 - 0 - 10 = 90 when writing. Flipping twice gives the start again: 9 - 2 -
// 4 = 3, then 9 - 3 - 4 = 2.
TEST(BottomLeftGeometry, FramesFlipAgainstTheSuperviewHeight) {
  QWidget parent;
  parent.resize(200, 100);
  QWidget child(&parent);
  child.setGeometry(10, 20, 30, 40);  // Qt: top 20, bottom edge at 60
  EXPECT_EQ(BottomLeftGeometry_Frame(&child), QRect(10, 40, 30, 40));
  BottomLeftGeometry_SetFrame(&child, QRect(0, 0, 50, 10));  // on the bottom edge
  EXPECT_EQ(child.geometry(), QRect(0, 90, 50, 10));
  EXPECT_EQ(BottomLeftGeometry_Flip(BottomLeftGeometry_Flip(QRect(1, 2, 3, 4), 9), 9), QRect(1, 2, 3, 4));
}

}  // namespace
