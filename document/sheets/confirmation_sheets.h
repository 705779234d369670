#pragma once
// The sheets that ask before a device task interrupts the base station:
// restart (RestartBaseStationViewController), the same before an update is
// written (UpdateBaseStationViewController) and restore to factory settings
// (RestoreDefaultsSheetViewController). Each puts itself up when it is made,
// on the window it is given, else on the current document's window, else on
// the key window; it keeps itself alive until its sheet ends and then goes.
// OK (finishSheet) ends with 0, Cancel (cancelSheet), Escape and the close
// box with 1. Forms: resources/ui/RestartBaseStationViewController.ui and
// RestoreDefaultsSheetViewController.ui. Main thread only.
#include <QDialog>
#include <QObject>
#include <QPointer>

#include <memory>

inline constexpr int kConfirmationSheetReturn_OK = 0;
inline constexpr int kConfirmationSheetReturn_Cancel = 1;

// The user default the restart-style sheets' check box sets; callers skip
// those sheets while it is set.
inline constexpr char kConfirmationSheetDefault_DontPerformBaseRestartWarning[] = "dontPerformBaseRestartWarning";

// What the confirmation sheets share: the window around the form's view,
// where it goes and how it ends.
class ConfirmationSheetViewController : public QObject {
  Q_OBJECT
 public:
  void finishSheet();
  void cancelSheet();

  QWidget* hostingWindow() const { return m_hostingWindow; }
  QObject* contextInfo() const { return m_contextInfo; }
  // The sheet's window and the form's view in it; null once the sheet went.
  QDialog* window() const { return m_window; }
  QWidget* view() const { return m_view; }

 protected:
  explicit ConfirmationSheetViewController(QObject* contextInfo);
  ~ConfirmationSheetViewController() override;
  // Puts `view` (filled from its form, its icon label given the program's
  // icon) up as a sheet in a window `extraHeight` taller; `attachToWindow`
  // null: the default hosting window.
  void putSheetUp(QWidget* view, QWidget* attachToWindow, int extraHeight);
  // The end of the sheet, once its window is ordered out; the controller goes after it.
  virtual void sheetDidEnd(int returnCode) = 0;

 private:
  void endOfSheet(QWidget* sheet, int returnCode, void* contextInfo);

  QPointer<QDialog> m_window;
  QPointer<QWidget> m_view;
  QPointer<QWidget> m_hostingWindow;
  QPointer<QObject> m_contextInfo;
  bool m_up = false;
};

namespace Ui {
class RestartBaseStationViewController;
class RestoreDefaultsSheetViewController;
}  // namespace Ui

// On OK asks the application delegate to restart (restartBaseStationDoIt).
// The check box sets "dontPerformBaseRestartWarning".
class RestartBaseStationViewController : public ConfirmationSheetViewController {
  Q_OBJECT
 public:
  // `attachToWindow` null: the default hosting window. `contextInfo` (may be
  // null) is handed back with the end of the sheet; it is not owned, and
  // one gone before the end is null there.
  explicit RestartBaseStationViewController(QWidget* attachToWindow = nullptr, QObject* contextInfo = nullptr);

 protected:
  ~RestartBaseStationViewController() override;
  void sheetDidEnd(int returnCode) override;

 private:
  std::unique_ptr<Ui::RestartBaseStationViewController> m_ui;
};

// The same sheet before an update is written: on OK it tells the document
// (the context, a WBSheetDocument) to commit; Cancel leaves it edited.
class UpdateBaseStationViewController final : public RestartBaseStationViewController {
  Q_OBJECT
 public:
  // `document` must be a QObject that is also a WBSheetDocument.
  UpdateBaseStationViewController(QWidget* attachToWindow, QObject* document);

 protected:
  ~UpdateBaseStationViewController() override = default;
  void sheetDidEnd(int returnCode) override;
};

// On OK asks the application delegate to restore (restoreBaseStationToDefaultsDoIt);
// on any other end it enables the popover's Edit button again, which the
// caller disabled before it put the sheet up.
class RestoreDefaultsSheetViewController final : public ConfirmationSheetViewController {
  Q_OBJECT
 public:
  RestoreDefaultsSheetViewController();

 protected:
  ~RestoreDefaultsSheetViewController() override;
  void sheetDidEnd(int returnCode) override;

 private:
  std::unique_ptr<Ui::RestoreDefaultsSheetViewController> m_ui;
};
