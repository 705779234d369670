// Screenshots for review: each sheet of the document as it is put up, drawn
// offscreen into the build's screenshots folder. The test checks only that
// each drew its form.
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/sheets_test_support.h"
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"
#include "document/sheets/wb_password_sheet_controller.h"

#include "app/uikit/progress_sheet.h"
#include "app/uikit/uikit_test_support.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Draws the window with grab, which needs no real screen, and saves the image as "sheet-" plus
// `name`. The size checks catch a form that came up empty or collapsed: it must be wider than 100
// and higher than 50 pixels.
void Shoot(const QString& name, QWidget* window) {
  window->show();
  const QImage image = window->grab().toImage();
  EXPECT_GT(image.width(), 100) << name.toStdString();
  EXPECT_GT(image.height(), 50) << name.toStdString();
  SaveScreenshot("sheet-" + name, image);
}

TEST(SheetScreenshots, EverySheet) {
  RecordingSheetPresenter presenter;
  // Registers itself as the current document for as long as the test runs, so it must outlive the
  // sheets below.
  RecordingSheetDocument document;

  auto password = WBPasswordSheetController::wbPasswordSheetController();
  password->setHostingWindow(&document.window);
  password->runSheet();
  password->passwordField()->setText("typed");
  Shoot("WBPasswordSheetController", password->window());
  password->hideRememberPasswordInKeychainUI();
  Shoot("WBPasswordSheetController-noRemember", password->window());
  password->forceCancelSheet();

  auto* restart = new RestartBaseStationViewController(&document.window);
  Shoot("RestartBaseStationViewController", restart->window());
  restart->cancelSheet();
  // Made without a window, unlike the restart sheet above; meanwhile the registered document
  // answers the default window look-up with its own.
  auto* restore = new RestoreDefaultsSheetViewController();
  Shoot("RestoreDefaultsSheetViewController", restore->window());
  restore->cancelSheet();

  auto progress = WBGenericModalTaskSheetController::wbGenericModalTaskSheetController();
  progress->setHostingWindow(&document.window);
  progress->window()->setStatusText(SheetDocument_DeskelText("SoftwareUpdateUpdating"));
  // The bar is hidden until a caller shows it, so it is shown here to appear in the picture.
  progress->progress()->show();
  progress->window()->setFraction(0.4);
  progress->beginModalTaskSheet();
  Shoot("WBGenericModalTaskSheetController-progress", progress->window());
  // Taken on the same sheet, so the second picture shows the change from the progress phase.
  progress->deviceRestartingPhase();
  Shoot("WBGenericModalTaskSheetController-restarting", progress->window());
  progress->endModalTaskSheet();

  auto busy = WBGenericModalTaskSheetController::wbGenericModalTaskSheetController();
  busy->setHostingWindow(&document.window);
  busy->window()->setStatusText(SheetDocument_DeskelText("RestoreDefaultsStatus"));
  busy->beginModalTaskSheet();
  busy->startSpinner();
  Shoot("WBGenericModalTaskSheetController-restore", busy->window());
  busy->endModalTaskSheet();
  // The result is dropped on purpose: the call empties the recorder, which is static and would
  // otherwise carry commands over into the next test of the same process.
  TakeAppDelegateCommands();
  // No event loop runs here, so deferred deletions are carried out by hand while the document and
  // its window still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
