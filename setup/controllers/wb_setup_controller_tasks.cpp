// WBSetupController's device work: reads, joins and writes, the long
// device tasks, the device's remote procedure calls, the three ways a setup
// gets its target and mode, the configuration engine's question 1 handed to
// the assistant, and the information dictionary of the configured device.
// Everything runs on the configuration context's queue and reports through
// the progress fan-out.
#include "setup/controllers/wb_setup_controller.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_types.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_read.h"
#include "engines/configuration/bs_configuration_rpc.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_tasks.h"
#include "engines/configuration/bs_configuration_verify.h"
#include "engines/configuration/bs_configuration_write.h"
#include "setup/controllers/assistant_callback_internal.h"
#include "setup/controllers/wb_setup_controller_internal.h"

#include <string_view>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

// --- Reads, joins and writes ---

MXPStatus WBSetupController::joinAsync() {
  // Without a configuration context there is no engine to ask, so the call is refused. The
  // engine's own status goes back unchanged, and unlike the read and write below, nothing here
  // marks the controller busy.
  return m_configContext ? BSConfiguration_JoinAsync(m_configContext) : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::joinAndBrowseAsync() {
  return m_configContext ? BSConfiguration_JoinAndBrowseAsync(m_configContext) : kMXPStatus_NotInitialized;
}

// The engine is asked first and the controller's own state follows only if it accepts, so a
// refused read neither starts the busy state nor sets the manual-read flag. The property list goes
// to the engine unchecked.
MXPStatus WBSetupController::readPropertyListFromBaseAsync(const Array* properties) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  const MXPStatus status = BSConfiguration_ReadPropertiesAsync(m_configContext, properties);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelNotice, "### read: %#m\n", status);
    return status;
  }
  handleBusyStart();
  m_performingManualRead = true;
  return kMXPStatus_NoError;
}

// Same order as the read: a write the engine refuses returns its status before the busy and Wi-Fi
// state are touched.
MXPStatus WBSetupController::updateSettingsAsync() {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  const MXPStatus status = BSConfiguration_WriteSettingsAsync(m_configContext);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelNotice, "### write: %#m\n", status);
    return status;
  }
  handleBusyStart();
  // An accepted write sets up the Wi-Fi state as startTask does; a manual read leaves this step
  // out.
  setupWiFiState();
  return kMXPStatus_NoError;
}

// With no context there is nothing to cancel, which is reported as kMXPStatus_NotInUse and not as
// kMXPStatus_NotInitialized, the answer the starting calls give.
MXPStatus WBSetupController::cancelSetup() {
  return m_configContext ? BSConfiguration_Cancel(m_configContext, false) : kMXPStatus_NotInUse;
}

MXPStatus WBSetupController::cancelTask() {
  return m_configContext ? BSConfiguration_CancelTask(m_configContext) : kMXPStatus_NotInUse;
}

MXPStatus WBSetupController::setMonitorForChanges(bool monitor) {
  // The engine gets the controller's busy state as it is at this moment; a later change of m_busy
  // is not passed on by this call.
  return m_configContext ? BSConfiguration_SetMonitorForChanges(m_configContext, monitor, m_busy)
                         : kMXPStatus_NotInitialized;
}

// False covers three cases: no context, a query that failed, and an engine that is not monitoring.
// Callers cannot tell them apart.
bool WBSetupController::isMonitoring() const {
  bool monitoring = false;
  return m_configContext && BSConfiguration_IsMonitoring(m_configContext, &monitoring) == kMXPStatus_NoError &&
         monitoring;
}

// 0 also stands for a missing context and for a failed query, so it is no proof that the engine
// reported a state.
uint32_t WBSetupController::taskState() const {
  uint32_t state = 0;
  if (!m_configContext || BSConfiguration_GetTaskState(m_configContext, &state) != kMXPStatus_NoError) return 0;
  return state;
}

MXPTaskCode WBSetupController::taskCode() const {
  MXPTaskCode code = 0;
  // The state test also guards the call after it. Without a context taskState() gives 0, so as
  // long as the disk task state is not 0 the condition ends here and the engine is not asked for a
  // code with a null context.
  if (taskState() != eBSConfigurationTaskState_DiskTask ||
      BSConfiguration_GetTaskCode(m_configContext, &code) != kMXPStatus_NoError) {
    return 0;
  }
  return code;
}

