// AssistantNSViewController as the state machine's delegate: what the
// window shows for the recommendation, the step pages, the setup and its
// connection questions and prompts.
#include "setup/assistant/assistant_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_verify.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_setup_options.h"
#include "engines/stepbystep/sbs_steps.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/net_topo_mini_static.h"
#include "setup/assistant/step_by_step_ns_view_controller.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// Turns the state machine's reports into headline, navigation buttons and content box views. A
// recommendation runs from the searching text through the target's picture to a result that may
// open the first step page; later steps replace that page. When setup starts, the headline is
// chosen but kept in m_settingUpStatusText until the writing state shows it. Connection questions
// note their page in m_currentUIConfigStep, which decides what a successful connection check
// changes. The helpers on top read dictionaries and treat missing or wrongly typed values as
// absent.
WB_LOG_CATEGORY_EXTERN(assistant_window);

namespace {

// A null dictionary reads like a missing key, so lookups can be nested, as in _String(_Dict(info,
// key), "name"), without a check in between.
const wb::Value* _Get(const wb::Dictionary* dictionary, const char* key) {
  return dictionary ? dictionary->get(key) : nullptr;
}

const wb::Dictionary* _Dict(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = _Get(dictionary, key);
  return value ? value->asDictionary() : nullptr;
}

// A missing key, a value of another type and an empty text all come back as the empty string, and
// callers treat that as "not given".
std::string _String(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = _Get(dictionary, key);
  return value && value->asString() ? value->asString()->str() : std::string();
}

// A missing or non-numeric value gives 0 and cannot be told from a stored 0; uiAssetsUpdated()
// reads 0 as "no product shown".
int64_t _Integer(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = _Get(dictionary, key);
  return value && value->asNumber() ? value->asNumber()->int64Value() : 0;
}

// Takes a boolean or a number, so a stored 1 or 2 counts as true. Texts and missing values are
// false.
bool _True(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = _Get(dictionary, key);
  if (value && value->asBoolean()) return value->asBoolean()->value();
  return value && value->asNumber() && value->asNumber()->int64Value() != 0;
}

QString _ProductName(uint32_t productID, int32_t deviceKind) {
  wb::Ref<wb::String> name = ProductName_CopyLocalized(productID, deviceKind, false);
  return name ? QString::fromStdString(name->str()) : QString();
}

QString _ProductNameOfRecord(const wb::Dictionary* record) {
  return _ProductName(BSUtilities_GetProductIDFromBaseStation(record), BSUtilities_GetDeviceKindFromBaseStation(record));
}

}  // namespace

QString AssistantWindow_Format(const QString& format, const QString& first, const QString& second) {
  // Named strings keep both texts alive until the format has been filled.
  const std::string a = first.toStdString();
  const std::string b = second.toStdString();
  const LocFormatArgument both[] = {LocFormatArgument(a), LocFormatArgument(b)};
  // The count depends on isNull(), not isEmpty(): an empty but non-null second text is still
  // passed as an argument.
  wb::Ref<wb::String> filled =
      LocString_FillFormat(format.toStdString(), std::span<const LocFormatArgument>(both, second.isNull() ? 1 : 2));
  return filled ? QString::fromStdString(filled->str()) : QString();
}

