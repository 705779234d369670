#pragma once
// The sheet that asks for a base station's password (the settings document,
// the topology view and remote sessions use it). It only collects the
// password and tells how it closed: 1 OK, 0 Cancel, -6723 withdrawn by the
// program (forceCancelSheet). The caller reads `password` in the delegate's
// callback; the sheet forgets the typed password as soon as that callback
// returns. The remember checkbox is the user default "dontAddToKeychain"
// inverted (ticked while it is not set); callers decide from that default,
// which rememberPasswordChoice reads, also while the checkbox is hidden.
// Form: resources/ui/WBPasswordSheetController.ui. Main thread only.
#include "app/uikit/target_action.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class WBPasswordSheetController;

namespace Ui {
class WBPasswordSheetController;
}

inline constexpr int kPasswordSheetReturn_OK = 1;
inline constexpr int kPasswordSheetReturn_Cancel = 0;
inline constexpr int kPasswordSheetReturn_Withdrawn = -6723;

// The user default the remember checkbox stands for.
inline constexpr char kPasswordSheetDefault_DontAddToKeychain[] = "dontAddToKeychain";

class WBPasswordSheetControllerDelegate {
 public:
  virtual ~WBPasswordSheetControllerDelegate() = default;
  // The sheet ended with `returnCode`; `contextInfo` is the context current
  // when the sheet began. The delegate may destroy the sheet controller here.
  virtual void passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void* contextInfo) = 0;
};

class WBPasswordSheetController : public QObject {
  Q_OBJECT
 public:
  // A new sheet controller for the caller to keep until its delegate has run.
  static std::unique_ptr<WBPasswordSheetController> wbPasswordSheetController();
  // Builds the window from its form, centres it and sets the description.
  WBPasswordSheetController();
  ~WBPasswordSheetController() override;

  // Not owned; the end of the sheet goes to it.
  void setSheetDelegate(WBPasswordSheetControllerDelegate* delegate) { m_sheetDelegate = delegate; }
  WBPasswordSheetControllerDelegate* sheetDelegate() const { return m_sheetDelegate; }
  // Kept for callers and cleared when the sheet closes; the end always goes
  // to the delegate.
  void setSheetSelector(SheetDidEnd selector) { m_sheetSelector = std::move(selector); }
  bool hasSheetSelector() const { return m_sheetSelector.isSet(); }
  // Not owned; handed back unchanged with the end of the sheet.
  void setSheetContext(void* context) { m_sheetContext = context; }
  void* sheetContext() const { return m_sheetContext; }
  // Not owned: the window the sheet goes on.
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  QWidget* hostingWindow() const { return m_hostingWindow; }

  void setDescription(const QString& description);
  QString description() const;
  // The typed password; empty once the sheet ended and its delegate returned.
  QString password() const;
  void setPassword(const QString& password);

  void hideRememberPasswordInKeychainUI();
  void showRememberPasswordInKeychainUI();
  // Whether a password given now is to be remembered: "dontAddToKeychain" is not set.
  static bool rememberPasswordChoice();

  // Puts the sheet up on the hosting window with the current context.
  void runSheet();
  bool isRunning() const { return m_running; }
  void ok();
  void cancel();
  void forceCancelSheet();
  // Ends the sheet with 0 when `userCancelled`, else -6723.
  void closeSheet(bool userCancelled);

  // The sheet's window and its outlets.
  QDialog* window() const { return m_window; }
  QLabel* appIcon() const;
  QLabel* descriptionLabel() const;
  QLabel* passwordLabel() const;
  QLineEdit* passwordField() const;
  QPushButton* okButton() const;
  QPushButton* cancelButton() const;
  QCheckBox* rememberInKeychain() const;

 private:
  void passwordSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
  // Ends the sheet with the code; false when this controller did not survive the end.
  bool endSheetWithCode(int returnCode);
  void refreshRememberCheckbox();
  void forgetPassword();

  std::unique_ptr<Ui::WBPasswordSheetController> m_ui;
  QPointer<QDialog> m_window;  // deleted later with the controller; its host may delete it first
  WBPasswordSheetControllerDelegate* m_sheetDelegate = nullptr;
  SheetDidEnd m_sheetSelector;
  void* m_sheetContext = nullptr;
  QPointer<QWidget> m_hostingWindow;
  bool m_running = false;
};
