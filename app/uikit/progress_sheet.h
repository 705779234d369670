#pragma once
// The base of every progress sheet of a long task (the device task sheets,
// the panes' long tasks): a status text, a bar that shows a fraction or, for
// a task of unknown size, that it is busy, and a Cancel button that exists
// only where the caller gives it an action. Form: resources/ui/WBProgressSheet.ui
// (outlets statusText, progressBar, cancelButton). Main thread only.
#include "app/uikit/target_action.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;

namespace Ui {
class WBProgressSheet;
}

class WBProgressSheet : public QDialog {
  Q_OBJECT
 public:
  explicit WBProgressSheet(QWidget* parent = nullptr);
  ~WBProgressSheet() override;

  void setStatusText(const QString& text);
  // 0.0 to 1.0 (clamped); the bar becomes determinate.
  void setFraction(double fraction);
  // The size of the task is not known: the bar shows that it is busy.
  void setIndeterminate();
  bool isIndeterminate() const;
  // Shows Cancel; a press sends the action once and disables the button.
  void setCancelAction(ControlAction action);
  // The form's status text and bar, for sheets built on this one.
  QLabel* statusTextField() const;
  QProgressBar* progressBar() const;

 private:
  std::unique_ptr<Ui::WBProgressSheet> m_ui;
  ControlAction m_cancel;
};
