#pragma once
// The Internet summary popover: how the network reaches the Internet (the
// connection, the router address, the primary and secondary name servers
// and the domain name), from a WBInternetModel loaded from the Internet
// topology node. Without a domain name the popover ends below the name
// servers. The controller is its own view; callers fill the model, then
// take view(), which lays the popover out once. Form:
// resources/ui/WBSmallInternetViewController.ui. Main thread only.
#include "topology/nodes/topo_node.h"

#include <QWidget>

#include <memory>

class QLabel;
class WBInternetModel;
namespace Ui {
class WBSmallInternetViewController;
}

class WBSmallInternetViewController : public QWidget {
  Q_OBJECT
 public:
  // The form's fields exist at once; the model is empty.
  explicit WBSmallInternetViewController(QWidget* parent = nullptr);
  ~WBSmallInternetViewController() override;

  WBInternetModel* dataModel() const { return m_dataModel.get(); }
  void setDataModel(std::unique_ptr<WBInternetModel> model);
  // The model loads the node's values (loadDataFromDataSource: the
  // Internet layer's associated node) and the fields show them.
  void loadDataFromNode(const TopoNodePtr& node);
  // The fields show the model's values.
  void refreshFields();

  // The view, laid out on the first call (awakeFromNib).
  QWidget* view();
  void awakeFromNib();

  // The space below the last row (points).
  int contraintBottomSpace() const { return m_contraintBottomSpace; }

  QLabel* connection() const;
  QLabel* routerAddress() const;
  QLabel* connectionLabel() const;
  QLabel* routerAddressLabel() const;
  QLabel* dnsServersLabel() const;
  QLabel* primaryDNSServerTextField() const;
  QLabel* secondaryDNSServerTextField() const;
  QLabel* domainNameLabel() const;
  QLabel* domainNameTextField() const;

 private:
  std::unique_ptr<Ui::WBSmallInternetViewController> m_ui;
  std::unique_ptr<WBInternetModel> m_dataModel;
  int m_contraintBottomSpace = 0;
  bool m_awake = false;
};
