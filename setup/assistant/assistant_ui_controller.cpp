/*
 * Runs the setup assistant as a state machine, m_state, over three engines reached through
 * m_fronts: the recommendation, the setup and the step-by-step dialogue. Their callbacks arrive
 * here, become localized lines, prompts or results, and go on to m_delegate if it takes them. A
 * run starts with startAutoGuess, whose completion shows a recommendation; the user then starts
 * the setup from it or through the dialogue, and doneWithAssistant ends the run. m_setupOptions
 * carries the answers between these phases, and m_lastAssociatedInfo remembers the Wi-Fi network
 * to return to after a failure.
 */
#include "setup/assistant/assistant_ui_controller.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/preferences_boolean.h"
#include "device/bsref/bsref.h"
#include "engines/assistant/assistant_redaction.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_setup_options.h"
#include "setup/controllers/assistant_texts.h"
#include "setup/controllers/front_values.h"
#include "core/wifi/wifi_utils.h"
#include "setup/controllers/wb_setup_controller.h"

WB_LOG_CATEGORY_DEFINE(assistant_ui, "assistant_ui", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;
using Op = AssistantUIDelegate::Operation;

namespace {

constexpr MXPStatus kStatusBadState = -6709;
constexpr MXPStatus kStatusNotReady = -6718;
constexpr MXPStatus kStatusNothingRunning = -6720;
constexpr MXPStatus kStatusAlreadyPresent = -6721;
constexpr MXPStatus kStatusCancelled = -6723;
constexpr MXPStatus kStatusNoRecommendation = -6727;
constexpr MXPStatus kStatusCannotCreate = -6728;
constexpr MXPStatus kStatusBack = -6769;
constexpr MXPStatus kStatusBadParam = -6705;
constexpr MXPStatus kStatusNoPassword = -16;

// The PPPoE bit of an unconfigured base's "syFl".
constexpr int64_t kPPPoEDetectedFlag = int64_t(1) << 10;

// The localized text of `key`; formatted with `parameter` when `formatted`
// (empty without a parameter).
std::string _Text(const char* key, const String* parameter, bool formatted) {
  if (!formatted) return AssistantText_Localized(key);
  if (!parameter) return std::string();
  Ref<String> text = LocString_FillFormat(AssistantText_Localized(key), {parameter->str()});
  // A format that can't be filled gives an empty line, not a null one.
  return text ? text->str() : std::string();
}

// Gives 0 for a missing dictionary, a missing key or a value that is not a number. Callers can't
// tell these from a stored 0, which suits the flag words and error codes read with it.
int64_t _Integer(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  return number ? number->int64Value() : 0;
}

// Accepts just a Boolean value; a number 1 under the key counts as false.
bool _True(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  return flag && flag->value();
}

// Without a value in `from`, the target keeps what it had, so defaults set earlier survive. The
// value itself is shared, not copied.
void _SetIfPresent(Dictionary* to, const char* toKey, const Dictionary* from, const char* fromKey) {
  wb::Value* value = from ? from->get(fromKey) : nullptr;
  if (value) to->set(toKey, wb::ValuePtr::retain(value));
}

}  // namespace

// Takes over the fronts. The methods below use `network` without a null check, so it must be
// given.
AssistantUIController::AssistantUIController(std::unique_ptr<AssistantEngineFronts> fronts,
                                             AssistantHostNetwork* network)
    : m_fronts(std::move(fronts)), m_network(network) {
  BSSetDefaultProfileName(LocString_FromTable("untitled", "WaveboxSettings")->str().c_str());
}

AssistantUIController::~AssistantUIController() {
  if (m_fronts) {
    // The engines were handed this object for their callbacks, so they are detached before
    // anything is dropped. Otherwise a late callback could reach an object that is being
    // destroyed.
    m_fronts->detachRecommendation();
    m_fronts->detachStepByStep();
    m_fronts->detachSetup(this);
    m_fronts->dropRecommendation();
  }
}

// False without a delegate too, so this one test guards both the null pointer and an operation the
// delegate leaves out. Calls on m_delegate have to stay behind it.
bool AssistantUIController::sends(Op operation) const { return m_delegate && m_delegate->implements(operation); }

void AssistantUIController::sendProgress(const std::string& text) {
  // Passes the state as it is now, so a caller that changes m_state has to do so before it sends
  // its line.
  if (sends(Op::UpdateProgress)) m_delegate->assistantUpdateProgressForState(text, m_state);
}

// --- Recommendation ---

MXPStatus AssistantUIController::startAutoGuess() {
  // A run can start just once from Idle, and the recommendation front must already exist.
  if (m_state != kAssistantUIState_Idle) return kStatusBadState;
  if (!m_fronts->hasRecommendation()) return kStatusNotReady;
  // Set before the run starts, so that a callback during the start already finds the right state.
  m_state = kAssistantUIState_Recommending;
  // Taken before the engine can move the computer to another network. restoreNetworkIfNeeded later
  // compares the current network with it.
  if (m_network->wifiIsOn() && m_network->isAssociatedToInfrastructureNetwork())
    m_lastAssociatedInfo = m_network->currentAssociationInfo();
  Ref<wb::Array> scanInfos = m_network->unmergedScanInfos();
  const MXPStatus status = m_fronts->runRecommendation(m_targetMACAddress.get(), m_targetScanRecord.get(),
                                                       m_targetBrowseRecord.get(), scanInfos.get(), this);
  if (status != 0) {
    WB_LOG(assistant_ui, kLogLevelError, "### recommendation start failed: %#m\n", status);
    return status;
  }
  // Reached after a successful start alone, so the delegate shows no progress page for a run that
  // failed to begin.
  if (sends(Op::RecommendationStatus)) m_delegate->presentUIForRecommendationStatus();
  return 0;
}

void AssistantUIController::autoguessUpdateTargetInfo(const Dictionary* targetInfo) {
  if (sends(Op::RecommendationTargetInfo)) m_delegate->presentUIForRecommmendationTargetInfo(targetInfo);
}

void AssistantUIController::autoguessProgressUpdatedParamString(int32_t uiSelector, const String* text) {
  std::string line;
  // Selectors 5, 7 and 9 fill `text` into their line and give an empty line without it. A selector
  // not listed also gives an empty line, and that is still sent.
  switch (uiSelector) {
    case 3: line = _Text("kProgress_Browsing", nullptr, false); break;
    case 5: line = _Text("kProgress_NetworkJoin", text, true); break;
    case 7: line = _Text("kProgress_WaitingForBase", text, true); break;
    case 9: line = _Text("kProgress_NetworkSearch", text, true); break;
    case 13: line = _Text("kIntializingServicesString", nullptr, false); break;
    case 14: line = _Text("kProgress_ExaminingRestoreProfile", nullptr, false); break;
    case 15: line = _Text("kProgress_ExaminingOtherBaseStations", nullptr, false); break;
    case 16: line = _Text("kProgress_ExaminingNewBaseStation", nullptr, false); break;
    case 17: line = _Text("kCancelingServicesString", nullptr, false); break;
    default: break;
  }
  sendProgress(line);
}

void AssistantUIController::autoguessProgressComplete(const Dictionary* completion) {
  // Kept beyond this call because the setup and the dialogue read their recommendations from it
  // later. It is retained before the front that delivered it is dropped.
  m_guessCompleteDict = completion ? Ref<Dictionary>::retain(const_cast<Dictionary*>(completion)) : nullptr;
  m_fronts->dropRecommendation();
  // Neither leaves a network nor forces anything: it rejoins the earlier network if the search
  // ended on a different one. The state is not Finishing then, so restoreNetworkDone reports
  // nothing to the delegate.
  restoreNetworkIfNeeded(false, false);
  handlePresentAutoGuessUIFromAutoGuessCompleteResult(true);
}

// Reads the kept completion and shows the recommendation. `reset` is true for a new completion and
// starts with empty options; it is false when the user comes back from a setup or the dialogue, so
// the options collected so far stay. The delegate is told in each case, with an error status if
// something was missing.
void AssistantUIController::handlePresentAutoGuessUIFromAutoGuessCompleteResult(bool reset) {
  MXPStatus status = 0;
  int64_t flags = 0;
  bool pppoe = false;
  const Dictionary* primary = nullptr;
  const String* restoreOffer = nullptr;
  const String* prompt = nullptr;
  const String* recommendation = nullptr;
  if (!m_guessCompleteDict) {
    status = kStatusBadParam;
  } else {
    if (reset) m_setupOptions = Dictionary::create();
    // Possible when `reset` is false and no options were made before.
    if (!m_setupOptions) {
      status = kStatusCannotCreate;
    } else {
      if (Preferences_GetBoolean(kAssistantDefault_SkipConnectionTesting, nullptr, nullptr))
        m_setupOptions->set(kBSAutoGuessSetupOptionKey_SkipInternetTests, wb::MakeBoolean(true));
      const Dictionary* completion = m_guessCompleteDict.get();
      primary = AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion);
      recommendation = FrontValue_String(primary, kBSAutoGuess_Recommendation);
      // Tests bit 10, which is 1024. A flag word of 1029 (1024 + 5) counts as detected, while 5
      // alone does not.
      pppoe = (_Integer(FrontValue_Dictionary(primary, kBSAutoGuess_UnconfiguredBase), "syFl") & kPPPoEDetectedFlag) != 0;
      restoreOffer = AutoGuessController::restoreOfferFromCompletionDict(completion);
      prompt = AutoGuessController::recommendationStringFromCompletionDict(completion);
      // Without a prompt text the state stays as it was and the status stays 0; the delegate
      // notices by the absent prompt key.
      if (prompt) {
        const MXPStatus guessError = static_cast<MXPStatus>(
            _Integer(FrontValue_Dictionary(completion, kAutoGuessCompletion_FullGuessResults),
                     kBSAutoGuessComplete_ErrorResult));
        // An error from the search wins over the recommendation: the flags stay 0 and the state
        // allows doneWithAssistant.
        if (guessError != 0) {
          status = guessError;
          m_state = kAssistantUIState_Failed;
        } else {
          m_state = kAssistantUIState_RecommendationShown;
          const std::string value = recommendation ? recommendation->str() : std::string();
          const Dictionary* sourceNetwork = FrontValue_Dictionary(primary, kBSAutoGuess_SourceNetwork);
          // The prompt can still be shown in this case, but the status tells the delegate that
          // there is nothing to act on.
          if (!recommendation) {
            status = kStatusNoRecommendation;
          } else if (value == kBSSetupRecommend_OfferCreate) {
            // The flags are 3 for creating a network and 1 for joining a known source network;
            // other recommendations leave them at 0.
            flags = 3;
            // The default name is filled in for a new completion alone. On the way back it would
            // overwrite a name the user has typed.
            if (reset) m_setupOptions->set(kBSAutoGuessSetupOptionKey_NetworkName, DefaultName_ForWiFiNetwork());
          } else if (value == kBSSetupRecommend_OfferJoinNetwork && sourceNetwork) {
            flags = 1;
            bool secure = false;
            Ref<String> password = m_network->passwordForNetwork(sourceNetwork, &secure);
            // Stored when the network is secure, a password was found and the completion is new,
            // for the same reason as the default name above.
            if (secure && password && reset)
              m_setupOptions->set(kBSAutoGuessSetupOptionKey_NetworkPassword, password);
          }
        }
      }
    }
  }
  // The flags and the PPPoE entry are always present. The prompt, the restore offer and the
  // recommendation are left out when null, so the delegate has to test for them.
  Ref<Dictionary> params = Dictionary::create();
  params->set(kAssistantRecommendationKey_PasswordUIFlags, wb::MakeNumber(flags));
  params->set(kAssistantRecommendationKey_PPPoEDetected, wb::MakeBoolean(pppoe));
  if (prompt) params->set(kAssistantRecommendationKey_PromptString, wb::ValuePtr::retain(const_cast<String*>(prompt)));
  if (restoreOffer)
    params->set(kAssistantRecommendationKey_RestoreOffer, wb::ValuePtr::retain(const_cast<String*>(restoreOffer)));
  if (recommendation) {
    params->set(kAssistantRecommendationKey_ActionKey, wb::ValuePtr::retain(const_cast<String*>(recommendation)));
    params->set(kAssistantRecommendationKey_PrimaryRecommendation, wb::ValuePtr::retain(const_cast<String*>(recommendation)));
  }
  if (sends(Op::RecommendationResult)) m_delegate->presentUIForRecommendationResultParamDict(status, params.get());
}

