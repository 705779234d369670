#pragma once
// The small window that asks for one password: a prompt, a masked field,
// Cancel and OK. OK is enabled exactly while the password has at least
// `minimumPasswordLength` characters. The window never runs a loop of its
// own: runWindow shows it and returns, and the buttons' actions (set by the
// owner) answer when the user finishes. Mode 0 shows it application-modal,
// mode 1 as a sheet (window-modal) on `hostingWindow`. The typed password
// is read once by the owner and cleared when the window ends. Form:
// resources/ui/SinglePasswordDialog.ui. Main thread only.
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class SinglePasswordDialog;
}

enum : int32_t {
  kPasswordWindowMode_ApplicationModal = 0,
  kPasswordWindowMode_Sheet = 1,
};

class PasswordWindowController : public QDialog {
  Q_OBJECT
 public:
  // The form is built, centred over `parent` when there is one.
  explicit PasswordWindowController(QWidget* parent = nullptr);
  ~PasswordWindowController() override;

  int64_t minimumPasswordLength() const { return m_minimumPasswordLength; }
  void setMinimumPasswordLength(int64_t length);
  int32_t mode() const { return m_mode; }
  void setMode(int32_t mode) { m_mode = mode; }
  QWidget* hostingWindow() const { return m_hostingWindow; }
  void setHostingWindow(QWidget* window) { m_hostingWindow = window; }
  // The actions of the buttons (the owner's OK and Cancel).
  void setOKAction(std::function<void()> action) { m_okAction = std::move(action); }
  void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }

  QWidget* askPasswordView() const;
  QLineEdit* askPasswordPasswordField() const;
  QLabel* askPasswordPrompt() const;
  QPushButton* cancelButton() const;
  QPushButton* okButton() const;

  void runWindow();
  // Ends the sheet or the modal showing, orders the window out and clears the field.
  void endWindow();
  bool isRunning() const { return m_running; }
  void controlTextDidChange();

 protected:
  // Escape and the window's close box act as Cancel.
  void reject() override;

 private:
  std::unique_ptr<Ui::SinglePasswordDialog> m_ui;
  int64_t m_minimumPasswordLength = 1;
  int32_t m_mode = kPasswordWindowMode_ApplicationModal;
  QPointer<QWidget> m_hostingWindow;
  std::function<void()> m_okAction;
  std::function<void()> m_cancelAction;
  bool m_running = false;
};
