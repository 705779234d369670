#pragma once
// WBDiskTaskController: the settings document's DiskTaskController (the
// interface topology discovery holds, topology/engine/topo_disk_task_controller.h).
// Its class functions check an erase or archive request and hand it to the
// device's setup controller (the Disks pane starts its tasks with them); an
// instance follows one running disk task as a settings delegate of that
// controller and shows its progress on the device's layer in the topology
// view: the layer's progress bar and its second label line.
//
// Topology discovery makes one when it learns that a device runs a disk task
// (WBDiskTaskController_Register installs the factory at start-up), so the
// progress shows whichever way the task was started. On completion the bar
// goes back to 0 and the second line to what it showed before the task, and
// the object leaves the controller's settings delegates.
//
// Main thread only: the setup controller tells its delegates there.
#include "host/status.h"
#include "host/values/value.h"
#include "setup/controllers/wb_setup_controller_delegates.h"
#include "topology/engine/topo_disk_task_controller.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class NetTopoObjectLayer;
class WBSetupController;

// The request keys of the two tasks.
inline constexpr char kDiskTaskRequest_Message[] = "message";
inline constexpr char kDiskTaskRequest_Method[] = "method";
inline constexpr char kDiskTaskRequest_VolumeName[] = "volumeName";
inline constexpr char kDiskTaskRequest_UUID[] = "uuid";
inline constexpr char kDiskTaskRequest_SourceUUID[] = "srcUUID";
inline constexpr char kDiskTaskRequest_DestinationUUID[] = "dstUUID";
inline constexpr char kDiskTaskRequest_ArchiveName[] = "archiveName";
// The status entries of a disk task report (progress selector 30).
inline constexpr char kDiskTaskStatus_Erase[] = "deSt";
inline constexpr char kDiskTaskStatus_Archive[] = "daSt";

class WBDiskTaskController final : public DiskTaskController,
                                   public SettingsUIDelegate,
                                   public std::enable_shared_from_this<WBDiskTaskController> {
 public:
  // --- Class functions ---

  // -6705 for a missing request or controller, or a request without every
  // key of its task; otherwise the controller's taskEraseDiskAsync /
  // taskArchiveDiskAsync with the request, whose refusals pass through.
  static MXPStatus startDiskEraseTaskForController(const wb::Dictionary* request, WBSetupController* controller);
  static MXPStatus startDiskArchiveTaskForController(const wb::Dictionary* request, WBSetupController* controller);
  // The name itself when it is a valid volume name (no white space but
  // plain spaces, no "/" or ":", no leading ".", at most 27 bytes of UTF-8,
  // not empty); a null string otherwise.
  static QString validateDiskName(const QString& name);

  // initTaskStatusWithController: follows the controller's task (joins its
  // settings delegates); without a controller, an object registered nowhere.
  static std::shared_ptr<WBDiskTaskController> initTaskStatusWithController(
      const std::shared_ptr<WBSetupController>& controller);

  ~WBDiskTaskController() override;

  // The class functions with the object's own controller; on 0 the object
  // (again) joins its settings delegates.
  MXPStatus startDiskEraseTask(const wb::Dictionary* request);
  MXPStatus startDiskArchiveTask(const wb::Dictionary* request);

  // A report of progress selector 30 (the dictionary parameter): the bar
  // and the second line. A report without "deSt" or "daSt" changes nothing.
  void updateDiskTaskProgress(const wb::Dictionary* report);

  // The device's controller (not owned) and the layer (not owned; a layer
  // destroyed meanwhile reads as none).
  WBSetupController* setupController() const { return m_controller.lock().get(); }
  NetTopoObjectLayer* topoUIObject() const;
  // Takes the layer when it is a drawn topology object, else none.
  void setTopoUIObject(TopoNodeContext* layer) override;
  void setTopoUIObjectLayer(NetTopoObjectLayer* layer);
  // The second line the last report showed (empty before any).
  const QString& lastStatusText() const { return m_lastStatusText; }

  // --- SettingsUIDelegate ---
  bool implements(SettingsUIDelegate::Operation operation) const override;
  void settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t selector, uint32_t task, MXPStatus status,
                                                                   const wb::Dictionary* params,
                                                                   WBSetupController* controller) override;
  void settingsTaskCompleteWithResultResponseDictForController(MXPStatus status, const wb::Dictionary* response,
                                                               WBSetupController* controller) override;

 private:
  WBDiskTaskController() = default;
  void joinSettingsDelegates();
  void leaveSettingsDelegates();

  std::weak_ptr<WBSetupController> m_controller;
  QPointer<NetTopoObjectLayer> m_layer;
  // The layer's second line before the first report, put back at the end.
  std::optional<QString> m_labelBeforeTask;
  QString m_lastStatusText;
};

// Installs the factory topology discovery makes its disk-task controllers
// with; the application calls it at start-up.
void WBDiskTaskController_Register();