// --- Setup ---

MXPStatus AssistantUIController::registerAndStartSetup(const Dictionary* recommendation) {
  if (WB_LOG_ENABLED(assistant_ui, kLogLevelTrace)) {
    // The options hold the typed passwords: only their redacted copy is logged.
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(m_setupOptions.get(), kAssistantRedaction_Default);
    WB_LOG(assistant_ui, kLogLevelTrace, "setup options: %@\n", shown.get());
  }
  // The front must have been created by the caller; both ways into the setup call createSetup
  // first.
  const MXPStatus status = m_fronts->startSetup(recommendation, m_setupOptions.get());
  if (status != 0) {
    WB_LOG(assistant_ui, kLogLevelError, "### setup start failed: %#m\n", status);
    return status;
  }
  // The status page comes up before the settings update begins, so the progress lines of the
  // update have a place to appear. The result of that update call is what the caller gets.
  if (sends(Op::SetupStatus)) m_delegate->presentUIForSetupStatusWithRecommendationDict(recommendation);
  return m_fronts->updateSettingsAsync();
}

MXPStatus AssistantUIController::startSetupFromAutoGuessRecommendation(const Dictionary* pageResults) {
  if (m_state != kAssistantUIState_RecommendationShown) return kStatusBadState;
  if (m_fronts->hasSetup()) return kStatusAlreadyPresent;
  // Points into m_guessCompleteDict, which stays held, so it remains valid through the start of
  // the setup.
  const Dictionary* primary =
      AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(m_guessCompleteDict.get());
  if (!primary) return kStatusNoRecommendation;
  const Dictionary* network = FrontValue_Dictionary(primary, kBSAutoGuess_UnconfiguredNetwork);
  // Without an unconfigured network the kind is 0 and createSetup gets false; kinds 3 and 4 give
  // true.
  const int kind = network ? WiFiUtils::scanInfoDeviceKind(network) : 0;
  if (!m_fronts->createSetup(kind == 3 || kind == 4, this, this)) return kStatusCannotCreate;
  // Changed after the checks above, so a refused start leaves the recommendation on screen and the
  // user can try again.
  m_state = kAssistantUIState_Setup;
  if (!m_setupOptions) m_setupOptions = Dictionary::create();
  m_setupOptions->set(kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic, wb::MakeBoolean(true));
  // Moves the page's answers from the dialogue's key names to the setup's. A key the page left out
  // keeps the earlier option, for instance the default network name chosen with the
  // recommendation.
  if (pageResults) {
    Dictionary* options = m_setupOptions.get();
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_BaseName, pageResults, kSBSKey_BaseName);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_BasePassword, pageResults, kSBSKey_BasePassword);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_SonacastPassword, pageResults, kSBSKey_SonacastPassword);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_NetworkName, pageResults, kSBSKey_NetworkName);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_NetworkPassword, pageResults, kSBSKey_NetworkPassword);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_SourceNetwork, pageResults, kSBSKey_SourceNetwork);
    _SetIfPresent(options, kBSAutoGuessSetupOptionKey_SourceBase, pageResults, kSBSKey_SourceBase);
    // The one entry taken from the recommendation instead of the page, under the same key on both
    // sides.
    _SetIfPresent(options, kBSAutoGuess_UnconfiguredNetwork, primary, kBSAutoGuess_UnconfiguredNetwork);
  }
  return registerAndStartSetup(primary);
}