wb::Ref<wb::Dictionary> AssistantWindow_CopyDictionary(const wb::Dictionary* dictionary) {
  if (!dictionary) return nullptr;
  wb::ValuePtr copy = wb::ValueDeepCopy(dictionary, wb::Mutability::Immutable);
  // The copy gives up its own reference when the function returns, so the result has to retain the
  // dictionary for itself.
  return wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

// The result is borrowed from the machine's completion dictionary and not retained here, so use it
// at once and do not keep it.
const wb::Dictionary* AssistantWindow_UnconfiguredBaseStation(const AssistantUIController* machine) {
  return machine ? AutoGuessController::unconfiguredBaseStationFromGuessCompleteDict(machine->guessCompleteDict())
                 : nullptr;
}

QString AssistantWindow_QString(const wb::Value* value) {
  return value && value->asString() ? QString::fromStdString(value->asString()->str()) : QString();
}

// True even for operations whose body here is empty, such as presentUIForStepByStepResult() and
// the audio cabling question.
bool AssistantNSViewController::implements(AssistantUIDelegate::Operation) const { return true; }

// --- Progress ---

void AssistantNSViewController::assistantUpdateProgressForState(const std::string& text, int32_t state) {
  const QString line = QString::fromStdString(text);
  switch (state) {
    case kAssistantUIState_Recommending:
    case kAssistantUIState_Setup:
    case kAssistantUIState_Verifying:
      // An empty text leaves the line shown before in place.
      if (!line.isEmpty()) mainProgressText()->setText(line);
      return;
    case kAssistantUIState_StepByStep:
    case kAssistantUIState_StepByStepDone:
      if (line.isEmpty()) return;
      // Keeps the user from moving on or back while progress is shown. The left button, which
      // presentUIForStepByStepStart() makes Cancel, is not touched; the next step page enables all
      // three again.
      middleNavButton()->setEnabled(false);
      rightNavButton()->setEnabled(false);
      showProgressViewWithTopology(!targetIsAccessory(), false, false);
      mainProgressIndicator()->show();
      mainProgressText()->show();
      mainProgressText()->setText(line);
      return;
    case kAssistantUIState_Writing:
      // The headline that presentUIForSetupStatusWithRecommendationDict() prepared is shown once,
      // at the first writing report. It is reset after use, so that later reports change only the
      // progress line and not a newer headline.
      if (m_settingUpStatusText) {
        setAssistantTopTextRelayoutWindowContent(*m_settingUpStatusText, false);
        m_settingUpStatusText.reset();
      }
      if (!line.isEmpty()) mainProgressText()->setText(line);
      return;
    default:
      return;
  }
}

// --- Recommendation ---

void AssistantNSViewController::presentUIForRecommendationStatus() {
  setAssistantTopTextRelayoutWindowContent(AssistantWindow_Text("CheckingOutYourNetwork"), false);
  presentMainProgressView();
}

void AssistantNSViewController::presentUIForRecommmendationTargetInfo(const wb::Dictionary* info) {
  topoContainerView()->show();
  // A deep copy, because uiAssetsUpdated() replays this call later, when the caller's dictionary
  // may have changed or gone.
  m_lastTargetInfo = AssistantWindow_CopyDictionary(info);
  const uint32_t productID = uint32_t(_Integer(info, kRecommendationTargetInfoKey_ProductID));
  const int32_t kind = int32_t(_Integer(info, kRecommendationTargetInfoKey_DeviceKind));
  if (AssistantWindow_IsAccessoryKind(kind)) {
    displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation(
        {mainProgressView()}, kAssistantLayout_StackFromTop | kAssistantLayout_SmallMinimum, true, false);
    return;
  }
  // Placed first, so that the picture's view has its size when the picture is laid out.
  displayViewListLayoutOptionsAndResizeOwningWindowWithAnimation({topoContainerView(), mainProgressView()},
                                                                 kAssistantLayout_StackFromTop, true, false);
  wb::Ref<wb::String> name = DefaultName_ProductNameClipped(productID, kind);
  // Only the target is known at this stage. The source side is passed as zeros and nulls, and a
  // source product ID of 0 is handed on as "no source product".
  modifyTopoUIWithTargetProductID(productID, kind, name.get(), nullptr, 0, 0, nullptr, nullptr, nullptr);
}

void AssistantNSViewController::uiAssetsUpdated(const wb::Notification& note) {
  const wb::Value* product = _Get(note.userInfo.get(), "productID");
  const int64_t shown = _Integer(m_lastTargetInfo.get(), kRecommendationTargetInfoKey_ProductID);
  // Redraws only when the images belong to the product on display. With no target presented yet,
  // shown is 0 and the notification is ignored.
  if (!product || !product->asNumber() || shown == 0 || product->asNumber()->int64Value() != shown) return;
  // Holds a reference of its own: the call below assigns m_lastTargetInfo, which could otherwise
  // free the very dictionary it is still reading from.
  wb::Ref<wb::Dictionary> info = m_lastTargetInfo;
  presentUIForRecommmendationTargetInfo(info.get());
}

void AssistantNSViewController::presentUIForRecommendationResultParamDict(MXPStatus status,
                                                                          const wb::Dictionary* params) {
  const wb::Value* prompt = _Get(params, kAssistantRecommendationKey_PromptString);
  // Without a prompt text nothing changes at all: buttons, headline and page stay as they are, and
  // no first step is looked up.
  if (!prompt || !prompt->asString()) return;
  // Left and right start disabled, which leaves Cancel as the usable button. If a first step is
  // found at the end of this method, presentUIForStepByStepNextStepParamDict() enables them; on
  // the early returns they stay disabled.
  setLeftNavigationButtonEnableHide("kOtherOptions", false, targetIsAccessory());
  setMiddleNavigationButtonEnableHide("kCancel", true, false);
  setRightNavigationButtonEnableHide("kNext", false, false);
  mainProgressIndicator()->hide();
  mainProgressText()->setText(QString());

  const std::string primary = _String(params, kAssistantRecommendationKey_PrimaryRecommendation);
  const wb::Dictionary* completion = m_assistantUIController ? m_assistantUIController->guessCompleteDict() : nullptr;
  // Two recommendations replace the machine's prompt with a text about an unsupported base
  // station, the second one naming the product. All others show the prompt as it came.
  if (primary == "BSSetupRecommend_UseWBFor80211g") {
    setAssistantTopTextRelayoutWindowContent(
        AssistantWindow_TextFromTable("UnsupportedBaseStationCirrusPlus", kStringTable_WaveboxSettings), true);
  } else if (primary == "BSSetupRecommend_FirmwareUpdateRequired") {
    const wb::Dictionary* unconfigured = AutoGuessController::unconfiguredBaseStationFromGuessCompleteDict(completion);
    const QString format =
        AssistantWindow_TextFromTable("UnsupportedBaseStationFWProductName", kStringTable_WaveboxSettings);
    setAssistantTopTextRelayoutWindowContent(AssistantWindow_Format(format, _ProductNameOfRecord(unconfigured)), true);
  } else {
    setAssistantTopTextRelayoutWindowContent(AssistantWindow_QString(prompt), false);
  }
  // A cancelled search still goes on to the first step, like a successful one. Any other status
  // stops here with the headline showing.
  if (status != 0 && status != kMXPStatus_Cancelled) return;
  const wb::Dictionary* suggestion = AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion);
  WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
  wb::Ref<wb::Array> scans = wifi ? wifi->unmergedScanInfoArray() : nullptr;
  wb::Ref<wb::Dictionary> first;
  const MXPStatus found = SBSEngine_CopyFirstStepForRecommendation(suggestion, scans.get(), &first);
  // A success status with no dictionary counts as "not found" too, since the step number is read
  // from that dictionary.
  if (found != 0 || !first) {
    WB_LOG(assistant_window, kLogLevelNotice, "### no first step for the recommendation: %#m\n", found);
    return;
  }
  presentUIForStepByStepNextStepParamDict(int32_t(_Integer(first.get(), kSBSKey_Step)), first.get());
}

