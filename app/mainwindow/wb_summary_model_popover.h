#pragma once
// What the password and missing-device popovers share: their own
// WBSmallSummaryModel (made empty; the caller gives it the node's setup
// controller and, for the missing device, the node) and the topology view
// controller their buttons talk to. The popover is its own view. Main
// thread only.
#include <QWidget>

#include <memory>

class WBDevicePopoverTarget;
class WBSmallSummaryModel;

class WBSummaryModelPopover : public QWidget {
  Q_OBJECT
 public:
  explicit WBSummaryModelPopover(QWidget* parent = nullptr);
  ~WBSummaryModelPopover() override;

  WBSmallSummaryModel* dataModel() const { return m_dataModel.get(); }
  void setDataModel(std::unique_ptr<WBSmallSummaryModel> model);
  // Not owned.
  WBDevicePopoverTarget* topoViewController() const { return m_topoViewController; }
  void setTopoViewController(WBDevicePopoverTarget* controller) { m_topoViewController = controller; }

  // The model's loadData, then what the popover shows of it.
  virtual void loadData() = 0;
  void unloadData() {}
  QWidget* view() { return this; }

 private:
  std::unique_ptr<WBSmallSummaryModel> m_dataModel;
  WBDevicePopoverTarget* m_topoViewController = nullptr;
};