MXPStatus AssistantUIController::startSetupFromStepByStepResults(const Dictionary* results) {
  if (m_fronts->hasSetup()) return kStatusAlreadyPresent;
  Ref<Dictionary> recommendation;
  Ref<Dictionary> options;
  // The results are translated before a front is created, so a failure here leaves no setup behind
  // to drop.
  const MXPStatus status = SBSEngine_CopySetupOptionsFromResults(results, &recommendation, &options);
  if (status != 0) return status;
  if (!recommendation) return kStatusNoRecommendation;
  if (!m_fronts->createSetup(false, this, this)) return kStatusCannotCreate;
  m_state = kAssistantUIState_Setup;
  // A deep copy with mutable containers, so later changes to m_setupOptions can't reach the
  // translated options. If the copy is not a dictionary, the setup starts with empty options.
  wb::ValuePtr copy = wb::ValueDeepCopy(options.get(), wb::Mutability::MutableContainers);
  m_setupOptions = copy && copy->asDictionary() ? Ref<Dictionary>::retain(copy->asDictionary()) : Dictionary::create();
  return registerAndStartSetup(recommendation.get());
}

// Tells the setup which of its notices this object takes: progress and completion. The others are
// declined here.
bool AssistantUIController::implements(SetupUIDelegate::Operation operation) const {
  return operation == SetupUIDelegate::Operation::ProgressUpdated ||
         operation == SetupUIDelegate::Operation::SetupComplete;
}