// --- Step pages ---

void AssistantNSViewController::presentUIForStepByStepStart() {
  // The roles shift from those of the recommendation result: Cancel moves from the middle to the
  // left, and the middle button becomes Back.
  setLeftNavigationButtonEnableHide("kCancel", true, false);
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", true, false);
}

void AssistantNSViewController::presentUIForStepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) {
  // Undoes the disabling done by the progress reports and the recommendation result. It comes
  // before the page is loaded, so that a page that disables a button while loading has the last
  // word.
  leftNavButton()->setEnabled(true);
  middleNavButton()->setEnabled(true);
  rightNavButton()->setEnabled(true);
  presentStepPage(step, params);
}

void AssistantNSViewController::presentStepPage(int32_t step, const wb::Dictionary* params) {
  changeStepByStepControllerForStep(step);
  if (!m_currentStepByStepController) return;
  // Parent and parameters go in before loadView(), so that they are in place when the page builds
  // its views.
  m_currentStepByStepController->setParentController(this);
  m_currentStepByStepController->setInParamDict(params);
  m_currentStepByStepController->loadView();
}

void AssistantNSViewController::presentUIForStepByStepResult(MXPStatus) {}

void AssistantNSViewController::modifyTopoUIWithTargetProductID(
    uint32_t targetProductID, int32_t targetDeviceKind, const wb::String* targetName, const wb::String* targetWifiName,
    uint32_t sourceProductID, int32_t sourceDeviceKind, const wb::String* sourceName, const wb::String* sourceWiFiName,
    const wb::String* connectionType) {
  if (!m_assistantUIController || !m_topoView) return;  // no picture registered: none drawn
  // The old layout is handed over and the returned one takes its place, so each call continues
  // from the layout of the one before. Do not rely on m_savedLayout while the call runs.
  m_savedLayout =
      m_assistantUIController
          ->modifyTopoUIInLayerWithLayoutAndOwningViewTargetProductIDTargetDeviceKindTargetNameTargetWiFiNameSourceProductIDSourceDeviceKindSourceNameSourceWiFiNameConnectionType(
              m_topoView->containerLayer(), std::move(m_savedLayout), this, targetProductID, targetDeviceKind,
              targetName, targetWifiName, sourceProductID ? std::optional<uint32_t>(sourceProductID) : std::nullopt,
              sourceDeviceKind, sourceName, sourceWiFiName, connectionType);
}

