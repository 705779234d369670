#pragma once
// The missing-device popover: a base station of a saved topology that
// discovery no longer finds. It names the device (the notice grows to fit a
// long name) and offers Forget, which removes the device from the topology
// and has the tree rebuilt without it. Data: a WBSmallSummaryModel over
// the node's setup controller and the node. The controller is its own view,
// loaded at once. Form: resources/ui/WBMIAPopupViewController.ui. Main
// thread only.
#include "app/mainwindow/wb_summary_model_popover.h"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
namespace Ui {
class WBMIAPopupViewController;
}

class WBMIAPopoverViewController : public WBSummaryModelPopover {
  Q_OBJECT
 public:
  explicit WBMIAPopoverViewController(QWidget* parent = nullptr);
  ~WBMIAPopoverViewController() override;

  // The model's loadData; with a node, the notice names it and the view
  // grows by what the notice needs beyond the field's height.
  void loadData() override;
  // The action of Forget: the node's engine removes it and rebuilds the tree.
  void forgetDevice(QObject* sender);

  QLabel* deviceNotFoundText() const;
  QPushButton* forgetButton() const;
  QString deviceNotFoundLabel() const { return m_deviceNotFoundLabel; }

 private:
  void awakeFromNib();

  std::unique_ptr<Ui::WBMIAPopupViewController> m_ui;
  QString m_deviceNotFoundLabel;
};