void AssistantUIController::setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus,
                                                                             const Dictionary* params,
                                                                             WBSetupController*) {
  const String* parameter = FrontValue_String(params, "BSAssistantProgressKey_StringParameter");
  std::string line;
  // The numbers are the setup's own and can't share a table with the recommendation's: 13 hands
  // over a removed base here but is a text line there. Some cases also move m_state, and this has
  // to happen before the line is sent with it.
  switch (selector) {
    case 5: line = _Text("kProgress_NetworkJoin", parameter, true); break;
    case 7: line = _Text("kProgress_WaitingForBase", parameter, true); break;
    case 9: line = _Text("kProgress_NetworkSearch", parameter, true); break;
    case 12: line = _Text("kProgress_Start", nullptr, false); break;
    case 13:
      if (sends(Op::SetRemovedBaseStation))
        m_delegate->setRemovedBaseStation(FrontValue_Dictionary(params, "kBSConfigurationSetupComplete_RemovedBase"));
      break;
    case 16: line = _Text("kProgress_ReadSettings", parameter, true); break;
    case 18: line = _Text("kProgress_WriteSettings", parameter, true); break;
    case 19: line = _Text("kProgress_BaseReady", parameter, true); break;
    case 20:
      // The state changes even when no parameter came and the line is empty.
      // presentUIForConnectionVerificationResultWithOptions accepts an answer in this state alone.
      m_state = kAssistantUIState_Verifying;
      if (parameter) line = _Text("kProgress_VerifyConnection", nullptr, false);
      break;
    case 22:
      m_state = kAssistantUIState_Verifying;
      if (parameter) line = _Text("kProgress_PluginConnection", nullptr, false);
      break;
    case 21:
    // Ends the checking phase begun by 20 or 22; an answer to a connection prompt that comes after
    // this is ignored.
    case 23: m_state = kAssistantUIState_Setup; break;
    case 24: m_state = kAssistantUIState_Writing; break;
    default: break;
  }
  sendProgress(line);
}

// Unlike the progress delegate above, this one takes each operation of its interface.
bool AssistantUIController::implements(SetupUIConfigDelegate::Operation) const { return true; }

void AssistantUIController::setupUIConfigConnectionStatusUpdatedStatusParamDictForController(
    int32_t selector, MXPStatus status, const Dictionary* params, WBSetupController*) {
  presentUIForConnectionVerification(selector, status, params);
}

// Serves both outcomes of a connection check. Status 0 is good news and is passed on just while
// Verifying; any other status asks the user to do something, chosen by the selector.
void AssistantUIController::presentUIForConnectionVerification(int32_t selector, MXPStatus status,
                                                               const Dictionary* params) {
  if (status == 0) {
    if (m_state == kAssistantUIState_Verifying && sends(Op::ConnectionVerificationSucceeded))
      m_delegate->connectionVerificationSucceededForSelector(selector);
    return;
  }
  // Runs for any failure, before the prompt, even if the selector has no prompt below. Its
  // counterpart, the post hook, comes with the answer in deliverSetupUIConfigResult.
  if (sends(Op::PromptPreHook)) m_delegate->showUIConfigPromptPreHook();
  switch (selector) {
    case 1:
      if (sends(Op::TellUserToPlugInEthernet)) m_delegate->showTellUserToPlugInEthernetForStatusParamDict(status, params);
      break;
    case 2:
    case 4:
      if (sends(Op::TellUserToResetBroadbandDevice))
        m_delegate->showTellUserToResetBroadbandDeviceForStatusParamDict(status, params);
      break;
    case 3:
      if (sends(Op::AskUserForPPPoECredentials)) m_delegate->showAskUserForPPPoECredentialsForStatusParamDict(status, params);
      break;
    case 5:
      if (sends(Op::AskUserSwapCabling)) m_delegate->showAskUserSwapCablingForStatusParamDict(status, params);
      break;
    case 6:
      if (sends(Op::AskUserPluginAudioCabling)) m_delegate->showAskUserPluginAudioCablingForStatusParamDict(status, params);
      break;
    default: break;
  }
}

