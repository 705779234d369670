#pragma once
// The password request popover of a base station whose password is missing
// or wrong: its name and Wi-Fi network from a WBSmallSummaryModel over the
// node's setup controller, a sentence saying why, and Enter Password, which
// the topology view controller answers with the password sheet. The
// controller is its own view. Form:
// resources/ui/WBEnterPasswordPopoverViewController.ui. Main thread only.
#include "app/mainwindow/wb_summary_model_popover.h"

#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class WBEnterPasswordPopoverViewController;
}

class WBEnterPasswordPopoverViewController : public WBSummaryModelPopover {
  Q_OBJECT
 public:
  explicit WBEnterPasswordPopoverViewController(QWidget* parent = nullptr);
  ~WBEnterPasswordPopoverViewController() override;

  // The model's loadData; the fields show its values.
  void loadData() override;
  // The action of Enter Password (the sender is not consulted).
  void enterPassword(QObject* sender);

  QLabel* networkLabelTextField() const;
  QLabel* networkTextField() const;
  QPushButton* enterPasswordButton() const;
  QLabel* descriptiveTextTextField() const;

 private:
  std::unique_ptr<Ui::WBEnterPasswordPopoverViewController> m_ui;
};