// --- Setup status and result ---

void AssistantNSViewController::presentUIForSetupStatusWithRecommendationDict(const wb::Dictionary* recommendation) {
  const std::string kind = _String(recommendation, kBSAutoGuess_Recommendation);
  if (kind.empty()) return;
  // The target is an unconfigured base station or, failing that, an unconfigured network; it
  // selects the product-specific suffix of the text keys.
  const wb::Dictionary* target = _Dict(recommendation, kBSAutoGuess_UnconfiguredBase);
  if (!target) target = _Dict(recommendation, kBSAutoGuess_UnconfiguredNetwork);
  const char* suffix = ProductName_GetKeySuffix(BSUtilities_GetProductID(target), BSUtilities_GetDeviceKind(target));
  const wb::Dictionary* options = m_assistantUIController ? m_assistantUIController->setupOptions() : nullptr;
  const std::string tail = std::string(".InProcess") + (suffix ? suffix : "");
  // Keys are built as kind, ".InProcess" and suffix: "BSSetupRecommend_OfferCreate" with a null
  // suffix gives "BSSetupRecommend_OfferCreate.InProcess".
  const QString base = AssistantWindow_Text((kind + tail).c_str());
  // When the setup options ask to join instead of extend, only the wording changes to that of
  // joining. The branches below still go by the original kind, so the name filled in is still that
  // of the source base station.
  const std::string formatKind =
      _True(options, kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto) ? "BSSetupRecommend_OfferJoinNetwork" : kind;
  const QString format = AssistantWindow_Text((formatKind + tail).c_str());
  // The recommendation's own source comes first; the one in the setup options is used only when it
  // has none.
  const wb::Dictionary* source = _Dict(recommendation, kBSAutoGuess_SourceBase);
  if (!source) source = _Dict(options, kBSAutoGuessSetupOptionKey_SourceBase);

  std::optional<QString> headline;
  if (kind == "BSSetupRecommend_OfferExtendWirelessly" || kind == "BSSetupRecommend_AskUserChooseBaseWireless") {
    if (source) {
      // Prefers the "raNm" entry and falls back to the record's name when that is missing or
      // empty.
      QString name = QString::fromStdString(_String(source, "raNm"));
      if (name.isEmpty()) name = AssistantWindow_QString(BSUtilities_GetName(source));
      headline = AssistantWindow_Format(format, name);
    }
  } else if (kind == "BSSetupRecommend_OfferExtendOverEthernet" || kind == "BSSetupRecommend_AskUserChooseBaseWired") {
    if (source) headline = AssistantWindow_Format(format, QString::fromStdString(_String(source, "name")));
  } else if (kind == "BSSetupRecommend_OfferCreate" || kind == "BSSetupRecommend_OfferReplaceSourceIsUnconfigurable") {
    // The network name only has to be present in the options; it is not filled into the text.
    if (_Get(options, kBSAutoGuessSetupOptionKey_NetworkName)) headline = base;
  } else if (kind == "BSSetupRecommend_OfferJoinNetwork" || kind == "BSSetupRecommend_AskUserChooseNetworkToJoin") {
    const wb::Dictionary* network = _Dict(options, kBSAutoGuessSetupOptionKey_SourceNetwork);
    if (!network) network = _Dict(recommendation, kBSAutoGuess_SourceNetwork);
    if (network) headline = AssistantWindow_Format(format, AssistantWindow_QString(WiFiUtils::scanInfoNetworkName(network)));
  } else if (kind == "BSSetupRecommend_OfferRestore" || kind == "BSSetupRecommend_OfferReplaceConfiguration") {
    headline = base;
  } else if (kind == "BSSetupRecommend_OfferReplace") {
    // Unlike the extend cases, this one looks only at the recommendation's record, not at the
    // source from the options, and it needs a "name" entry.
    const wb::Dictionary* replaced = _Dict(recommendation, kBSAutoGuess_SourceBase);
    if (replaced && _Get(replaced, "name")) headline = AssistantWindow_Format(format, QString::fromStdString(_String(replaced, "name")));
  }
  // An unknown kind or a missing source ends here: the view is not switched and a headline kept
  // earlier stays pending.
  if (!headline) return;
  // Only kept for now; assistantUpdateProgressForState() puts it up when the machine reports the
  // writing state.
  m_settingUpStatusText = *headline;
  presentSetupProgressView();
}