void AssistantUIController::setupUIConfigPromptParamDictForController(int32_t selector, const Dictionary* params,
                                                                      WBSetupController*) {
  // Opens the way for showUIConfigPromptResultWithOptions, which ignores answers in any other
  // state.
  m_state = kAssistantUIState_ConfigPrompt;
  if (selector == 7) {
    if (sends(Op::PromptPreHook)) m_delegate->showUIConfigPromptPreHook();
    if (sends(Op::PromptToSendDiagsUsageStats)) m_delegate->showUIConfigPromptToSendDiagsUsageStatsWithParamDict(params);
  } else if (selector == 8) {
    if (sends(Op::PromptPreHook)) m_delegate->showUIConfigPromptPreHook();
    if (sends(Op::PromptForGuestNetConfig)) m_delegate->showUIConfigPromptForGuestNetConfigWithParamDict(params);
  }
}

// Shared end of both kinds of prompt: the setup gets the answer first, then the delegate may put
// its prompt away.
void AssistantUIController::deliverSetupUIConfigResult(MXPStatus status, const Dictionary* options) {
  m_fronts->setupUIConfigResult(status, options);
  if (sends(Op::PromptPostHook)) m_delegate->showUIConfigPromptPostHook();
}

void AssistantUIController::presentUIForConnectionVerificationResultWithOptions(MXPStatus status,
                                                                               const Dictionary* options) {
  // Drops an answer that comes too late, after the setup is gone or has moved on. The state is
  // left at Verifying, since the setup itself reports when checking ends.
  if (!m_fronts->hasSetup() || m_state != kAssistantUIState_Verifying) return;
  deliverSetupUIConfigResult(status, options);
}

void AssistantUIController::showUIConfigPromptResultWithOptions(MXPStatus status, const Dictionary* options) {
  if (!m_fronts->hasSetup() || m_state != kAssistantUIState_ConfigPrompt) return;
  deliverSetupUIConfigResult(status, options);
  // Unlike the connection answer above, this one closes the prompt's state, so a second answer to
  // the same prompt is ignored.
  m_state = kAssistantUIState_Setup;
}

// Ends a setup in one of two ways. A real result, good or bad, is final and also drops the
// dialogue; going back keeps the earlier choices and returns to where the setup was started from.
void AssistantUIController::setupCompleteWithResultBaseStationInfoForController(MXPStatus result,
                                                                                const Dictionary* info,
                                                                                WBSetupController*) {
  // A cancelled setup is treated as going back, so the assistant stays open instead of ending in
  // failure.
  if (result == kStatusCancelled) result = kStatusBack;
  if (result != kStatusBack) {
    m_state = result == 0 ? kAssistantUIState_Succeeded : kAssistantUIState_Failed;
    // The computer is meant to stay on the new network, so the old one is forgotten and can't be
    // rejoined later.
    if (result == 0) m_lastAssociatedInfo = nullptr;
  }
  // The result and its text are handed over before dropSetup, while the setup that reported `info`
  // still exists.
  if (sends(Op::SetupResult))
    m_delegate->presentUIForSetupResultBaseStationInfoWithPrompt(result, info,
                                                                 setupPromptStringForBaseInfoAndResult(info, result));
  m_fronts->dropSetup();
  if (result != kStatusBack) {
    m_fronts->dropStepByStep();
    return;
  }
  // A dialogue that still exists is the one that led to this setup, so it is resumed. The page is
  // presented first, so the resumed step has somewhere to show.
  if (m_fronts->hasStepByStep()) {
    m_state = kAssistantUIState_StepByStep;
    if (sends(Op::StepByStepStart)) m_delegate->presentUIForStepByStepStart();
    m_fronts->resumeStepByStep();
  } else {
    // Passes false to keep the options the user already gave.
    handlePresentAutoGuessUIFromAutoGuessCompleteResult(false);
  }
}

