#pragma once
// WaveboxAssistantController: the setup assistant's window, opened for one
// device (browse record, scan record or MAC address) as a sheet on a host
// window or as a centred window of its own. Its content is the
// AssistantNSViewController; when the assistant ends it closes and tells its
// delegate (the application delegate) in the next pass of the main loop.
// Form: resources/ui/WaveboxAssistantController.ui. Main thread only.
#include "host/status.h"
#include "host/values/value.h"
#include "setup/assistant/assistant_view_controller.h"
#include "setup/assistant/wavebox_assistant_controller_delegate.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class WaveboxAssistantController;

namespace Ui {
class WaveboxAssistantController;
}

// Keys of controllerWithParameters.
inline constexpr char kWaveboxAssistantParam_BrowseRecord[] = "browseRecord";
inline constexpr char kWaveboxAssistantParam_ScanRecord[] = "scanRecord";
inline constexpr char kWaveboxAssistantParam_DeviceMACAddr[] = "deviceMACAddr";

class WaveboxAssistantController : public QWidget, public AssistantViewControllerDelegate {
  Q_OBJECT
 public:
  // None without parameters or without any of the three target keys.
  // `hostWindow` (may be null) gets the assistant as a sheet.
  static std::unique_ptr<WaveboxAssistantController> controllerWithParametersDelegate(
      const wb::Dictionary* parameters, WaveboxAssistantControllerDelegate* delegate, QWidget* hostWindow = nullptr,
      AssistantViewControllerServices services = {});
  ~WaveboxAssistantController() override;

  WaveboxAssistantControllerDelegate* delegate() const { return m_delegate; }
  void setDelegate(WaveboxAssistantControllerDelegate* delegate) { m_delegate = delegate; }  // not owned
  AssistantNSViewController* viewController() const { return m_viewController; }
  QWidget* hostWindow() const { return m_hostWindow; }
  const wb::Dictionary* removedBaseStation() const { return m_removedBaseStation.get(); }

  // AssistantViewControllerDelegate.
  void assistantCompleteWithResult(MXPStatus status) override;
  bool implementsSetRemovedBaseStation() const override { return true; }
  void setRemovedBaseStation(const wb::Dictionary* browseRecord) override;

  // Over scan records, for callers that name unconfigured devices.
  static bool isUnconfiguredBaseStationProductID(const wb::Dictionary* scanRecord, int* outProductID);
  static QString unconfiguredBaseStationName(int productID);
  static bool isUnconfiguredDevice(const wb::Dictionary* scanRecord);
  static QString unconfiguredDeviceName(const wb::Dictionary* scanRecord);
  // "<name> <the last three octets of the BSSID as six hex digits>".
  static QString uniqueBaseStationNameWithBssid(const QString& name, const QString& bssid);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  WaveboxAssistantController();

  std::unique_ptr<Ui::WaveboxAssistantController> m_ui;
  WaveboxAssistantControllerDelegate* m_delegate = nullptr;  // not owned
  AssistantNSViewController* m_viewController = nullptr;    // owned by the window as its content
  wb::Ref<wb::Dictionary> m_removedBaseStation;
  QPointer<QWidget> m_hostWindow;
  bool m_completing = false;
};