void AssistantNSViewController::presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus status,
                                                                                 const wb::Dictionary* info,
                                                                                 const std::string& prompt) {
  const QString completion = QString::fromStdString(prompt);
  if (status == 0) {
    const wb::Dictionary* recommendation = _Dict(info, kSetupBaseStationInfoKey_RecommendationInfo);
    if (_String(recommendation, kBSAutoGuess_Recommendation) == "BSSetupRecommend_OfferReplaceSourceIsUnconfigurable") {
      const QString replaced = QString::fromStdString(_String(_Dict(recommendation, kBSAutoGuess_SourceBase), "name"));
      const wb::Dictionary* options = m_assistantUIController ? m_assistantUIController->setupOptions() : nullptr;
      const QString fresh = QString::fromStdString(_String(options, kBSAutoGuessSetupOptionKey_BaseName));
      // The old base station is named only if both names are known and differ. "Den" replaced by
      // "Office" gives the named note; "Den" replaced by "Den" gives the general one, as the name
      // would not tell them apart.
      const QString note = !replaced.isEmpty() && !fresh.isEmpty() && replaced != fresh
                               ? AssistantWindow_Format(AssistantWindow_TextFromTable("RestoreDefaultsReplacedNamed",
                                                                                     kStringTable_WaveboxSettings),
                                                        replaced)
                               : AssistantWindow_TextFromTable("RestoreDefaultsReplaced", kStringTable_WaveboxSettings);
      // Joined through a localized format rather than by appending, so that each language decides
      // how two sentences follow each other.
      setAssistantTopTextRelayoutWindowContent(
          AssistantWindow_Format(AssistantWindow_Text("TextualSentenceConcatenator"), completion, note), true);
    } else {
      setAssistantTopTextRelayoutWindowContent(completion, false);
    }
    mainProgressText()->hide();
    showSuccessUI();
  } else if (status == kMXPStatus_Cancelled) {
    // A cancelled setup takes the same path as pressing Done and shows no error text. The button
    // changes after the branches still run.
    handleDoneButton();
  } else if (status != kMXPStatus_PromptCancelled) {
    mainProgressText()->setText(completion);
  }
  // Common to all outcomes: there is no way back after setup, so Back is hidden and Done remains.
  setMiddleNavigationButtonEnableHide("kBack", false, true);
  setRightNavigationButtonEnableHide("kDone", true, false);
  mainProgressIndicator()->hide();
}