std::string AssistantUIController::setupPromptStringForBaseInfoAndResult(const Dictionary* info,
                                                                         MXPStatus result) const {
  // A success without information gives the general error text as well, since there is nothing to
  // build a completion text from.
  if (result != 0 || !info) return AssistantText_Localized("kSetup_SetupRecommendationErrorGeneric");
  const Dictionary* recommendationInfo = FrontValue_Dictionary(info, kSetupBaseStationInfoKey_RecommendationInfo);
  const std::string recommendation = FrontValue_Text(recommendationInfo, kBSAutoGuess_Recommendation);
  const String* sourceName =
      FrontValue_String(FrontValue_Dictionary(recommendationInfo, kBSAutoGuess_SourceBase), "name");
  const Dictionary* general = FrontValue_Dictionary(info, kSetupBaseStationInfoKey_GeneralInfo);
  const uint32_t productID = static_cast<uint32_t>(_Integer(general, "syWV"));
  const String* deviceName = FrontValue_String(general, "syNm");
  const Dictionary* browse = FrontValue_Dictionary(info, kSetupBaseStationInfoKey_BrowseRecord);
  // Joining through the extend option uses the join text, whatever the recommendation was.
  const std::string key = _True(m_setupOptions.get(), kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto)
                              ? std::string(kBSSetupRecommend_OfferJoinNetwork)
                              : recommendation;
  // Looks up the text and fills in `value`. Without a value, or if filling fails, the unfilled
  // format is returned, so a success always shows whatever text the key gives.
  const auto filled = [](const std::string& textKey, const String* value) {
    const std::string format = AssistantText_Localized(textKey);
    if (!value) return format;
    Ref<String> text = LocString_FillFormat(format, {value->str()});
    return text ? text->str() : format;
  };
  if (key == kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable || key == kBSSetupRecommend_OfferCreate)
    return filled(key + ".Complete", FrontValue_String(m_setupOptions.get(), kBSAutoGuessSetupOptionKey_NetworkName));
  if (key == kBSSetupRecommend_OfferJoinNetwork || key == kBSSetupRecommend_AskUserChooseNetworkToJoin) {
    // A null suffix is possible and must not be added to the string, so the key then ends at
    // ".Complete". The name comes from the radio information, the network the base is really on.
    const char* suffix = ProductName_GetKeySuffix(productID, BSUtilities_GetDeviceKind(browse));
    return filled(key + ".Complete" + (suffix ? suffix : ""),
                  FrontValue_String(FrontValue_Dictionary(info, kSetupBaseStationInfoKey_RadioInfo), "raNm"));
  }
  if (key == kBSSetupRecommend_OfferRestore) {
    // The restore text finds the device kind through a different function from the other texts and
    // names the device, not the network.
    const char* suffix = ProductName_GetKeySuffix(productID, BSUtilities_GetDeviceKindFromBaseStation(browse));
    return filled(key + ".Complete" + (suffix ? suffix : ""), deviceName);
  }
  // The shipped tables give every other recommendation a completion text of
  // its own per product family, like the restore offer's.
  const char* suffix = ProductName_GetKeySuffix(productID, BSUtilities_GetDeviceKind(browse));
  // Prefers the name of the source base and falls back to the name of the device that was set up.
  return filled(key + ".Complete" + (suffix ? suffix : ""), sourceName ? sourceName : deviceName);
}

// --- Manual path ---

MXPStatus AssistantUIController::startStepByStepFromAutoGuessRecommendation() {
  if (m_state != kAssistantUIState_RecommendationShown) return kStatusBadState;
  if (m_fronts->hasStepByStep()) return kStatusAlreadyPresent;
  // Both recommendations passed on below point into this dictionary, which stays held for the
  // whole dialogue.
  const Dictionary* completion = m_guessCompleteDict.get();
  const Dictionary* primary = AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion);
  if (!primary) return kStatusNoRecommendation;
  if (!m_fronts->createStepByStep(this)) return kStatusCannotCreate;
  m_state = kAssistantUIState_StepByStep;
  // Presented before the engine starts, so that its first step finds the dialogue's page ready.
  if (sends(Op::StepByStepStart)) m_delegate->presentUIForStepByStepStart();
  // Hands over the options made for the recommendation too, so the dialogue can start from what is
  // already known.
  return m_fronts->startStepByStep(AutoGuessController::restoreRecommendationDictionaryFromCompletionDict(completion),
                                   primary, m_setupOptions.get());
}

void AssistantUIController::stepByStepNextStepParamDict(int32_t step, const Dictionary* params) {
  if (sends(Op::StepByStepNextStep)) m_delegate->presentUIForStepByStepNextStepParamDict(step, params);
}

void AssistantUIController::presentUIForStepByStepNextStepResultWithOptions(MXPStatus status,
                                                                            const Dictionary* options) {
  // An answer that comes after the dialogue was cancelled or has moved on to a setup is dropped.
  if (m_state == kAssistantUIState_StepByStep) m_fronts->stepByStepNextStepResult(status, options);
}

void AssistantUIController::stepByStepProgressUpdatedStatusParamString(uint32_t selector, MXPStatus,
                                                                       const String* text) {
  std::string line;
  // Selectors 5, 7 and 9 need `text` for their line. As with the other two progress tables, an
  // unlisted selector sends an empty line.
  switch (selector) {
    case 1: line = _Text("kPerformingWiFiScanString", nullptr, false); break;
    case 3: line = _Text("kProgress_Browsing", nullptr, false); break;
    case 5: line = _Text("kProgress_NetworkJoin", text, true); break;
    case 7: line = _Text("kProgress_WaitingForBase", text, true); break;
    case 9: line = _Text("kProgress_NetworkSearch", text, true); break;
    default: break;
  }
  sendProgress(line);
}

// Sorts the end of the dialogue. Success goes on to a setup, going back shows the recommendation
// again, and a failure is reported first and then also leads back to the recommendation.
void AssistantUIController::stepByStepCompleteWithResultParamDict(MXPStatus status, const Dictionary* result) {
  if (status != kStatusBack) {
    m_state = status == kStatusCancelled ? kAssistantUIState_Failed : kAssistantUIState_StepByStepDone;
    if (sends(Op::StepByStepResult)) m_delegate->presentUIForStepByStepResult(status);
    if (status == 0) {
      if (result) startSetupFromStepByStepResults(result);
      // Returns without dropping the dialogue, because a setup that is cancelled later resumes it.
      // It is dropped when that setup ends for good.
      return;
    }
  }
  // The options are kept. If the completion still has its prompt and no error, this also sets the
  // state back to RecommendationShown, replacing the one set above.
  handlePresentAutoGuessUIFromAutoGuessCompleteResult(false);
  m_fronts->dropStepByStep();
}

