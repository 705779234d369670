#pragma once
// The assistant's side of the accessory setup: its alert as a window-modal
// alert on the assistant's window, and the setup-code window placed over
// that window (centred across it, its bottom edge at three quarters of the
// window's height), closed and released as its OK or Cancel is pressed.
// Main thread only.
#include "setup/controllers/pax_setup_presenter.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class SetupCodeWindowController;

class AccessorySetupPresenter final : public PaxSetupPresenter {
 public:
  // `mainWindow` (may be null) is not owned; it may go before the presenter.
  explicit AccessorySetupPresenter(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

  void presentAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                    std::function<void(int button)> done) override;
  void presentSetupCodeWindow(bool retry, std::function<void(const std::string& code)> ok,
                              std::function<void()> cancel) override;

  // The window shown now, or null.
  SetupCodeWindowController* setupCodeWindow() const { return m_codeWindow; }
  // Where a window of `size` goes over `mainFrame` (top-left coordinates).
  static QRect setupCodeWindowFrame(const QRect& mainFrame, const QSize& size);

 private:
  QPointer<QWidget> m_mainWindow;
  QPointer<SetupCodeWindowController> m_codeWindow;
};
