#pragma once
// The progress sheet shown while a long device task runs (restore to
// defaults, a firmware update, a configure session's task): a window on the
// toolkit's progress sheet with a status text (`description`), a
// determinate bar (`progress`, hidden until a caller shows it) and a spinner
// the caller starts. It ends when its creator ends it (endModalTaskSheet) or
// when "com.vanto.wavebox.modal.sheet.done" is posted (a restore-to-defaults
// task ended and its base station left the topology): every such sheet that
// is up ends then. The end selector gets (the sheet's window, the code, the
// context). Calling order: wbGenericModalTaskSheetController,
// setHostingWindow, setSheetSelector, set the description text,
// beginModalTaskSheet, startSpinner; later deviceRestartingPhase and
// endModalTaskSheet. Main thread only.
#include "app/uikit/custom_controls.h"
#include "app/uikit/progress_sheet.h"
#include "app/uikit/target_action.h"
#include "host/notify/notification_center.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;

class WBGenericModalTaskSheetController : public QObject {
  Q_OBJECT
 public:
  // A new progress sheet; the caller keeps it while it is wanted.
  static std::unique_ptr<WBGenericModalTaskSheetController> wbGenericModalTaskSheetController();
  // Builds and centres the window and starts listening for the sheet-done notification.
  WBGenericModalTaskSheetController();
  // A sheet still up goes with its controller, without its end selector.
  ~WBGenericModalTaskSheetController() override;

  // Not owned: the window the sheet goes on.
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  QWidget* hostingWindow() const { return m_hostingWindow; }
  // Sent when the sheet has ended, with (the sheet's window, the code, the
  // context); its target is the sheet delegate (not owned).
  void setSheetSelector(SheetDidEnd selector) { m_sheetSelector = std::move(selector); }
  bool hasSheetSelector() const { return m_sheetSelector.isSet(); }
  // Not owned; passed back unchanged.
  void setSheetContext(void* context) { m_sheetContext = context; }
  void* sheetContext() const { return m_sheetContext; }

  // The sheet's window (null once its hosting window took it away) and its
  // outlets: the status text, the bar and the spinner.
  WBProgressSheet* window() const { return m_window; }
  QLabel* description() const;
  QProgressBar* progress() const;
  WBProgressIndicator* spinner() const { return m_spinner; }
  void startSpinner();
  void stopSpinner();
  bool isSpinnerRunning() const;

  void beginModalTaskSheet();
  // Ends the sheet (kModalResponseStop) and stops listening for the notification.
  void endModalTaskSheet();
  bool isUp() const { return m_up; }
  // With a hosting window: hides the bar, shows "SoftwareUpdateRestarting"
  // and starts the spinner. Without one it changes nothing.
  void deviceRestartingPhase();

 private:
  void endModalTaskNotification();
  void sheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  void stopObserving();

  QPointer<WBProgressSheet> m_window;
  QPointer<WBProgressIndicator> m_spinner;  // a child of the window
  QPointer<QWidget> m_hostingWindow;
  SheetDidEnd m_sheetSelector;
  void* m_sheetContext = nullptr;
  wb::NotificationObserverToken m_sheetDoneObserver = 0;
  bool m_up = false;
};
