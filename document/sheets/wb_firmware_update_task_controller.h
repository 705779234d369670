#pragma once
// One firmware update of one base station as the user follows it: a
// verified image (downloaded from the feed with its signature, or a chosen
// file and the ".signature" beside it) is handed to the device's setup
// controller for the upload; the modal progress sheet and, when the update
// was started from the topology, the device's layer show the download, the
// upload and the restart. No byte reaches the device before its signature
// verified. The controller owns itself while its task runs (activeTask) and
// lets go in taskComplete. After the image is ready it waits one second on
// the program's clock (a timer on the main thread, so the window keeps
// working) before the upload starts.
//
// ConfirmFirmwareUpdateViewController asks before an update: confirmed, it
// sends its context updateFirmwareByURL (a chosen file) or
// updateFirmwareByIndex (an offered version); cancelled, nothing.
//
// Main thread only.
#include "app/uikit/sheets.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"
#include "document/sheets/wb_task_controller.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/value.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class NetTopoObjectLayer;

// No network connection for a firmware download.
inline constexpr MXPStatus kWBFirmwareUpdateStatus_NoNetwork = -6729;
// A signature that does not verify (the verifier's status).
inline constexpr MXPStatus kWBFirmwareUpdateStatus_BadSignature = kMXPStatus_LoginFailed;
class WBSetupController;

// What a firmware task asks of the topology view it was started from.
class WBFirmwareTaskTopology {
 public:
  virtual ~WBFirmwareTaskTopology() = default;
  // Closes the topology's popover; whether one was shown.
  virtual bool dismissPopoverIfVisible() = 0;
  // Refreshes the popover and the layer of the changed device.
  virtual void deviceWasChanged(NetTopoObjectLayer* layer) = 0;
};

// What the confirmation sends its context when the user confirms.
class WBFirmwareUpdateTarget {
 public:
  virtual ~WBFirmwareUpdateTarget() = default;
  virtual void updateFirmwareByIndex(int64_t index) = 0;
  virtual void updateFirmwareByURL(const QString& path) = 0;
};

class WBFirmwareUpdateTaskController : public QObject,
                                       public WBTaskController,
                                       public SettingsUIDelegate,
                                       public std::enable_shared_from_this<WBFirmwareUpdateTaskController> {
  Q_OBJECT
 public:
  // A new controller with its progress sheet.
  static std::shared_ptr<WBFirmwareUpdateTaskController> create();
  WBFirmwareUpdateTaskController();
  ~WBFirmwareUpdateTaskController() override;

  // Whether the Internet can be reached: the shared host reachability
  // object reports a status other than not reachable (false without one).
  // A run whose feed lives elsewhere (tests, the simulated run) installs
  // its own answer; an empty function restores the default.
  static void setInternetAvailableCheck(std::function<bool()> check);
  static bool isInternetAvailable();

  WBGenericModalTaskSheetController* modalTaskController() const { return m_modalTaskController.get(); }
  // Not owned; may be null.
  void setTopoViewController(WBFirmwareTaskTopology* topology) { m_topoViewController = topology; }
  void setTargetSetupController(std::shared_ptr<WBSetupController> controller);
  std::shared_ptr<WBSetupController> targetSetupController() const { return m_targetSetupController; }
  // The device's layer; null for an update started from a document.
  void setTargetTopoObject(NetTopoObjectLayer* layer);
  NetTopoObjectLayer* targetTopoObject() const;
  QString originalLabel() const { return m_originalLabel; }
  bool updating() const { return m_updating; }
  bool isActive() const { return m_activeTask != nullptr; }
  // The image is verified and waits its second before the upload.
  bool waitingToUpload() const { return m_uploadPause != nullptr; }

  // Downloads the image a feed entry names, verifies it and installs it:
  // 0 once the download started; -6729 without a network (after the
  // server-failure alert), -6705 without an entry.
  MXPStatus startDownloadAndInstallForDevice(const wb::Dictionary* entry);
  // Verifies a chosen file with its ".signature" and installs it: 0 once
  // the upload's wait began, else the verification's status (-6754 a bad
  // signature) after its alert.
  MXPStatus startLocalInstallForDevice(const QString& path);

  // SettingsUIDelegate: the upload's progress and end.
  bool implements(SettingsUIDelegate::Operation operation) const override;
  void settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t selector, uint32_t task,
                                                                   MXPStatus status, const wb::Dictionary* params,
                                                                   WBSetupController* controller) override;
  void settingsTaskCompleteWithResultResponseDictForController(MXPStatus status, const wb::Dictionary* response,
                                                               WBSetupController* controller) override;
  void taskComplete();

  // The alert shown on the progress sheet's hosting window; its end restores the layer.
  void errorAlertWithMessage(const QString& message, const QString& informative);
  WBAlert* errorAlert() const { return m_errorAlert; }

 private:
  static void downloadProgress(uint64_t received, uint64_t expected, void* context);
  static void downloadCompleted(MXPStatus status, wb::Ref<wb::Data>* data, void* context);
  void handleDownloadCompleted(MXPStatus status, wb::Ref<wb::Data> data);
  // The one-second wait, then the upload.
  void uploadAfterPause(wb::Ref<wb::Data> image);
  void startUpload(wb::Ref<wb::Data> image);
  void beginTaskOnLayer();
  void setStatusText(const char* key);
  void setProgress(double fraction);
  void errorSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo);

  std::unique_ptr<WBGenericModalTaskSheetController> m_modalTaskController;
  WBFirmwareTaskTopology* m_topoViewController = nullptr;  // not owned
  std::shared_ptr<WBSetupController> m_targetSetupController;
  QPointer<QObject> m_targetTopoObject;  // a NetTopoObjectLayer; not owned
  QString m_originalLabel;
  std::shared_ptr<WBFirmwareUpdateTaskController> m_activeTask;  // itself while a task runs
  DispatchTimerRef m_uploadPause;
  QPointer<WBAlert> m_errorAlert;
  bool m_updating = false;
};

class ConfirmFirmwareUpdateViewController final : public RestartBaseStationViewController {
  Q_OBJECT
 public:
  static constexpr int64_t kNoFirmwareIndex = std::numeric_limits<int64_t>::max();
  // The sheet on `window` for a chosen file; null without one. `context`
  // must be a QObject that is also a WBFirmwareUpdateTarget.
  static ConfirmFirmwareUpdateViewController* confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(
      QWidget* window, const QString& path, QObject* context);
  // The sheet for an offered version; null for a negative index.
  static ConfirmFirmwareUpdateViewController* confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(
      QWidget* window, int64_t index, QObject* context);

  QString firmwareFile() const { return m_firmwareFile; }
  int64_t firmwareIndex() const { return m_firmwareIndex; }

 protected:
  ~ConfirmFirmwareUpdateViewController() override = default;
  void sheetDidEnd(int returnCode) override;

 private:
  ConfirmFirmwareUpdateViewController(QWidget* window, QObject* context, QString path, int64_t index);

  QString m_firmwareFile;
  int64_t m_firmwareIndex = kNoFirmwareIndex;
};