// --- Cancel and done ---

MXPStatus AssistantUIController::cancelCurrentAssistantState(bool force) {
  MXPStatus status = 0;
  // What is running decides how it is cancelled, in a fixed order: the recommendation, then the
  // setup, then the dialogue.
  if (m_state == kAssistantUIState_Recommending && m_fronts->hasRecommendation()) {
    status = m_fronts->cancelRecommendation();
    // Nothing was left to stop, so no completion will follow. The front is dropped here and the
    // cancel counts as successful.
    if (status == kStatusNothingRunning) {
      m_state = kAssistantUIState_Failed;
      m_fronts->dropRecommendation();
      status = 0;
    }
  } else if (m_fronts->hasSetup()) {
    // The setup is waiting for the user, so the cancel is given to it as the answer. The Held
    // status tells the caller that the end is still to come through the setup's completion.
    if (m_state == kAssistantUIState_ConfigPrompt) {
      showUIConfigPromptResultWithOptions(kStatusCancelled, nullptr);
      status = kAssistantStatus_Held;
    } else if (m_state == kAssistantUIState_Verifying) {
      presentUIForConnectionVerificationResultWithOptions(kStatusCancelled, nullptr);
      status = kAssistantStatus_Held;
    } else if (m_state == kAssistantUIState_Setup) {
      status = m_fronts->cancelSetup();
      // Same as for the recommendation: with nothing running, this is the end. Otherwise the
      // completion callback drops the front.
      if (status == kStatusNothingRunning) {
        m_state = kAssistantUIState_Failed;
        m_fronts->dropSetup();
        status = 0;
      }
    }
  } else if (m_fronts->hasStepByStep() && m_state == kAssistantUIState_StepByStep) {
    status = m_fronts->cancelStepByStep();
    // A cancelled dialogue ends at once, so its front goes here and not in a callback.
    if (status == 0) {
      m_state = kAssistantUIState_Failed;
      m_fronts->dropStepByStep();
    }
  } else {
    // Nothing was under way. Failed is an end state, so doneWithAssistant can follow.
    m_state = kAssistantUIState_Failed;
  }
  m_network->cancelAsync();
  // A forced cancel doesn't wait for the engines: it detaches them so that no later callback comes
  // in, sets the end state and reports success whatever the cancel returned.
  if (!force) return status;
  WB_LOG(assistant_ui, kLogLevelNotice, "forcing cancel state cancel err: %#m\n", status);
  m_state = kAssistantUIState_Failed;
  m_fronts->detachRecommendation();
  m_fronts->detachStepByStep();
  if (m_fronts->hasSetup()) m_fronts->detachSetup(this);
  return 0;
}

MXPStatus AssistantUIController::doneWithAssistant(bool forceQuit) {
  // Accepts the two end states alone. Finishing, set below, makes a second call fail instead of
  // starting another restore.
  if (m_state != kAssistantUIState_Succeeded && m_state != kAssistantUIState_Failed) return kStatusBadState;
  const bool fromFailure = m_state == kAssistantUIState_Failed;
  // Remembered for restoreNetworkDone, which then reports a cancel instead of the result of the
  // join.
  m_canceling = fromFailure;
  // Set before the restore starts, because restoreNetworkDone reports to the delegate in this
  // state alone.
  m_state = kAssistantUIState_Finishing;
  // After a success the computer stays on its new network. After a failure, Held means that a join
  // is under way and doneWithAssistantResult ends the run if the delegate takes it.
  if (fromFailure && restoreNetworkIfNeeded(true, forceQuit)) {
    WB_LOG(assistant_ui, kLogLevelNotice, "Holding up done, until restore is complete\n");
    return kAssistantStatus_Held;
  }
  WB_LOG(assistant_ui, kLogLevelNotice, "No restore needed - done\n");
  return 0;
}

// --- Restoring the previous network ---

bool AssistantUIController::restoreNetworkIfNeeded(bool disassociate, bool forceQuit) {
  // The result of this method says whether a join has started and its completion is still to come.
  // False means the caller has nothing to wait for, whether or not anything was done.
  if (!m_network->wifiIsOn()) return false;
  if (m_lastAssociatedInfo) {
    Ref<Dictionary> current = m_network->currentAssociationInfo();
    const std::string previousName = FrontValue_Text(m_lastAssociatedInfo.get(), "SSID_STR");
    // Compares names, not access points, so having moved to another base of the same network needs
    // no restore.
    if (previousName == FrontValue_Text(current.get(), "SSID_STR")) return false;
    // A join takes time that a forced quit doesn't have, so the assistant's network is just left.
    if (forceQuit) {
      m_network->disassociateSync();
      return false;
    }
    const MXPStatus status = startRestoreNetwork(FrontValue_String(m_lastAssociatedInfo.get(), "SSID_STR"));
    // A missing password and any other failure both end in false, as no completion would follow.
    if (status == kStatusNoPassword) return false;
    return status == 0;
  }
  // The computer was on no remembered network before, so there is nothing to rejoin. Leaving the
  // present one is done on request alone.
  if (m_network->currentAssociationInfo() && (disassociate || forceQuit)) m_network->disassociateSync();
  return false;
}

