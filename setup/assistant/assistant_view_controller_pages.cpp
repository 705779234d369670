// AssistantNSViewController's question pages: the Internet page (plug in
// the WAN cable, reset the broadband device, swap the cabling), the PPPoE
// page and the diagnostics page, each shown under the progress texts.
#include "setup/assistant/assistant_view_controller.h"

#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/diags_usage_stats_view_controller.h"
#include "setup/assistant/pppoe_view_controller.h"

#include <QLabel>
#include <QProgressBar>

void AssistantNSViewController::presentWaitingForWANViewWithContinueText(bool) {
  mainProgressText()->setText(AssistantWindow_Text("WaitingForWANPlugin"));
  mainProgressText()->show();
  mainProgressIndicator()->show();
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({mainProgressView()}, 0, true, true);
}

void AssistantNSViewController::displayWaitingForWANUI() { presentWaitingForWANViewWithContinueText(false); }

void AssistantNSViewController::displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
    const wb::Dictionary*, const wb::Dictionary*, const QString& status) {
  mainProgressText()->setText(AssistantWindow_Text("SwapCablesWaiting"));
  mainProgressText()->show();
  mainProgressIndicator()->show();
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({mainProgressView()}, 0, true, true);
}

void AssistantNSViewController::presentResetBroadbandPage() {
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({mainProgressView()}, 0, true, true);
}

PPPoENSViewController* AssistantNSViewController::loadPPPoEUI() {
  if (!m_pppoeNSViewController) {
    m_pppoeNSViewController = new PPPoENSViewController(m_offstage);
    awakeFromNib();
  }
  return m_pppoeNSViewController;
}

DiagsUsageStatsNSViewController* AssistantNSViewController::loadSendDiagsUsageStatsUI() {
  if (!m_sendDiagsUsageStatsNSViewController) {
    m_sendDiagsUsageStatsNSViewController = new DiagsUsageStatsNSViewController(m_offstage);
    awakeFromNib();
  }
  return m_sendDiagsUsageStatsNSViewController;
}

void AssistantNSViewController::presentPPPoEPage() {
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({loadPPPoEUI()}, 0, true, true);
}

void AssistantNSViewController::presentDiagnosticsPage() {
  DiagsUsageStatsNSViewController* page = loadSendDiagsUsageStatsUI();
  page->setParentController(this);
  page->diagsUsageStatsUIWillAppear();
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({page}, kAssistantLayout_StackFromTop, true, true);
}

wb::Ref<wb::Dictionary> AssistantNSViewController::diagnosticsPageSettings() const {
  return m_sendDiagsUsageStatsNSViewController ? m_sendDiagsUsageStatsNSViewController->settings() : nullptr;
}

wb::Ref<wb::Dictionary> AssistantNSViewController::pppoePageSettings() const {
  return m_pppoeNSViewController ? m_pppoeNSViewController->pppoeSettings() : nullptr;
}
