// Pictures of the settings document for review: the window, each footer
// state, the missing-device view and the close alert.
#include "document/window/document_test_support.h"

#include <QTabWidget>

// Drives a document into each state that has its own look and saves a picture of it, with the main
// loop drained between a state change and its grab so that pending layout and repaints land first.
// Little is asserted, as the pictures are meant to be looked at.
TEST_F(DocumentTest, ScreenshotsOfTheWindowItsFooterStatesAndTheMissingDevice) {
  WBDocument* document = open(false);
  QWidget* window = document->window();
  window->resize(700, 600);
  window->show();
  DrainMainLoop();
  SaveScreenshot("document_window", window->grab().toImage());
  // The loop relies on the states being consecutive integers from Failed to Restoring; the number
  // ends up in the picture's name.
  for (int32_t state = kReadWriteState_Failed; state <= kReadWriteState_Restoring; ++state) {
    document->setReadWriteStateWithName(state, "Attic");
    DrainMainLoop();
    const QImage picture = window->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    SaveScreenshot(QString("document_footer_state_%1").arg(state), picture);
  }
  document->setReadWriteStateWithName(kReadWriteState_Idle, QString());
  document->settingsChanged(SettingsDictionary({{3, {{"syNm", wb::MakeString("Attic")}}}}).get(),
                            kMXPStatus_ControllerClosing);
  DrainMainLoop();
  SaveScreenshot("document_missing_device", window->grab().toImage());
}

TEST_F(DocumentTest, ScreenshotOfTheCloseAlert) {
  recordingPanes();
  WBDocument* document = open(false);
  document->setReadWriteStateWithName(kReadWriteState_Idle, QString());
  // The edit gives returnToTopo something unsaved to ask about.
  model("baseStationTab").setName("Loft");
  document->returnToTopo(true);
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  alerts[0]->adjustSize();
  SaveScreenshot("document_close_alert", alerts[0]->grab().toImage());
}