// As with taskState, 0 is the answer both without a context and when the query fails.
uint32_t WBSetupController::busyState() const {
  uint32_t state = 0;
  if (!m_configContext || BSConfiguration_GetBusyState(m_configContext, &state) != kMXPStatus_NoError) return 0;
  return state;
}

// --- Device tasks ---

// activeTask is set before the start; a start that fails clears it again,
// since no completion will.
MXPStatus WBSetupController::startTask(MXPStatus (*start)(BSConfigurationContextRef, const void*),
                                       const void* argument) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  m_activeTask = true;
  // start is a plain function pointer, so the callers' lambdas can capture nothing. What they need
  // travels through argument, and each lambda must cast it back to the type its caller passed in.
  const MXPStatus status = start(m_configContext, argument);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelNotice, "### task start: %#m\n", status);
    m_activeTask = false;
    return status;
  }
  // Reached only after an accepted start, so a refused one has no busy state to undo, just the
  // flag cleared above.
  handleBusyStart();
  setupWiFiState();
  return kMXPStatus_NoError;
}

MXPStatus WBSetupController::taskRestartAsync() {
  return startTask([](BSConfigurationContextRef context, const void*) { return BSConfiguration_TaskRestartAsync(context); },
                   nullptr);
}

MXPStatus WBSetupController::taskRestoreDefaultsAsync(bool waitAndJoin) {
  return startTask(
      [](BSConfigurationContextRef context, const void* wait) {
        // The pointer refers to the caller's by-value parameter. That holds because startTask runs
        // this lambda before it returns, and the flag is read here, not kept as a pointer for
        // later.
        return BSConfiguration_TaskRestoreDefaultsAsync(context, *static_cast<const bool*>(wait));
      },
      &waitAndJoin);
}

MXPStatus WBSetupController::taskUploadFirmwareAsync(const wb::Data* image) {
  // startTask tests the context too, but testing it here first keeps the order of errors: without
  // a context the answer is kMXPStatus_NotInitialized even when the image is null as well.
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!image) return kMXPStatus_BadArgument;
  return startTask(
      [](BSConfigurationContextRef context, const void* data) {
        return BSConfiguration_TaskUploadFirmwareAsync(context, static_cast<const wb::Data*>(data));
      },
      image);
}

// Goes straight to the engine and not through startTask, so m_activeTask, the busy start and the
// Wi-Fi state are not touched here.
MXPStatus WBSetupController::taskEraseDiskAsync(const Dictionary* options) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!options) return kMXPStatus_BadArgument;
  return BSConfiguration_TaskEraseDiskAsync(m_configContext, options);
}

// Follows the erase above: options are required, the context is tested first, and startTask is not
// involved.
MXPStatus WBSetupController::taskArchiveDiskAsync(const Dictionary* options) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!options) return kMXPStatus_BadArgument;
  return BSConfiguration_TaskArchiveDiskAsync(m_configContext, options);
}

// --- Remote procedure calls ---

