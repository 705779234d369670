/*
 * Drives the Sonacast pane through real widgets over a fake setup controller, checking which
 * controls lock, that typed text reaches the model and when the passwords count as valid. Each
 * fixture loads its values before its window is shown.
 */
#include "document/panes/wb_sonacast_view_controller.h"

#include "app/uikit/uikit_test_support.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Members are destroyed in reverse order: the window goes first and takes the view, its child,
// with it, so the pane's destructor finds its pointer null and doesn't delete the view twice.
struct SonacastPane {
  explicit SonacastPane(bool sc20, bool inUse, bool enabled) : fake(FakeSetupController::create()) {
    fake->setFeature('SC20', sc20);
    fake->setValueForCode('auHE', wb::MakeBoolean(inUse));
    fake->setValueForCode('auRR', wb::MakeBoolean(enabled));
    fake->setValueForCode('auNN', wb::MakeString("Living Room"));
    fake->setValueForCode('auNP', wb::MakeString("speaker-pw"));
    // The model reads through the controller, so it must be set before loadData.
    pane.sonacastModel()->setSetupController(fake);
    pane.sonacastModel()->loadData();
    pane.sonacastModel()->setDataLoaded(true);
    window.resize(560, 280);
    pane.view()->setParent(&window);
    pane.view()->resize(window.size());
  }
  std::shared_ptr<FakeSetupController> fake;
  WBSonacastViewController pane;
  QWidget window;
};

TEST(SonacastPane, ControlsFollowTheFeatureAndTheHomeAutomationLock) {
  SonacastPane locked(true, true, true);
  ASSERT_TRUE(ShowActive(&locked.window));
  EXPECT_FALSE(locked.pane.enableSonacast()->isEnabled());
  EXPECT_FALSE(locked.pane.sonacastSpeakerName()->isEnabled());
  EXPECT_FALSE(locked.pane.enableSonacastOverWAN()->isEnabled());
  EXPECT_TRUE(locked.pane.domokitInUseText()->isVisible());
  EXPECT_FALSE(locked.pane.sonacastSpeakerPasswordRememberInKeychain()->isVisible());
  SaveScreenshot("pane-Sonacast-locked", locked.window.grab().toImage());

  // Only 'SC20' differs from the locked case; with it off, the same 'auHE' value no longer locks
  // the controls.
  SonacastPane open(false, true, true);
  ASSERT_TRUE(ShowActive(&open.window));
  EXPECT_FALSE(open.pane.domokitInUseText()->isVisible());
  EXPECT_TRUE(open.pane.sonacastSpeakerPassword()->isEnabled());
  EXPECT_EQ(open.pane.sonacastSpeakerName()->text(), "Living Room");
  SaveScreenshot("pane-Sonacast", open.window.grab().toImage());

  // An edit reaches the model and marks it; switching the feature off locks the fields.
  open.pane.sonacastSpeakerName()->selectAll();
  QTest::keyClicks(open.pane.sonacastSpeakerName(), "Kitchen");
  QTest::keyClick(open.pane.sonacastSpeakerName(), Qt::Key_Return);
  EXPECT_EQ(open.pane.sonacastModel()->sonacastSpeakerName(), "Kitchen");
  EXPECT_TRUE(open.pane.sonacastModel()->modelChanged());
  // Clicks 8 pixels in, on the box itself, since the widget's centre may lie past its label.
  QTest::mouseClick(open.pane.enableSonacast(), Qt::LeftButton, {}, QPoint(8, open.pane.enableSonacast()->height() / 2));
  EXPECT_FALSE(open.pane.sonacastModel()->enableSonacast());
  EXPECT_FALSE(open.pane.sonacastSpeakerName()->isEnabled());
  EXPECT_TRUE(open.pane.enableSonacast()->isEnabled());

  // Mismatching passwords are fine while the feature is off.
  open.pane.sonacastModel()->setSonacastSpeakerPasswordVerify("other");
  EXPECT_TRUE(open.pane.settingsValid());
  // The same mismatch, "speaker-pw" against "other", counts once the feature is on.
  open.pane.sonacastModel()->setEnableSonacast(true);
  EXPECT_FALSE(open.pane.settingsValid());
  open.pane.focusOnControlForSetting("syNm");
  EXPECT_FALSE(open.pane.sonacastSpeakerPassword()->hasFocus());
  open.pane.focusOnControlForSetting("auNP");
  EXPECT_TRUE(open.pane.sonacastSpeakerPassword()->hasFocus());
}

}  // namespace
