// The problem sheet of the topology view controller: the more-information
// page of a base station's Internet problem ("waNL", "waNI"), put up as a
// sheet from the summary popover and closed once that base station no
// longer lists the problem.
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QDialog>

WB_LOG_CATEGORY_EXTERN(topo_controller);

namespace {

constexpr int kSheetExtraHeight = 22;

std::string MACOf(const wb::Dictionary* record) {
  const wb::Value* value = record != nullptr ? record->get("raMA") : nullptr;
  return value != nullptr && value->asString() != nullptr ? value->asString()->str() : std::string();
}

}  // namespace

void WBTopologyViewController::startProblemMoreInfoSheetForBaseStationProblemCode(const wb::Dictionary* record,
                                                                                 uint32_t code) {
  if (code != MXPCode("waNL") && code != MXPCode("waNI")) {
    WB_LOG(topo_controller, kLogLevelNotice, "### no more-information sheet for problem '%s'\n",
           FourCCToNSString(code)->str().c_str());
    return;
  }
  if (m_problemSheetWindow != nullptr) return;  // one at a time
  if (!m_problemMoreInfo) m_problemMoreInfo = new WBProblemMoreInfoViewController;
  LocString_SetCurrentTable("SetupRecommendations");
  if (code == MXPCode("waNL")) {
    m_problemMoreInfo->presentWANLinkUIForBaseStation(record);
  } else {
    m_problemMoreInfo->presentResetBroadbandModeUIForBaseStation(record);
  }
  m_problemSheetMAC = MACOf(record);
  // The host: the current document's sheet window when it has one, else the main window.
  QWidget* host = window();
  const WBDocumentServices& documents = WBDocumentServices_Shared();
  if (WBDocumentInterface* current = documents.currentDocument ? documents.currentDocument() : nullptr) {
    if (QWidget* documentWindow = current->windowForSheet(); documentWindow != nullptr && documentWindow->isVisible()) {
      host = documentWindow;
    }
  }
  auto* sheet = new QDialog(host);
  sheet->setObjectName(QStringLiteral("problemMoreInfoSheet"));
  QWidget* view = m_problemMoreInfo->view();
  view->setParent(sheet);
  view->move(0, 0);
  view->show();
  sheet->resize(view->width(), view->height() + kSheetExtraHeight);
  m_problemSheetWindow = sheet;
  // A sheet that goes with its window never ends: its state goes with it
  // (a sheet that ended is no longer connected here).
  connect(sheet, &QObject::destroyed, this, [this] { problemMoreInfoSheetDidEnd(nullptr, 0, nullptr); });
  m_problemMoreInfo->setHostingWindow(host);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      host, sheet, SheetDidEnd::make(this, &WBTopologyViewController::problemMoreInfoSheetDidEnd), nullptr);
  dismissPopoverIfVisible();
}

void WBTopologyViewController::problemMoreInfoSheetDidEnd(QWidget* sheet, int, void*) {
  LocString_ClearCurrentTable();
  m_problemSheetMAC.clear();
  if (sheet != nullptr) {
    disconnect(sheet, &QObject::destroyed, this, nullptr);  // ended: nothing left to clear
    sheet->deleteLater();
  }
  m_problemSheetWindow = nullptr;
}

WBProblemMoreInfoViewController* WBTopologyViewController::problemMoreInfoViewController() const {
  return m_problemMoreInfo.data();
}

void WBTopologyViewController::dismissProblemMoreInfoSheet() {
  if (m_problemMoreInfo) m_problemMoreInfo->finishSheet(nullptr);
}

void WBTopologyViewController::updateAnyProblemMoreInfoSheets(NetTopoObjectLayer* layer) {
  if (!m_problemMoreInfo || m_problemMoreInfo->problemCode() == 0) return;
  auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  const auto node = device != nullptr ? device->waveboxNode() : nullptr;
  if (node == nullptr || MACOf(node->info().get()) != m_problemSheetMAC) return;  // another base station's change
  const std::shared_ptr<WBSetupController> controller = setupControllerOf(*node);
  if (controller && controller->stateForProblem(m_problemMoreInfo->problemCode()) == 0) dismissProblemMoreInfoSheet();
}
