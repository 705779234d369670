#pragma once
// The unsupported-device popover: a base station this program cannot set
// up, by its name and address and the reason's explanation (reason 3: a
// product the program does not configure; 4: firmware older than the
// oldest supported version; other values: a device newer than the program,
// with Continue and Update). The caller sets the properties, then takes
// view(), which lays the popover out once. The controller is its own view.
// Form: resources/ui/WBUnsupportedPopoverViewController.ui. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class HyperlinkTextField;
class NetTopoWaveboxDeviceLayer;
class QLabel;
class QPushButton;
class WBDevicePopoverTarget;
namespace Ui {
class WBUnsupportedPopoverViewController;
}

inline constexpr uint64_t kUnsupportedReason_Product = 3;
inline constexpr uint64_t kUnsupportedReason_OldFirmware = 4;

class WBUnsupportedPopoverViewController : public QWidget {
  Q_OBJECT
 public:
  explicit WBUnsupportedPopoverViewController(QWidget* parent = nullptr);
  ~WBUnsupportedPopoverViewController() override;

  // Set before view().
  void setDeviceLayer(NetTopoWaveboxDeviceLayer* layer) { m_deviceLayer = layer; }
  NetTopoWaveboxDeviceLayer* deviceLayer() const { return m_deviceLayer; }
  void setBaseStationName(const QString& name) { m_baseStationName = name; }
  QString baseStationName() const { return m_baseStationName; }
  void setBaseStationIPAddress(const QString& address) { m_baseStationIPAddress = address; }
  QString baseStationIPAddress() const { return m_baseStationIPAddress; }
  void setProductID(uint32_t productID) { m_productID = productID; }
  uint32_t productID() const { return m_productID; }
  void setDeviceKind(int32_t kind) { m_deviceKind = kind; }
  int32_t deviceKind() const { return m_deviceKind; }
  void setUnsupportedReason(uint64_t reason) { m_unsupportedReason = reason; }
  uint64_t unsupportedReason() const { return m_unsupportedReason; }
  // Not owned.
  void setTopoViewController(WBDevicePopoverTarget* controller) { m_topoViewController = controller; }
  WBDevicePopoverTarget* topoViewController() const { return m_topoViewController; }

  // The view, laid out on the first call (awakeFromNib).
  QWidget* view();
  void awakeFromNib();
  // What the explanation needs beyond its field's height, plus 4.
  double _computeHeightDifference() const;

  // The actions of the buttons: Continue lets the device be edited as it is;
  // Update does nothing.
  void continueAction(QObject* sender);
  void update(QObject* sender);

  QLabel* baseStationNameTextField() const;
  QLabel* ipAddressLabel() const;
  QLabel* ipAddressValue() const;
  HyperlinkTextField* explanationText() const;
  QPushButton* continueButton() const;
  QPushButton* updateButton() const;

 private:
  QString explanation() const;

  std::unique_ptr<Ui::WBUnsupportedPopoverViewController> m_ui;
  WBDevicePopoverTarget* m_topoViewController = nullptr;
  QPointer<NetTopoWaveboxDeviceLayer> m_deviceLayer;
  QString m_baseStationName;
  QString m_baseStationIPAddress;
  uint32_t m_productID = 0;
  int32_t m_deviceKind = 0;
  uint64_t m_unsupportedReason = 0;
  bool m_awake = false;
};