void AssistantNSViewController::doneWithAssistantResult(MXPStatus status) {
  // The machine is dropped before the delegate hears the result. Its release waits for the next
  // pass of the main loop, because the machine may be the caller of this method and still be
  // running.
  dropAssistantController();
  if (m_delegate) m_delegate->assistantCompleteWithResult(status);
}

void AssistantNSViewController::setRemovedBaseStation(const wb::Dictionary* browseRecord) {
  if (m_delegate && m_delegate->implementsSetRemovedBaseStation()) m_delegate->setRemovedBaseStation(browseRecord);
}

// --- Connection questions ---

void AssistantNSViewController::showTellUserToPlugInEthernetForStatusParamDict(MXPStatus status,
                                                                               const wb::Dictionary*) {
  // Status 0 means there is nothing to ask, so it returns before any button, step or page changes.
  if (status == 0) return;
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", true, false);
  // Noted so that connectionVerificationSucceededForSelector() knows which page a successful check
  // belongs to.
  m_currentUIConfigStep = kAssistantConfigStep_PlugInEthernet;
  presentWaitingForWANViewWithContinueText(true);
}

void AssistantNSViewController::showTellUserToResetBroadbandDeviceForStatusParamDict(MXPStatus status,
                                                                                     const wb::Dictionary*) {
  if (status == 0) return;
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", true, false);
  m_currentUIConfigStep = kAssistantConfigStep_ResetBroadband;
  presentResetBroadbandPage();
}

void AssistantNSViewController::showAskUserForPPPoECredentialsForStatusParamDict(MXPStatus status,
                                                                                 const wb::Dictionary*) {
  // Set before the status check, so here even status 0 changes the headline, unlike in the other
  // connection questions.
  setAssistantTopTextRelayoutWindowContent(AssistantWindow_Text("PPPoESetupInfo"), true);
  if (status == 0) return;
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", true, false);
  m_currentUIConfigStep = kAssistantConfigStep_PPPoE;
  presentPPPoEPage();
}

void AssistantNSViewController::showAskUserSwapCablingForStatusParamDict(MXPStatus status,
                                                                         const wb::Dictionary* params) {
  if (status == 0) return;
  // Only Back is set up; the right button keeps the title and state it had before.
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  m_currentUIConfigStep = kAssistantConfigStep_SwapCabling;
  const wb::Dictionary* source = _Dict(params, kBSConfigurationSwapCabling_SourceBase);
  const wb::Dictionary* target = _Dict(params, kBSConfigurationSwapCabling_TargetBase);
  wb::Ref<wb::String> sourceName = DisplayName_ForBrowseRecord(source, true);
  const std::string sourceProduct = _ProductNameOfRecord(source).toStdString();
  const std::string sourceDisplay = sourceName ? sourceName->str() : std::string();
  const std::string targetProduct = _ProductNameOfRecord(target).toStdString();
  // The argument order is part of the text's contract: product of the old base station, its
  // display name, then product of the new one. A missing display name goes in as an empty text.
  wb::Ref<wb::String> text =
      LocString_FillFormat(AssistantText_Localized("SwapAllCables"), {sourceProduct, sourceDisplay, targetProduct});
  // The roles cross over: the swap's target is the unconfigured base station, its source the one
  // to be replaced. A text that could not be filled becomes an empty status.
  displaySwapUIWithUnconfiguredBaseAndBaseToReplaceAndStatusString(
      target, source, text ? QString::fromStdString(text->str()) : QString());
}

