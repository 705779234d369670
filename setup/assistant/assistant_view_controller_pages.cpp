// AssistantNSViewController's question pages: the Internet page (plug in
// the WAN cable, reset the broadband device, swap the cabling), the PPPoE
// page and the diagnostics page, each shown under the progress texts.
#include "setup/assistant/assistant_view_controller.h"

#include "setup/assistant/assistant_view_controller_internal.h"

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

void AssistantNSViewController::presentResetBroadbandPage() {}
void AssistantNSViewController::presentPPPoEPage() {}
void AssistantNSViewController::presentDiagnosticsPage() {}
wb::Ref<wb::Dictionary> AssistantNSViewController::diagnosticsPageSettings() const { return nullptr; }
wb::Ref<wb::Dictionary> AssistantNSViewController::pppoePageSettings() const { return nullptr; }
