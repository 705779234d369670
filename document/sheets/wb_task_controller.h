#pragma once
// The base of the controllers of long device tasks (the firmware update
// task controller among them) and the delegate they report to: the start
// and the end of the task. Every delegate operation is optional; the task
// controller asks `implements` before it sends one. Main thread only.
#include "host/status.h"

#include <QString>

#include <optional>

class WBTaskController;

// What a task tells its delegate at its end. As the task builds it, a value
// is present only when every value before it is.
struct WBTaskInfo {
  std::optional<bool> updating;          // "updating": the device got the new firmware and restarts
  std::optional<QString> originalLabel;  // "originalLabel": the device layer's label before the task
  void* targetTopoObject = nullptr;      // "targetTopoObject": the device's topology layer (opaque here)
};

class WBTaskControllerDelegate {
 public:
  enum class Operation { TaskBegin, TaskProgress, TaskComplete };

  virtual ~WBTaskControllerDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  // Optional: a task started.
  virtual void taskControllerTaskBegin(WBTaskController* controller);
  // Optional; declared for task controllers with progress to report (none sends it yet).
  virtual void taskControllerTaskProgress(WBTaskController* controller, double fraction);
  // Optional: the task ended with `status` (0 success).
  virtual void taskControllerTaskCompleteTaskInfo(WBTaskController* controller, MXPStatus status,
                                                  const WBTaskInfo& taskInfo);
};

class WBTaskController {
 public:
  virtual ~WBTaskController() = default;
  // Not owned.
  void setDelegate(WBTaskControllerDelegate* delegate) { m_delegate = delegate; }
  WBTaskControllerDelegate* delegate() const { return m_delegate; }

 protected:
  // Each is sent only when the delegate implements it.
  void sendTaskBegin();
  void sendTaskComplete(MXPStatus status, const WBTaskInfo& taskInfo);

 private:
  WBTaskControllerDelegate* m_delegate = nullptr;
};
