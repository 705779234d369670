#pragma once
// The device hover of the summary popover: the product name and the
// device's Ethernet and Wi-Fi addresses ("WBDeviceInfoHover"), or both
// radios' addresses of a dual-band device ("WBDeviceInfoHover_SDB"), over
// the device name. The popover fills the texts. Main thread only.
#include "app/mainwindow/wb_info_hover_forms.h"

class WBDeviceInfoViewController : public WBInfoHoverFormController {
 public:
  explicit WBDeviceInfoViewController(const QString& nibName)
      : WBInfoHoverFormController(nibName) {}

  QString productName() const { return text("productName"); }
  void setProductName(const QString& value) { setText("productName", value); }
  QString ethernetID() const { return text("ethernetID"); }
  void setEthernetID(const QString& value) { setText("ethernetID", value); }
  QString wifiID() const { return text("wifiID"); }
  void setWifiID(const QString& value) { setText("wifiID", value); }
  QString wifi_2_4_ID() const { return text("wifi_2_4_ID"); }
  void setWifi_2_4_ID(const QString& value) { setText("wifi_2_4_ID", value); }
  QString wifi_5_ID() const { return text("wifi_5_ID"); }
  void setWifi_5_ID(const QString& value) { setText("wifi_5_ID", value); }
};