MXPStatus AssistantUIController::startRestoreNetwork(const String* name) {
  if (!name) return kStatusBadParam;
  // Looks for the very access point used before and falls back to any one with the same name.
  Ref<Dictionary> record = m_network->scanInfoForMACAddress(FrontValue_String(m_lastAssociatedInfo.get(), "BSSID"));
  if (!record) record = m_network->scanInfoForName(name);
  MXPStatus status;
  if (record) {
    WB_LOG(assistant_ui, kLogLevelNotice, " restoring with scan info \n");
    bool secure = false;
    Ref<String> password = m_network->passwordForNetwork(record.get(), &secure);
    // A join to a secure network without its password is not even tried.
    if (secure && !password) return kStatusNoPassword;
    status = m_network->joinWithScanInfo(record.get(), password.get());
  } else {
    WB_LOG(assistant_ui, kLogLevelNotice, " restoring with name only \n");
    // Neither search found the network, so it is asked for by name, without scan details or a
    // password.
    status = m_network->joinWithName(name);
  }
  if (status != 0) return status;
  // Set for a join that has started, so restoreNetworkDone takes exactly one result for it.
  m_awaitingRestore = true;
  return 0;
}

void AssistantUIController::restoreNetworkDone(MXPStatus status) {
  // Results of joins that this object did not start as a restore are ignored.
  if (!m_awaitingRestore) return;
  m_awaitingRestore = false;
  // A restore that followed a recommendation ends here in silence, because the assistant is still
  // in use.
  if (m_state != kAssistantUIState_Finishing || !sends(Op::DoneWithAssistantResult)) return;
  if (m_canceling) {
    m_canceling = false;
    // The user gave up a failed run, so the delegate hears of a cancel even if the old network was
    // rejoined. The flag is cleared first and counts once.
    status = kStatusCancelled;
  }
  m_delegate->doneWithAssistantResult(status);
}

// --- Topology picture ---

std::unique_ptr<NetTopoMiniStaticLayout> AssistantUIController::
    modifyTopoUIInLayerWithLayoutAndOwningViewTargetProductIDTargetDeviceKindTargetNameTargetWiFiNameSourceProductIDSourceDeviceKindSourceNameSourceWiFiNameConnectionType(
        QObject* layer, std::unique_ptr<NetTopoMiniStaticLayout> layout, QObject* owningView, uint32_t targetProductID,
        int32_t targetDeviceKind, const String* targetName, const String* targetWiFiName,
        std::optional<uint32_t> sourceProductID, int32_t sourceDeviceKind, const String* sourceName,
        const String* sourceWiFiName, const String* connectionType) const {
  // A layout passed in is reused and moved to `layer` if there is one. Without it a new one is
  // made, which needs a layer; with neither, the result is null.
  if (layout) {
    if (layer) layout->setContainerLayer(layer);
  } else if (layer) {
    layout = NetTopoMiniStaticLayout_New(layer, kNetTopoMiniStaticOptions_Assistant);
  }
  if (!layout) return nullptr;
  // Set again for a new layout too, so that a reused one can't keep other options.
  layout->setLayoutOptions(kNetTopoMiniStaticOptions_Assistant);
  layout->setOwningView(owningView);
  const AssistantTopoDevice target{targetProductID, targetDeviceKind, targetName, targetWiFiName};
  AssistantTopoDevice source;
  // Without a source product the struct stays unused and a null pointer is passed below, which
  // gives a picture of the target alone.
  if (sourceProductID) source = {*sourceProductID, sourceDeviceKind, sourceName, sourceWiFiName};
  Ref<wb::Array> devices =
      topoDevicesForTargetSourceConnectionType(target, sourceProductID ? &source : nullptr, connectionType);
  layout->createLayoutForDevices(devices.get());
  return layout;
}

// Builds the list the picture is drawn from: the source first if there is one, then the target, so
// the target is always the last entry.
Ref<wb::Array> AssistantUIController::topoDevicesForTargetSourceConnectionType(const AssistantTopoDevice& target,
                                                                               const AssistantTopoDevice* source,
                                                                               const String* connectionType) {
  const auto descriptor = [](const AssistantTopoDevice& device) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set(kNetTopoMiniStaticKey_Type, wb::MakeString(kNetTopoMiniStaticType_Wavebox));
    entry->set(kNetTopoMiniStaticKey_ProductID, wb::MakeNumber(static_cast<int64_t>(device.productID)));
    entry->set(kNetTopoMiniStaticKey_DeviceKind, wb::MakeNumber(static_cast<int64_t>(device.deviceKind)));
    // The Wi-Fi name is the main label and the device's own name the second one. A null name
    // leaves its key out.
    if (device.wifiName) entry->set(kNetTopoMiniStaticKey_Name, wb::ValuePtr::retain(const_cast<String*>(device.wifiName)));
    if (device.name) entry->set(kNetTopoMiniStaticKey_SecondaryName, wb::ValuePtr::retain(const_cast<String*>(device.name)));
    return entry;
  };
  Ref<wb::Array> devices = wb::Array::create();
  if (source) devices->append(descriptor(*source));
  Ref<Dictionary> last = descriptor(target);
  // The connection is stored on the target's entry and describes the link from the source before
  // it. Without a source there is no link, so the type is ignored.
  if (source && connectionType) {
    last->set(kNetTopoMiniStaticKey_Medium, wb::ValuePtr::retain(const_cast<String*>(connectionType)));
  }
  devices->append(last);
  return devices;
}
