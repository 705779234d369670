// The Network pane's timed-access sheet: the access-control model loaded
// over the document's device when the sheet opens, a copy of its entries
// kept so that Cancel puts them back through the pane's undo manager, and
// the model saved when the sheet ends with Done.
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/models/wb_access_control_model.h"
#include "document/panes/wb_network_view_controller.h"
#include "document/records/wb_access_control_entry.h"
#include "document/records/wb_record_list_owner.h"
#include "document/sheets/wb_access_control_view_controller.h"

#include <QDialog>
#include <QMetaObject>

WB_LOG_CATEGORY_EXTERN(network_pane);

namespace {

constexpr char kEntriesKey[] = "accessControlEntries";
// The sheet's window is its view with room for the resize corner.
constexpr int kTimedAccessWindowExtraHeight = 22;
constexpr int kTimedAccessWindowMaximumHeight = 9999;

}  // namespace

void WBNetworkViewController::startTimedAccessSheet() {
  WB_LOG(network_pane, kLogLevelTrace, "%s\n", __func__);
  QWidget* host = m_view ? m_view->window() : nullptr;
  if (m_accessControlViewController || !host) return;
  auto controller = std::make_unique<WBAccessControlViewController>();
  WBAccessControlModel* model = controller->accessControlModel();
  if (model && m_dataModel->setupController()) {
    model->setBaseModel(m_dataModel->base());
    model->setSetupController(m_dataModel->setupController());
    model->setFlatSettingsDict(wb::Ref<wb::Dictionary>::retain(m_dataModel->flatSettingsDict()));
    model->loadData();
  }
  QDialog* window = controller->window();
  QWidget* view = controller->view();
  if (!model || !window || !view) {
    WB_LOG(network_pane, kLogLevelNotice, "### timed access sheet without its model or window; not shown\n");
    return;
  }
  const QSize size(view->width(), view->height() + kTimedAccessWindowExtraHeight);
  window->resize(size);
  window->setMinimumSize(size);
  window->setMaximumSize(view->width(), kTimedAccessWindowMaximumHeight);
  window->setSizeGripEnabled(true);

  // Cancel puts back copies of the entries as they are now.
  m_cachedAccessControlEntries.clear();
  for (const WBAccessControlEntry* entry : model->entries()) m_cachedAccessControlEntries.push_back(entry->copy());
  QPointer<WBAccessControlModel> target(model);
  m_undoManager.registerUndoWithTarget(model, [this, target] {
    if (target) restoreAccessControlEntries(target);
  });
  controller->setHostingWindow(host);
  m_accessControlViewController = std::move(controller);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      host, window, SheetDidEnd::make(this, &WBNetworkViewController::accessControlSheetDidEnd), nullptr);
}

void WBNetworkViewController::restoreAccessControlEntries(WBAccessControlModel* model) {
  const QString key = QString::fromLatin1(kEntriesKey);
  for (int index = WBRecordList_Count(model, key) - 1; index >= 0; --index) WBRecordList_Remove(model, key, index);
  for (const std::unique_ptr<WBAccessControlEntry>& cached : m_cachedAccessControlEntries) {
    WBRecordList_Insert(model, key, WBRecordList_Count(model, key), cached->copy().release());
  }
}

void WBNetworkViewController::accessControlSheetDidEnd(QWidget*, int returnCode, void*) {
  WB_LOG(network_pane, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  if (!m_accessControlViewController) return;
  WBAccessControlModel* model = m_accessControlViewController->accessControlModel();
  if (returnCode == kAccessControlSheetReturn_Done) {
    m_accessControlViewController->saveSettings();
    m_undoManager.removeAllActionsWithTarget(model);
  } else {
    m_undoManager.undo();
  }
  m_cachedAccessControlEntries.clear();
  // The sheet's controller may still be on the stack: it goes once the loop is back.
  std::shared_ptr<WBAccessControlViewController> ended(m_accessControlViewController.release());
  QMetaObject::invokeMethod(this, [ended] {}, Qt::QueuedConnection);
}
