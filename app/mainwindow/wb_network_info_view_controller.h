#pragma once
// The network hover of the summary popover: the Wi-Fi security and the
// channel ("WBNetworkInfoHover"), or the 2.4 GHz and 5 GHz channels of a
// dual-band device ("WBNetworkInfoHover_SDB"), over the network name. The
// popover fills the texts. Main thread only.
#include "app/mainwindow/wb_info_hover_forms.h"

class WBNetworkInfoViewController : public WBInfoHoverFormController {
 public:
  explicit WBNetworkInfoViewController(const QString& nibName)
      : WBInfoHoverFormController(nibName) {}

  QString security() const { return text("security"); }
  void setSecurity(const QString& value) { setText("security", value); }
  QString channel24() const { return text("channel24"); }
  void setChannel24(const QString& value) { setText("channel24", value); }
  QString channel5() const { return text("channel5"); }
  void setChannel5(const QString& value) { setText("channel5", value); }
  QString channel() const { return text("channel"); }
  void setChannel(const QString& value) { setText("channel", value); }
};