MXPStatus WBSetupController::rpcSystemInterfacesAsync() {
  // The calls in this section share one pattern: refuse without a context, otherwise forward the
  // arguments as given and return the engine's status. None of them changes the controller's own
  // state.
  return m_configContext ? BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync(m_configContext)
                         : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcStartRemoteBrowseWithService(const char* domain, const char* service) {
  // Neither string is checked for null or empty here; the engine sees exactly what the caller
  // gave.
  return m_configContext ? BSConfiguration_RPCStartRemoteBrowseAsync(m_configContext, domain, service)
                         : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcRefreshBSSettingAsync(MXPPropertyCode code) {
  return m_configContext ? BSConfiguration_RPCRefreshBSSettingAsync(m_configContext, code) : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcDisconnectAllDiskUsersWithMessageAsync(const char* message) {
  return m_configContext ? BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync(m_configContext, message)
                         : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcRenewDHCPLeaseAsync() {
  return m_configContext ? BSConfiguration_RPCRenewDHCPLeaseAsync(m_configContext) : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcWPSStartAsyncDayPassTimeout(bool usePIN, bool dayPass, uint32_t timeoutSecs) {
  // The time-out is handed on as given, 0 included; no default is filled in at this level.
  return m_configContext ? BSConfiguration_RPCWPSStartAsync(m_configContext, usePIN, dayPass, timeoutSecs)
                         : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcWPSStopAsync() {
  return m_configContext ? BSConfiguration_RPCWPSStopAsync(m_configContext) : kMXPStatus_NotInitialized;
}

MXPStatus WBSetupController::rpcWPSAllowClientAsync(const char* pin) {
  return m_configContext ? BSConfiguration_RPCWPSAllowClientAsync(m_configContext, pin) : kMXPStatus_NotInitialized;
}

// --- Setups ---

MXPStatus WBSetupController::setupWithTargetNetwork(const Dictionary* scanRecord) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!scanRecord) return kMXPStatus_BadArgument;
  // Only the presence of the record is checked here; whether its contents describe a usable
  // network is left to the engine's status.
  return BSConfiguration_SetTargetNetwork(m_configContext, scanRecord);
}

// The record is required, but settings may be null and is then passed on as null.
MXPStatus WBSetupController::setupWithTargetBaseStationAndSettings(const Dictionary* record,
                                                                  const Dictionary* settings) {
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!record) return kMXPStatus_BadArgument;
  return BSConfiguration_SetTargetBaseAndSettings(m_configContext, record, settings);
}

namespace {

// A null dictionary, a missing key and a value of another type all give null, so callers need one
// test. The result is borrowed: it stays valid only while the dictionary still holds the value.
const Dictionary* _DictionaryAt(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// True only for a boolean that is present and set. A missing dictionary, a missing key or a value
// of another type reads as false, so an option left out counts as off.
bool _BoolAt(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asBoolean() && value->asBoolean()->value();
}

// What a recommendation asks of the engine: its mode and the option it
// carries over from the recommendation or the given options.
struct ModeRow {
  // Compared as text with the recommendation's string, so it must be unique in the table.
  const char* recommendation;
  uint32_t mode;
  enum class Carry { None, SourceBase, SourceNetwork, ChangeLog } carry;
  bool required;  // the carried option must be there (-6727)
};

// Several recommendations may share a mode: the offer and the ask-the-user form of extending
// wirelessly both give ExtendWirelessly and carry the source base. A new recommendation needs a
// row here, or the setup is refused as unsupported.
constexpr ModeRow kModeRows[] = {
    {kBSSetupRecommend_OfferExtendWirelessly, eBSConfigurationSettingsMode_ExtendWirelessly, ModeRow::Carry::SourceBase, false},
    {kBSSetupRecommend_AskUserChooseBaseWireless, eBSConfigurationSettingsMode_ExtendWirelessly, ModeRow::Carry::SourceBase, false},
    {kBSSetupRecommend_OfferExtendOverEthernet, eBSConfigurationSettingsMode_ExtendOverEthernet, ModeRow::Carry::SourceBase, false},
    {kBSSetupRecommend_AskUserChooseBaseWired, eBSConfigurationSettingsMode_ExtendOverEthernet, ModeRow::Carry::SourceBase, false},
    {kBSSetupRecommend_OfferCreate, eBSConfigurationSettingsMode_CreateNetwork, ModeRow::Carry::None, false},
    {kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable,
     ModeRow::Carry::SourceBase, true},
    {kBSSetupRecommend_OfferJoinNetwork, eBSConfigurationSettingsMode_JoinNetwork, ModeRow::Carry::SourceNetwork, false},
    {kBSSetupRecommend_AskUserChooseNetworkToJoin, eBSConfigurationSettingsMode_JoinNetwork, ModeRow::Carry::SourceNetwork, false},
    {kBSSetupRecommend_OfferRestore, eBSConfigurationSettingsMode_Restore, ModeRow::Carry::ChangeLog, false},
    {kBSSetupRecommend_OfferReplaceConfiguration, eBSConfigurationSettingsMode_ReplaceConfiguration, ModeRow::Carry::ChangeLog, true},
    {kBSSetupRecommend_OfferReplace, eBSConfigurationSettingsMode_Replace, ModeRow::Carry::SourceBase, true},
};

}  // namespace

MXPStatus WBSetupController::setupFromAutoguessRecommendationWithOptions(const Dictionary* recommendation,
                                                                         const Dictionary* options) {
  WB_LOG(setup_controller, kLogLevelTrace, "setupFromAutoguessRecommendation\n");
  if (!m_configContext) return kMXPStatus_NotInitialized;
  if (!recommendation) return kMXPStatus_BadArgument;
  const Value* chosen = recommendation->get(kBSAutoGuess_Recommendation);
  if (!chosen || !chosen->asString()) return kMXPStatus_NotFound;
  // Kept beyond this call: targetBaseInfoDict adds its recommendation section only when this
  // string is not empty.
  m_autoGuessSetupRecommendation = chosen->asString()->str();

  // The options are deep-copied with mutable containers because entries are added below and the
  // caller's dictionary must not change. leak gives up the copy's reference and adopt takes it
  // over, so the count stays balanced.
  Ref<Dictionary> setupOptions =
      options ? Ref<Dictionary>::adopt(wb::ValueDeepCopy(options, wb::Mutability::MutableContainers).leak()->asDictionary())
              : Dictionary::create();
  const Dictionary* base = _DictionaryAt(recommendation, kBSAutoGuess_UnconfiguredBase);
  const Dictionary* settings = _DictionaryAt(recommendation, kBSAutoGuess_UnconfiguredBaseSettings);
  const Dictionary* network = _DictionaryAt(recommendation, kBSAutoGuess_UnconfiguredNetwork);
  // A target is either a base together with its settings or a network. A network alone passes; a
  // base without settings fails, even if a network is there too.
  if ((!base && !network) || (base && !settings)) return kMXPStatus_NotFound;
  // Adds a reference and does not copy, so the setup options share these dictionaries with the
  // recommendation. The const_cast is there only because ValuePtr holds a non-const value.
  auto keep = [](const Dictionary* value) { return ValuePtr::retain(const_cast<Dictionary*>(value)); };
  if (base) setupOptions->set(kBSAutoGuessSetupOptionKey_TargetBase, keep(base));
  if (settings) setupOptions->set(kBSAutoGuessSetupOptionKey_TargetSettings, keep(settings));
  if (network) setupOptions->set(kBSAutoGuessSetupOptionKey_TargetNetwork, keep(network));

  // When both a base and a network are present, the base decides the product and kind. The network
  // branch may use its pointer unchecked because the test above ruled out both being null.
  const uint32_t productID = base ? BSUtilities_GetProductIDFromBaseStation(base)
                                  : static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(network));
  const int32_t deviceKind = base ? BSUtilities_GetDeviceKindFromBaseStation(base) : WiFiUtils::scanInfoDeviceKind(network);
  const Value* givenName = setupOptions->get(kBSAutoGuessSetupOptionKey_BaseName);
  // A name that is absent, not a string or empty counts as not given. The default for the base
  // station is tried first, then the clipped product name, and with neither the setup stops, so
  // the engine is not handed options without a name.
  if (!givenName || !givenName->asString() || givenName->asString()->empty()) {
    Ref<String> name = DefaultName_ForBaseStation(productID, deviceKind);
    if (!name || name->empty()) name = DefaultName_ProductNameClipped(productID, deviceKind);
    if (!name || name->empty()) return kMXPStatus_NotFound;
    setupOptions->set(kBSAutoGuessSetupOptionKey_BaseName, name);
  }

  const ModeRow* row = nullptr;
  // The loop does not stop at a match, so with duplicate strings the last row would win.
  for (const ModeRow& candidate : kModeRows) {
    if (m_autoGuessSetupRecommendation == candidate.recommendation) row = &candidate;
  }
  if (!row) {
    WB_LOG(setup_controller, kLogLevelNotice, "### setup: no mode for the recommendation\n");
    return kMXPStatus_Unsupported;
  }
  uint32_t mode = row->mode;
  // The join option turns only the wireless extension into its joining variant. The row stays the
  // same, so the source base is still carried over.
  if (mode == eBSConfigurationSettingsMode_ExtendWirelessly &&
      _BoolAt(options, kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto)) {
    mode = eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto;
  }
  const Value* carried = nullptr;
  const char* carriedKey = nullptr;
  switch (row->carry) {
    case ModeRow::Carry::SourceBase:
      carried = recommendation->get(kBSAutoGuess_SourceBase);
      carriedKey = kBSAutoGuessSetupOptionKey_SourceBase;
      break;
    case ModeRow::Carry::SourceNetwork:
      carried = recommendation->get(kBSAutoGuess_SourceNetwork);
      carriedKey = kBSAutoGuessSetupOptionKey_SourceNetwork;
      break;
    case ModeRow::Carry::ChangeLog:
      // Unlike the two sources above, the change log comes from the caller's options and not from
      // the recommendation.
      carried = options ? options->get(kBSAutoGuessSetupOptionKey_ConfigChangeLogDict) : nullptr;
      carriedKey = kBSAutoGuessSetupOptionKey_ConfigChangeLogDict;
      break;
    case ModeRow::Carry::None: break;
  }
  // For example, OfferRestore without a change log goes on without one, while
  // OfferReplaceConfiguration without it ends here.
  if (row->required && !carried) return kMXPStatus_NotFound;
  // For the change log this replaces the deep-copied entry with the caller's own value, retained
  // under the same key.
  if (carried) setupOptions->set(carriedKey, ValuePtr::retain(const_cast<Value*>(carried)));
  // Applies only when joining a network with device kind 2 or 3 and no base password in the
  // options; kind 1, or a password given, skips it. Saving the base password to the keychain is
  // switched off before the mode is set, and a failure ends the setup with the mode unset.
  if (mode == eBSConfigurationSettingsMode_JoinNetwork && (deviceKind == 2 || deviceKind == 3) &&
      !setupOptions->get(kBSAutoGuessSetupOptionKey_BasePassword)) {
    const MXPStatus status = BSConfiguration_SetSaveBasePasswordToKeychain(m_configContext, false);
    if (status != kMXPStatus_NoError) return status;
  }
  MXPStatus status = BSConfiguration_SetConfigurationModeAndSetupOptions(m_configContext, mode, setupOptions.get());
  if (status != kMXPStatus_NoError) return status;
  // Sent only after the engine has accepted the mode and options. Null options or a missing entry
  // mark the mode as not automatic.
  return BSConfiguration_SetSettingsModeIsAutomatic(
      m_configContext, _BoolAt(options, kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic));
}

// --- Question 1 ---

MXPStatus WBSetupController::subclassAssistantCallback(AssistantCallbackContextRef question) {
  if (!question) return kMXPStatus_BadArgument;
  int32_t number = 0;
  // The selector is required, and a question without it fails with the getter's status. The
  // parameter dictionary below is optional: when absent, params stays null and the delegate
  // receives null.
  MXPStatus status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_Configuration_UIConfigSelector, &number);
  if (status != kMXPStatus_NoError) return status;
  Ref<Dictionary> params;
  if (BSAssistant_CallbackHasParam(question, kBSAssistantCallback_Configuration_UIConfigParamDict)) {
    status = AssistantCallback_CopyDictionaryParam(question, kBSAssistantCallback_Configuration_UIConfigParamDict, &params);
    if (status != kMXPStatus_NoError) return status;
  }
  // The log lines use this redacted copy, while the delegate gets the full params. Logging params
  // directly would bypass the redaction.
  ValuePtr shown = AssistantRedaction_CopyForLog(params.get(), kAssistantRedaction_Default);
  if (number == eBSConfigurationUIConfigSelector_DiagnosticsAndUsage ||
      number == eBSConfigurationUIConfigSelector_GuestNetwork) {
    WB_LOG(setup_controller, kLogLevelTrace, "selector: %d paramDict: %@\n", number, shown.get());
    // Tested before the slot is taken, so a question that nobody can answer does not occupy it.
    if (!m_uiConfigDelegate || !m_uiConfigDelegate->implements(SetupUIConfigDelegate::Operation::Prompt)) {
      return kMXPStatus_NotHandled;
    }
    // The slot is taken before the delegate is called, because the delegate may answer from within
    // the call, and setupUIConfigResultWithOptions finds the question only through
    // pendingQuestion().
    status = takeSlot(question);
    if (status != kMXPStatus_NoError) return status;
    m_uiConfigDelegate->setupUIConfigPromptParamDictForController(number, params.get(), this);
    return kMXPStatus_NoError;
  }
  // The range test relies on the connection selectors having consecutive values from the Ethernet
  // cable to the audio cable; a selector placed between them would be handled as a connection as
  // well.
  if (number >= eBSConfigurationUIConfigSelector_PlugInEthernetCable &&
      number <= eBSConfigurationUIConfigSelector_PlugInAudioCable) {
    int32_t connection = 0;
    status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus,
                                             &connection);
    if (status != kMXPStatus_NoError) return status;
    WB_LOG(setup_controller, kLogLevelTrace, "selector: %d status: %ld paramDict: %@\n", number,
           static_cast<long>(connection), shown.get());
    if (m_uiConfigDelegate &&
        m_uiConfigDelegate->implements(SetupUIConfigDelegate::Operation::ConnectionStatusUpdated)) {
      // A failing connection status needs an answer, so the question takes the slot. A status of 0
      // only informs the delegate and takes none, but is refused while a different question is
      // still pending; with no pending question, or this same one, it goes through.
      if (connection != kMXPStatus_NoError) {
        status = takeSlot(question);
        if (status != kMXPStatus_NoError) return status;
      } else if (pendingQuestion() && pendingQuestion() != question &&
                 BSAssistant_CallbackIsPending(pendingQuestion())) {
        return kMXPStatus_InUse;
      }
      m_uiConfigDelegate->setupUIConfigConnectionStatusUpdatedStatusParamDictForController(number, connection,
                                                                                         params.get(), this);
      return kMXPStatus_NoError;
    }
    // With no delegate for it, a failing connection is left unhandled, while a good one needs no
    // answer and counts as done.
    return connection != kMXPStatus_NoError ? kMXPStatus_NotHandled : kMXPStatus_NoError;
  }
  return kMXPStatus_BadArgument;
}

void WBSetupController::setupUIConfigResultWithOptions(MXPStatus status, const Dictionary* results) {
  const AssistantCallbackContextRef question = pendingQuestion();
  // Results must be stored in the question before it is answered. If storing fails, that status
  // replaces the caller's, so the answer does not report success with the results missing. Without
  // results the question is answered with the status alone.
  if (question && results) {
    const MXPStatus stored = BSAssistant_CallbackSetParam(
        question, kBSAssistantCallback_Configuration_UIConfigResultsDict, const_cast<Dictionary*>(results));
    if (stored != kMXPStatus_NoError) status = stored;
  }
  answerPending(status);
}

// --- The information dictionary ---

namespace {

// One device value into `into` under its code: false when it cannot be read.
bool _Put(BSRef ref, Dictionary* into, const char* code, const char* path = nullptr) {
  ValuePtr value;
  // A path, when given, chooses what is read, but the value is still stored under the plain code.
  // That is why the sections for both radios use the same keys.
  const MXPStatus status = path ? BSCopyPropertyCF(ref, path, &value) : BSCopyPropertyCFByCode(ref, BSGetPropertyCodeFromString(code), &value);
  // A successful read that yields no value counts as a failure, so after true the entry is
  // present.
  if (status != kMXPStatus_NoError || !value) return false;
  into->set(code, value);
  return true;
}

// Turns the code and radio index into a settings path and reads that. Without a path it fails
// before anything is read; the local reference keeps the path's text alive during the call.
bool _PutRadio(BSRef ref, Dictionary* into, const char* code, int radioIndex) {
  Ref<String> path = BSSettingKeyForRadio(BSGetPropertyCodeFromString(code), radioIndex);
  return path && _Put(ref, into, code, path->str().c_str());
}

}  // namespace

// Null is returned only without a context. Otherwise the result holds the sections completed so
// far: the first value that cannot be read ends the work, and each section is added only once it
// is complete. The order therefore matters, since a failure in the general section also leaves out
// disk, guest and recommendation.
Ref<Dictionary> WBSetupController::targetBaseInfoDict() const {
  if (!m_configContext) return nullptr;
  auto info = Dictionary::create();
  BSRef ref = bsRef();
  if (!ref) return info;
  auto radio = Dictionary::create();
  const int index24 = BSGet24GHzRadioIndex(ref);
  if (!_PutRadio(ref, radio.get(), "raNm", index24) || !_PutRadio(ref, radio.get(), "bsSK", index24)) return info;
  info->set(kSetupBaseStationInfoKey_RadioInfo, radio);
  bool split = false;
  // A failed read of this flag is treated like false: the 5 GHz section is left out and the work
  // goes on. Once the flag is true, a failure in that section's values ends it.
  if (BSGetPropertyBoolByCode(ref, MXPCode("bs5N"), &split) == kMXPStatus_NoError && split) {
    auto radio5 = Dictionary::create();
    const int index5 = BSGet5GHzRadioIndex(ref);
    if (!_PutRadio(ref, radio5.get(), "raNm", index5) || !_PutRadio(ref, radio5.get(), "bsSK", index5)) return info;
    info->set(kSetupBaseStationInfoKey_RadioInfo5GHz, radio5);
  }
  // Without a record the result ends here, holding the radio sections alone.
  const Dictionary* record = hailnetRecord();
  if (!record) return info;
  info->set(kSetupBaseStationInfoKey_BrowseRecord, ValuePtr::retain(const_cast<Dictionary*>(record)));
  auto general = Dictionary::create();
  if (!_Put(ref, general.get(), "syPW") || !_Put(ref, general.get(), "syNm") || !_Put(ref, general.get(), "syWV")) {
    return info;
  }
  info->set(kSetupBaseStationInfoKey_GeneralInfo, general);
  if (BSHasFeature(ref, MXPCode("MSto"))) {
    auto disk = Dictionary::create();
    int32_t mode = 0;
    if (BSGetPropertyIntByCode(ref, MXPCode("bsFM"), &mode) != kMXPStatus_NoError) return info;
    disk->set("bsFM", wb::MakeNumber(mode));
    // Mode 1 reads the password from fssp and mode 2 from syPW, but both are stored under fssp, so
    // a reader looks in one place. With another mode, such as 0, the section holds only bsFM.
    if (mode == 1 || mode == 2) {
      ValuePtr password;
      if (BSCopyPropertyCFByCode(ref, MXPCode(mode == 1 ? "fssp" : "syPW"), &password) != kMXPStatus_NoError) return info;
      disk->set("fssp", password);
    }
    info->set(kSetupBaseStationInfoKey_DiskInfo, disk);
  }
  if (BSHasFeature(ref, MXPCode("GstN"))) {
    auto guest = Dictionary::create();
    if (!_PutRadio(ref, guest.get(), "bsGE", -1)) return info;
    // Not null here, because _PutRadio gave true only after storing a value under this key.
    const Value* enabledValue = guest->get("bsGE");
    int64_t number = 0;
    // The value may arrive as a boolean or as a number, so both are accepted: true and 1 count as
    // enabled, while false, 0 and a number without an exact integer value do not.
    const bool enabled = (enabledValue->asBoolean() && enabledValue->asBoolean()->value()) ||
                         (enabledValue->asNumber() && enabledValue->asNumber()->exactInt64(&number) && number != 0);
    // The other three guest values are read only when the network is enabled. A disabled one still
    // gets its section, with bsGE alone.
    if (enabled && (!_PutRadio(ref, guest.get(), "bsGN", -1) || !_PutRadio(ref, guest.get(), "bsGS", -1) ||
                         !_PutRadio(ref, guest.get(), "bsGP", -1))) {
      return info;
    }
    info->set(kSetupBaseStationInfoKey_GuestNetworkInfo, guest);
  }
  if (!m_autoGuessSetupRecommendation.empty()) {
    auto recommendation = Dictionary::create();
    recommendation->set(kBSAutoGuess_Recommendation, wb::MakeString(m_autoGuessSetupRecommendation));
    const Dictionary* source = nullptr;
    const MXPStatus status = BSConfiguration_GetTargetBaseInfo(m_configContext, &source);
    // A source is optional: kMXPStatus_NotFound still adds the section, holding just the
    // recommendation. Another failure, or success without a source, returns without the section.
    if (status == kMXPStatus_NoError && source) {
      recommendation->set(kBSAutoGuess_SourceBase, ValuePtr::retain(const_cast<Dictionary*>(source)));
    } else if (status != kMXPStatus_NotFound) {
      return info;
    }
    info->set(kSetupBaseStationInfoKey_RecommendationInfo, recommendation);
  }
  return info;
}
