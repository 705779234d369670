#pragma once
// What the accessory setup needs of the interface besides its delegates: a
// modal alert and the setup-code window. The assistant implements it with a
// window-modal box and SetupCodeWindowController over its main window; tests
// script it. Main thread only; every closure is called on the main thread,
// at most once, and never from inside the call that presents it.
#include <functional>
#include <string>
#include <vector>

class PaxSetupPresenter {
 public:
  virtual ~PaxSetupPresenter() = default;
  // An alert with its buttons in order; `done` gets the index of the button
  // pressed (0 the first).
  virtual void presentAlert(const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttons, std::function<void(int button)> done) = 0;
  // The setup-code window (`retry`: an earlier code was refused), closed by
  // the presenter before either closure runs: `ok` with the code as
  // "123-45-678", or `cancel`.
  virtual void presentSetupCodeWindow(bool retry, std::function<void(const std::string& code)> ok,
                                      std::function<void()> cancel) = 0;
};
