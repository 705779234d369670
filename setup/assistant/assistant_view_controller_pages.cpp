// AssistantNSViewController's question pages: the Internet page (plug in
// the WAN cable, reset the broadband device, swap the cabling), the PPPoE
// page and the diagnostics page, each shown under the progress texts.
#include "setup/assistant/assistant_view_controller.h"

#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/diags_usage_stats_view_controller.h"
#include "setup/assistant/internet_view_controller.h"
#include "setup/assistant/pppoe_view_controller.h"

#include <QLabel>
#include <QProgressBar>

namespace {
// Fills the content box with the question pages. The load functions create their page on first
// use, parented to the off-stage widget, and return the same page afterwards; the present
// functions fill a page, fit it and hand it to the shared display call. The Internet page serves
// cable waiting, cable swapping and broadband reset, and the first two add the progress line. The
// settings functions read a page's answers back without creating it.
constexpr int kInternetMessageWidth = 510;
}  // namespace

InternetNSViewController* AssistantNSViewController::loadInternetUI() {
  if (!m_internetNSViewController) {
    m_internetNSViewController = new InternetNSViewController(m_offstage);
    // The pointer is already set here, so a nested loadInternetUI() would return this page instead
    // of making a second one.
    awakeFromNib();
  }
  return m_internetNSViewController;
}

void AssistantNSViewController::adjustInternetViewAndMessageAccordingToHISpecs() {
  InternetNSViewController* page = loadInternetUI();
  const int width = mainContentBox()->width();
  page->resize(width, page->height());
  QLabel* message = page->internetMessage();
  // Integer division: a box 600 wide puts the message at x = 45. In a box narrower than 510 x
  // turns negative and the message overhangs both sides equally.
  message->setGeometry((width - kInternetMessageWidth) / 2, message->y(), kInternetMessageWidth, message->height());
  page->adjustInternetMessageSize();  // the message's height at its new width
}

void AssistantNSViewController::showWaitingProgress(const char* progressKey) {
  mainProgressText()->setText(AssistantWindow_Text(progressKey));
  // Shown explicitly because other presentations hide the text and the spinner.
  mainProgressText()->show();
  mainProgressIndicator()->show();
  // Fitted before the views are placed, so that the layout works with the page's final width and
  // message height.
  adjustInternetViewAndMessageAccordingToHISpecs();
  // Stacked from the bottom: the progress view keeps its distance from the box's bottom.
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({mainProgressView(), loadInternetUI()}, 0, true, true);
}

void AssistantNSViewController::presentWaitingForWANViewWithContinueText(bool includeContinueText) {
  // The page is filled first, since showWaitingProgress() then measures its message. Without a
  // machine the base station passed is null.
  loadInternetUI()->presentWANPluginUIForBaseStationDictIncludeContinueText(
      AssistantWindow_UnconfiguredBaseStation(m_assistantUIController.get()), includeContinueText);
  showWaitingProgress("WaitingForWANPlugin");
}

void AssistantNSViewController::displayWaitingForWANUI() { presentWaitingForWANViewWithContinueText(false); }

void AssistantNSViewController::displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
    const wb::Dictionary* unconfigured, const wb::Dictionary* toReplace, const QString& status) {
  loadInternetUI()->presentSwapNewBaseStationToModemUIForBaseStationDictReplacingBaseStationDictWithStatusString(
      unconfigured, toReplace, &status);
  showWaitingProgress("SwapCablesWaiting");
}

void AssistantNSViewController::presentResetBroadbandPage() {
  InternetNSViewController* page = loadInternetUI();
  page->presentInternetDisconnectedUIForBaseStationDict(
      AssistantWindow_UnconfiguredBaseStation(m_assistantUIController.get()));
  // Called directly because this page appears without the progress line.
  adjustInternetViewAndMessageAccordingToHISpecs();
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({page}, 0, true, true);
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
  // Set before the page is told that it will appear, so that it can reach its parent from then on.
  page->setParentController(this);
  page->diagsUsageStatsUIWillAppear();
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({page}, kAssistantLayout_StackFromTop, true, true);
}

// Null means that the page was never loaded in this assistant, so the question was not put.
wb::Ref<wb::Dictionary> AssistantNSViewController::diagnosticsPageSettings() const {
  return m_sendDiagsUsageStatsNSViewController ? m_sendDiagsUsageStatsNSViewController->settings() : nullptr;
}

wb::Ref<wb::Dictionary> AssistantNSViewController::pppoePageSettings() const {
  return m_pppoeNSViewController ? m_pppoeNSViewController->pppoeSettings() : nullptr;
}