void AssistantNSViewController::showAskUserPluginAudioCablingForStatusParamDict(MXPStatus, const wb::Dictionary*) {}

void AssistantNSViewController::connectionVerificationSucceededForSelector(int32_t selector) {
  const QString joined = AssistantWindow_Format(AssistantWindow_Text("TextualSentenceConcatenator"),
                                                AssistantWindow_Text("WANPluginSuccess"),
                                                AssistantWindow_Text("WaitingForInternetAccess"));
  switch (m_currentUIConfigStep) {
    case kAssistantConfigStep_SwapCabling:
      mainProgressText()->setText(joined);
      presentSetupProgressView();
      // Clearing the step makes a repeated success report fall through to the default case, so the
      // view is not switched twice.
      m_currentUIConfigStep = 0;
      return;
    case kAssistantConfigStep_ResetBroadband:
      // The reset page goes away only for selector 4; a success for any other selector leaves it
      // up and the step set.
      if (selector != 4) return;
      presentSetupProgressView();
      m_currentUIConfigStep = 0;
      return;
    case kAssistantConfigStep_PlugInEthernet:
      // The page stays up and the step stays set, so a further report just writes the same text
      // again.
      mainProgressText()->setText(joined);
      return;
    default:
      return;
  }
}

// --- Additional-configuration prompts ---

void AssistantNSViewController::showUIConfigPromptToSendDiagsUsageStatsWithParamDict(const wb::Dictionary*) {
  setAssistantTopTextRelayoutWindowContent(
      AssistantWindow_TextFromTable("DiagsAndUsageTitle", kStringTable_WaveboxSettings), false);
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", false, false);
  m_currentUIConfigStep = kAssistantConfigStep_Diagnostics;
  presentDiagnosticsPage();
}

void AssistantNSViewController::showUIConfigPromptForGuestNetConfigWithParamDict(const wb::Dictionary* params) {
  setMiddleNavigationButtonEnableHide("kBack", true, false);
  setRightNavigationButtonEnableHide("kNext", false, false);
  m_currentUIConfigStep = kAssistantConfigStep_GuestNetwork;
  wb::Ref<wb::Dictionary> pageParams = wb::Dictionary::create();
  // Renames the prompt's entries to the keys that step pages read. The order matters: with a
  // target base but no base name, the page gets the target base alone, even if a network name was
  // given.
  const std::pair<const char*, const char*> keys[] = {
      {kSBSKey_TargetBase, kBSConfigurationUIConfig_TargetBaseKey},
      {kSBSKey_BaseName, kBSConfigurationUIConfig_BaseNameKey},
      {kSBSKey_NetworkName, kBSConfigurationUIConfig_NetworkameKey},
  };
  for (const auto& [pageKey, promptKey] : keys) {
    wb::Value* value = params ? params->get(promptKey) : nullptr;
    if (!value) break;  // the list ends at the first missing value
    // Shares the prompt's value by adding a reference; it is not copied.
    pageParams->set(pageKey, wb::ValuePtr::retain(value));
  }
  // Goes straight to presentStepPage() because presentUIForStepByStepNextStepParamDict() would
  // enable the Next button that was just disabled. With null params the page is still presented,
  // with an empty dictionary.
  presentStepPage(eSBSStep_Guest_Config, pageParams.get());
}
