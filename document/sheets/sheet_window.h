#pragma once
// The window of a sheet whose owner decides what Escape and the close box
// mean (Cancel, never the code 0 a plain dialog's rejection would send,
// which some sheets take as their confirmation). Main thread only.
#include <QDialog>

#include <functional>

class SheetWindow final : public QDialog {
 public:
  explicit SheetWindow(std::function<void()> onReject) : m_onReject(std::move(onReject)) {}
  void reject() override {
    if (m_onReject) m_onReject();
  }

 private:
  std::function<void()> m_onReject;
};
