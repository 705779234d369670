/*
 * Shows the two windows an accessory setup needs and hands the user's choice back through
 * closures. Both windows delete themselves when closed, so the presenter keeps only guarded
 * pointers. For the code window, closing comes before the caller's closure runs, which leaves that
 * closure free to ask again.
 */
#include "setup/assistant/accessory_setup_presenter.h"

#include "app/uikit/sheets.h"
#include "setup/assistant/setup_code_window_controller.h"

#include <QPushButton>

void AccessorySetupPresenter::presentAlert(const std::string& title, const std::string& message,
                                           const std::vector<std::string>& buttons, std::function<void(int)> done) {
  auto* alert = new WBAlert(m_mainWindow);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setMessageText(QString::fromStdString(title));
  alert->setInformativeText(QString::fromStdString(message));
  for (const std::string& button : buttons) alert->addButtonWithTitle(QString::fromStdString(button));
  QObject::connect(alert, &QDialog::finished, alert, [done = std::move(done)](int code) {
    // Turns the sheet's return code into an index into `buttons`, so the first button gives 0.
    if (done) done(code - kAlertFirstButtonReturn);
  });
  alert->beginSheetModalForHostingWindow(m_mainWindow);
}

// For a main frame at (100, 50) of 800 by 600 and a size of 380 by 130, x is 100 + 420 / 2 = 310,
// bottom is 50 + 150 = 200 and the top is 70.
QRect AccessorySetupPresenter::setupCodeWindowFrame(const QRect& mainFrame, const QSize& size) {
  // Three quarters of the height counted from the bottom is a quarter from the top.
  const int x = mainFrame.x() + (mainFrame.width() - size.width()) / 2;
  const int bottom = mainFrame.y() + mainFrame.height() / 4;
  return QRect(QPoint(x, bottom - size.height()), size);
}

void AccessorySetupPresenter::presentSetupCodeWindow(bool retry, std::function<void(const std::string&)> ok,
                                                     std::function<void()> cancel) {
  if (m_codeWindow) m_codeWindow->close();  // a retry replaces the window asked before
  auto* window = new SetupCodeWindowController();
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setIsRetry(retry);
  // Guarded because the closures may run when the window is already gone.
  QPointer<SetupCodeWindowController> guard(window);
  window->setOkBlock([guard, ok = std::move(ok)](const QString& code) {
    std::string text = code.toStdString();
    if (guard) guard->close();
    if (ok) ok(text);
  });
  window->setCancelBlock([guard, cancel = std::move(cancel)] {
    if (guard) guard->close();
    if (cancel) cancel();
  });
  window->windowDidLoad();
  // The size must be settled before the frame is computed from it.
  window->adjustSize();
  if (m_mainWindow) window->setGeometry(setupCodeWindowFrame(m_mainWindow->frameGeometry(), window->size()));
  m_codeWindow = window;
  window->showWindow();
}
