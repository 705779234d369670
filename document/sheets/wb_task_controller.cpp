/*
 * Passes a task's start and end to the delegate, and gives each delegate operation a default body
 * that only logs. The senders ask implements first, so a default runs from here only when a
 * delegate claims an operation it does not override.
 */
#include "document/sheets/wb_task_controller.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(task_controller, "task_controller", kLogLevelNotice, 0);

void WBTaskControllerDelegate::taskControllerTaskBegin(WBTaskController*) {
  WB_LOG(task_controller, kLogLevelNotice, "### task begin sent to a delegate without it\n");
}

void WBTaskControllerDelegate::taskControllerTaskProgress(WBTaskController*, double) {
  WB_LOG(task_controller, kLogLevelNotice, "### task progress sent to a delegate without it\n");
}

void WBTaskControllerDelegate::taskControllerTaskCompleteTaskInfo(WBTaskController*, MXPStatus, const WBTaskInfo&) {
  WB_LOG(task_controller, kLogLevelNotice, "### task completion sent to a delegate without it\n");
}

void WBTaskController::sendTaskBegin() {
  WB_LOG(task_controller, kLogLevelTrace, "%s\n", __func__);
  // With no delegate, or one that does not implement the operation, the event is dropped without
  // an error.
  if (m_delegate && m_delegate->implements(WBTaskControllerDelegate::Operation::TaskBegin)) {
    m_delegate->taskControllerTaskBegin(this);
  }
}

// The status is passed on unchanged, so failures arrive here too.
void WBTaskController::sendTaskComplete(MXPStatus status, const WBTaskInfo& taskInfo) {
  WB_LOG(task_controller, kLogLevelTrace, "%s %d\n", __func__, (int)status);
  if (m_delegate && m_delegate->implements(WBTaskControllerDelegate::Operation::TaskComplete)) {
    m_delegate->taskControllerTaskCompleteTaskInfo(this, status, taskInfo);
  }
}
