#include "engines/autoguess/bs_autoguess_states.h"

#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_facts.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_lists.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"

#include <algorithm>
#include <atomic>
#include <iterator>

using wb::Dictionary;
using wb::Ref;

namespace {

int _Int(size_t count) { return static_cast<int>(count); }

Ref<Dictionary> _RetainRecord(const Dictionary* record) {
  return Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
}

// The first value of a dictionary of records (its only one, when it has one).
const Dictionary* _OnlyRecord(const Dictionary* records) {
  return records->begin()->value ? records->begin()->value->asDictionary() : nullptr;
}

// Records an outcome: the title (the state number first, then its values)
// and the signature, with a value or without.
template <class... Args>
void _Trace(AutoGuessRun& run, const char* signature, const char* format, int32_t state,
            Args... args) {
  AutoGuessStepTitle title;
  LogUnconfigGuessCriterionTrue(run.context, run.trace.get(),
                                _AutoGuessStepTitle(&title, format, state, args...), signature);
}
template <class... Args>
void _TraceValue(AutoGuessRun& run, const char* signature, int32_t value, const char* format,
                 int32_t state, Args... args) {
  AutoGuessStepTitle title;
  LogUnconfigGuessCriterionTrueWithInt32Value(run.context, run.trace.get(),
                                              _AutoGuessStepTitle(&title, format, state, args...),
                                              signature, value);
}

// A list made by `err`: -6727 counts as none (null), other failures pass.
MXPStatus _NoneWhenNotFound(MXPStatus err, Ref<Dictionary>* records) {
  if (err == kMXPStatus_NotFound) {
    records->reset();
    return kMXPStatus_NoError;
  }
  return err;
}

const wb::Value* _Name(const Dictionary* record) {
  return _AutoGuessTitleValue(record ? BSUtilities_GetName(record) : nullptr);
}
const wb::Value* _SSID(const Dictionary* record) {
  return _AutoGuessTitleValue(record ? WiFiUtilsBridge_ScanInfoNetworkName(record) : nullptr);
}
const wb::Value* _PreviousName(const AutoGuessRun& run) {
  return _AutoGuessTitleValue(run.previousName.get());
}

MXPStatus _Go(int32_t* outNext, int32_t next) {
  *outNext = next;
  return kMXPStatus_NoError;
}

// An offer of the machine without an earlier configuration.
MXPStatus _Offer(AutoGuessRun& run, int32_t state, const char* recommendation, int32_t reason,
                 const Dictionary* base, const Dictionary* unconfiguredNetwork,
                 const Dictionary* source, const Dictionary* network, const wb::Array* list) {
  return __SetupOfferToDoSomething(state, run.trace.get(), -1, reason, nullptr, recommendation,
                                   base, unconfiguredNetwork, source, network, list, run.context);
}

// A restore or no-restore offer of the chosen base station's earlier configuration.
MXPStatus _RestoreOffer(AutoGuessRun& run, int32_t state, const char* recommendation,
                        int32_t reason, bool withName) {
  return __SetupOfferToDoSomething(state, run.trace.get(), run.previousMode, reason,
                                   withName ? run.previousName.get() : nullptr, recommendation,
                                   run.chosenBase.get(), nullptr, nullptr, nullptr, nullptr,
                                   run.context);
}
MXPStatus _OfferRestore(AutoGuessRun& run, int32_t state) {
  return _RestoreOffer(run, state, kBSSetupRecommend_OfferRestore,
                       kBSAutoGuessNoRestoreReason_None, true);
}

// 10: how the input names the device.
MXPStatus _State_WhatTypeOfRecordWasSpecified(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 10;
  const Dictionary* input = run.context->input.get();
  if (_UnconfiguredBaseStationIsSpecifiedByHailnetRecord(input)) {
    const wb::Value* record = input->get(kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord);
    if (!record || !record->asDictionary()) return kMXPStatus_NoMemory;
    run.chosenBase = _RetainRecord(record->asDictionary());
    _Trace(run, "SIG_UNCONFIGURED_BASE_SPECIFIED_BY_HAILNET_RECORD_TRUE",
           "(%d) The base station named \"%@\" was specified with a Hailnet record.", state,
           _Name(run.chosenBase.get()));
    return _Go(outNext, 102);
  }
  const wb::Value* record = input->get(kBSAutoGuessContext_ChosenUnconfiguredScanRecord);
  if (!record || !record->asDictionary()) return kMXPStatus_NoMemory;
  run.network = _RetainRecord(record->asDictionary());
  _Trace(run, "SIG_UNCONFIGURED_BASE_SPECIFIED_BY_WIRELESS_SCAN_RECORD_TRUE",
         "(%d) The base station named \"%@\" was specified with a Wi-Fi scan", state,
         _SSID(run.network.get()));
  return _Go(outNext, 807);
}

// 102: whether this program can set the chosen base station up.
MXPStatus _State_IsChosenBaseStationConfigurable(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 102;
  BSAssistant_ProgressWithDictionary(run.context->assistant, kBSAutoGuessProgress_ExaminingBase,
                                     0, run.chosenBase.get());
  if (_BaseStationIs80211g(run.chosenBase.get())) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_80211G_TRUE",
           "(%d) This base station is an 802.11g model. We don't support it with this software.",
           state);
    return _Go(outNext, 1101);
  }
  if (_BaseStationIsTooNewToSetUp(run.chosenBase.get())) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_TOO_NEW_TRUE",
           "(%d) This base station is too new to be set up with this software.", state);
    return _Go(outNext, 1104);
  }
  _Trace(run, "CHOSEN_BASE_STATION_IS_80211G_FALSE",
         "(%d) This base station is not an 802.11g model. OK to continue.", state);
  return _Go(outNext, 104);
}

// 103: whether the chosen base station has an earlier configuration.
MXPStatus _State_HasRestoreProfileOrPreviousConfigFile(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 103;
  const Dictionary* base = run.chosenBase.get();
  const char* signature = "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_TRUE";
  if (BSUtilities_HasRestoreProfile(base)) {
    _Trace(run, signature, "(%d) The chosen base station \"%@\" has a restore profile.", state,
           _Name(base));
    return _Go(outNext, 602);
  }
  if (_BaseStationHasPreviousConfig(run.prevConfigFiles, base)) {
    _Trace(run, signature, "(%d) The chosen base station \"%@\" has a previous configuration file.",
           state, _Name(base));
    return _Go(outNext, 602);
  }
  _Trace(run, "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE",
         "(%d) The chosen base station \"%@\" does not have a restore profile or previous "
         "configuration file.",
         state, _Name(base));
  return _Go(outNext, 501);
}

// 104: whether the chosen base station only joins networks.
MXPStatus _State_IsSTAOnlyDevice(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 104;
  if (_UnconfiguredDeviceIsSTAOnly(run.chosenBase.get(), nullptr)) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_STA_ONLY_TRUE",
           "(%d) This base station is a STA-only device.", state);
    return _Go(outNext, 105);
  }
  _Trace(run, "CHOSEN_BASE_STATION_IS_STA_ONLY_FALSE",
         "(%d) This base station is not a STA-only device.", state);
  return _Go(outNext, 103);
}

// 402: whether the new base station should replace the existing one.
MXPStatus _State_IsExistingDeviceInferior(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 402;
  eReplaceMode mode = eReplaceMode_NotInferior;
  // Only the mode counts: a feature list that could not be read leaves it 0.
  (void)_ShouldNewBaseStationReplaceExistingBaseStation(run.context, run.chosenBase.get(),
                                                        run.sourceBase.get(), &mode);
  const wb::Value* source = _Name(run.sourceBase.get());
  const wb::Value* chosen = _Name(run.chosenBase.get());
  switch (mode) {
    case eReplaceMode_OldFirmware:
      _Trace(run, "PREVIOUS_DEVICE_IS_UNCONFIGURABLE_OLD_FW_TRUE",
             "(%d) The existing base station named \"%@\" is unconfigurable (non-SRP FW) but will "
             "be replaced by the new base station named \"%@\"",
             state, source, chosen);
      return _Go(outNext, 1409);
    case eReplaceMode_Unconfigurable:
      _Trace(run, "PREVIOUS_DEVICE_IS_UNCONFIGURABLE_K47_T36_TRUE",
             "(%d) The existing base station named \"%@\" is unconfigurable (K47/T36) but will be "
             "replaced by the new base station named \"%@\"",
             state, source, chosen);
      return _Go(outNext, 1408);
    case eReplaceMode_Inferior:
      _Trace(run, "EXISTING_DEVICE_IS_INFERIOR_TRUE",
             "(%d) The existing base station named \"%@\" is inferior to the new base station "
             "named \"%@\"",
             state, source, chosen);
      return _Go(outNext, 1402);
    case eReplaceMode_NotInferior:
      break;
  }
  _Trace(run, "EXISTING_DEVICE_IS_INFERIOR_FALSE",
         "(%d) Existing base station named \"%@\" is not inferior to the new base station named "
         "\"%@\"",
         state, source, chosen);
  return _Go(outNext, 1401);
}

// 403: whether the chosen base station can join another network.
MXPStatus _State_ChosenBaseSupportsSTAMode(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 403;
  const Dictionary* base = run.chosenBase.get();
  MXPStatus err = _SetCachedSettingsForBaseStation(run.context, base, nullptr, true);
  if (err != kMXPStatus_NoError) return err;
  bool supported = false;
  err = _BaseStationHasFeature(run.context, base, MXPCode("BSTA"), &supported);
  if (err != kMXPStatus_NoError && err != kMXPStatus_NotFound) return err;
  const uint32_t product = BSUtilities_GetProductIDFromBaseStation(base);
  if (supported && product >= 119) {
    bool audio = false;
    err = _BaseStationHasFeature(run.context, base, MXPCode("sOnc"), &audio);
    if (err != kMXPStatus_NoError && err != kMXPStatus_NotFound) return err;
    if (!audio) {
      WB_LOG(autoguess_misc, kLogLevelNotice,
             "Ignoring kMXPFeatureCodeBeingSTA for this product id:(%d)\n",
             static_cast<int>(product));
      supported = false;
    }
  }
  if (supported) {
    _Trace(run, "CHOSEN_BASE_STATION_SUPPORTS_STA_TRUE",
           "(%d) Chosen base station named \"%@\" supports STA mode", state, _Name(base));
    return _Go(outNext, 404);
  }
  _Trace(run, "CHOSEN_BASE_STATION_SUPPORTS_STA_FALSE",
         "(%d) Chosen base station named \"%@\" does not support STA mode", state, _Name(base));
  return _Go(outNext, 700);
}

// 501: whether the chosen base station's WAN port is plugged in.
MXPStatus _State_UnconfiguredBaseStationHasWANLink(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 501;
  const Dictionary* base = run.chosenBase.get();
  if (BSUtilities_HasWANLink(base)) {
    _Trace(run, "BASE_HAS_WAN_PLUGGED_IN_TRUE",
           "(%d) The WAN port of the base station named \"%@\" is plugged in.", state, _Name(base));
    return _Go(outNext, 502);
  }
  _Trace(run, "BASE_HAS_WAN_PLUGGED_IN_FALSE",
         "(%d) The WAN port of the base station named \"%@\" is not plugged in.", state,
         _Name(base));
  return _Go(outNext, 504);
}

// 502: whether a PPPoE server answers on the WAN port.
MXPStatus _State_UnconfiguredWANReportsPPPoEServerAvailable(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 502;
  const Dictionary* base = run.chosenBase.get();
  if (_BaseStationHasPPPoEAvailable(base)) {
    _Trace(run, "BASE_HAS_PPPOE_AVAILABLE_TRUE",
           "(%d) A PPPoE server is available to the base station named \"%@\".", state,
           _Name(base));
    return _Go(outNext, 1701);
  }
  _Trace(run, "BASE_HAS_PPPOE_AVAILABLE_FALSE",
         "(%d) A PPPoE server is not available to the base station named \"%@\".", state,
         _Name(base));
  return _Go(outNext, 505);
}

// 505: whether the WAN port got a DHCP lease.
MXPStatus _State_HasDHCPLease(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 505;
  const Dictionary* base = run.chosenBase.get();
  if (_BaseStationHasDHCPLease(base)) {
    _Trace(run, "BASE_HAS_DHCP_LEASE_TRUE", "(%d) The base station named \"%@\" has a DHCP lease.",
           state, _Name(base));
    return _Go(outNext, 506);
  }
  _Trace(run, "BASE_HAS_DHCP_LEASE_FALSE",
         "(%d) The base station named \"%@\" does not have a DHCP lease.", state, _Name(base));
  return _Go(outNext, 503);
}

// 506: whether the leased address is globally routable.
MXPStatus _State_HasPublicRoutableIPAddress(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 506;
  const Dictionary* base = run.chosenBase.get();
  if (_BaseStationHasPublicRoutableIP(run.context, base)) {
    _Trace(run, "BASE_HAS_PUBLIC_ROUTABLE_IP_TRUE",
           "(%d) The base station named \"%@\" has a public routable IP address.", state,
           _Name(base));
    return _Go(outNext, 1701);
  }
  _Trace(run, "BASE_HAS_PUBLIC_ROUTABLE_IP_FALSE",
         "(%d) The base station named \"%@\" does not have a public routable IP address.", state,
         _Name(base));
  return _Go(outNext, 503);
}

const char kWANConnectedTitle[] =
    "(%d) The chosen base station named \"%@\" indicates its WAN port is connected.";
const char kWANNotConnectedTitle[] =
    "(%d) The chosen base station named \"%@\" indicates its WAN port is not connected.";

// 603: an earlier configuration that creates a network, by the WAN link.
MXPStatus _State_RestoreConfigIsCreateMode(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 603;
  const Dictionary* base = run.chosenBase.get();
  if (BSUtilities_HasWANLink(base)) {
    _Trace(run, "WAN_LINK_TRUE", kWANConnectedTitle, state, _Name(base));
    return _Go(outNext, 604);
  }
  const MXPStatus err = _OfferRestore(run, state);
  if (err != kMXPStatus_NoError) return err;
  _Trace(run, "WAN_LINK_FALSE", kWANNotConnectedTitle, state, _Name(base));
  return _Go(outNext, 501);
}

// 604: an earlier configuration in bridge mode can be restored as it is.
MXPStatus _State_CheckRestoreConfigIsBridgeMode(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 604;
  const Dictionary* base = run.chosenBase.get();
  if (run.previousRouterMode == static_cast<int32_t>(kBSRouterMode_Bridge)) {
    const MXPStatus err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    _TraceValue(run, "RESTORE_PROFILE_ROUTER_MODE_IS_BRIDGE_TRUE", run.count,
                "(%d) The chosen base station named \"%@\" previous configuration is bridge mode "
                "and can be restored.",
                state, _Name(base));
    return _Go(outNext, 501);
  }
  _TraceValue(run, "RESTORE_PROFILE_ROUTER_MODE_IS_BRIDGE_FALSE", run.count,
              "(%d) The chosen base station named \"%@\" previous configuration is not bridge "
              "mode.",
              state, _Name(base));
  return _Go(outNext, 608);
}

// 605: an earlier configuration with Wi-Fi off, by the WAN link.
MXPStatus _State_RestoreConfigIsWirelessDisabled(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 605;
  const Dictionary* base = run.chosenBase.get();
  if (BSUtilities_HasWANLink(base)) {
    const MXPStatus err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "WAN_LINK_TRUE", kWANConnectedTitle, state, _Name(base));
    return _Go(outNext, 604);
  }
  const MXPStatus err = _RestoreOffer(run, state, kBSSetupRecommend_OfferNoRestore,
                                      kBSAutoGuessNoRestoreReason_WiFiOffNoWAN, false);
  if (err != kMXPStatus_NoError) return err;
  _Trace(run, "WAN_LINK_FALSE", kWANNotConnectedTitle, state, _Name(base));
  return _Go(outNext, 501);
}

// 807: whether this program can set the chosen network's device up.
MXPStatus _State_IsChosenNetworkConfigurable(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 807;
  if (_NetworkIs80211g(run.network.get())) {
    _Trace(run, "CHOSEN_NETWORK_IS_80211G_TRUE",
           "(%d) This network is an 802.11g model. We don't support it with this software.", state);
    return _Go(outNext, 1802);
  }
  if (_NetworkIsTooNewToSetUp(run.network.get())) {
    run.unconfiguredNetwork = std::move(run.network);
    _Trace(run, "CHOSEN_NETWORK_IS_TOO_NEW_TRUE",
           "(%d) This network is too new to be set up with this software.", state);
    return _Go(outNext, 1104);
  }
  _Trace(run, "CHOSEN_NETWORK_IS_80211G_FALSE",
         "(%d) This network is not an 802.11g model. OK to continue.", state);
  return _Go(outNext, 808);
}

// 808: whether the chosen network's device only joins networks.
MXPStatus _State_IsSTAOnlyNetwork(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 808;
  if (run.network && WiFiUtilsBridge_ScanInfoIsSTAOnly(run.network.get())) {
    run.unconfiguredNetwork = std::move(run.network);
    _Trace(run, "CHOSEN_NETWORK_IS_STA_ONLY_TRUE", "(%d) This network is a STA-only device.",
           state);
    return _Go(outNext, 105);
  }
  _Trace(run, "CHOSEN_NETWORK_IS_STA_ONLY_FALSE", "(%d) This network is not a STA-only device.",
         state);
  return _Go(outNext, 802);
}

// Terminal states: the offer, then its trace entry. `ignoreOffer`: the
// guess ends normally even when the offer fails.
template <class... Args>
MXPStatus _Terminal(AutoGuessRun& run, int32_t* outNext, MXPStatus offered, bool ignoreOffer,
                    const char* signature, const char* format, int32_t state, Args... args) {
  if (offered != kMXPStatus_NoError) {
    if (!ignoreOffer) return offered;
    WB_LOG(autoguess_misc, kLogLevelError, "### offer of state %d not made: %#m\n",
           static_cast<int>(state), offered);
  }
  _Trace(run, signature, format, state, args...);
  return _Go(outNext, kAutoGuessState_End);
}

MXPStatus _State_TellUserToUseWBFor80211g(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1101;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_UseWBFor80211g, -1, run.chosenBase.get(),
                          nullptr, nullptr, nullptr, nullptr),
                   true, "TELL_USER_USE_WB_FOR_80211G",
                   "(%d) Use Wavebox Utility for 802.11g to configure this base station.", state);
}

MXPStatus _State_TellUserAFirmwareUpdateIsRequired(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1102;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_FirmwareUpdateRequired, -1,
                          run.chosenBase.get(), nullptr, nullptr, nullptr, nullptr),
                   true, "TELL_USER_FIRMWARE_UPDATE_REQUIRED",
                   "(%d) A firmware update is required before configuring this base station.",
                   state);
}

MXPStatus _State_TellUserNoNetworkFoundForSTAOnlyDevice(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1103;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_NoNetworkToJoin, -1, run.chosenBase.get(),
                          run.unconfiguredNetwork.get(), nullptr, nullptr, nullptr),
                   true, "TELL_USER_NO_NETWORK_FOR_STA_ONLY",
                   "(%d) No network was found for the STA-only device.", state);
}

MXPStatus _State_TellUserDeviceIsTooNewToSetUp(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1104;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_DeviceIsTooNewToSetUp, -1,
                          run.chosenBase.get(), run.unconfiguredNetwork.get(), nullptr, nullptr,
                          nullptr),
                   true, "TELL_USER_DEVICE_IS_TOO_NEW_TO_SET_UP",
                   "(%d) Device is too new to set up.", state);
}

MXPStatus _State_ExtendPreviouslyConfiguredDevice(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1401;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferExtendWirelessly, -1,
                          run.chosenBase.get(), nullptr, run.sourceBase.get(), nullptr, nullptr),
                   false, "EXTEND_PREVIOUSLY_CONFIGURED_DEVICE_WIRELESSLY",
                   "(%d) Offer to Extend the existing base station named \"%@\" wirelessly with "
                   "the chosen base station named \"%@\".",
                   state, _Name(run.sourceBase.get()), _Name(run.chosenBase.get()));
}

MXPStatus _State_ReplacePreviouslyConfiguredDevice(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1402;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferReplace, -1, run.chosenBase.get(),
                          nullptr, run.sourceBase.get(), nullptr, nullptr),
                   false, "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE",
                   "(%d) Offer to Replace the existing base station named \"%@\" with the chosen "
                   "base station named \"%@\".",
                   state, _Name(run.sourceBase.get()), _Name(run.chosenBase.get()));
}

MXPStatus _State_AskUserWhichNetworkToJoin(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1406;
  return _Terminal(
      run, outNext,
      _Offer(run, state, kBSSetupRecommend_AskUserChooseNetworkToJoin, -1, run.chosenBase.get(),
             run.unconfiguredNetwork.get(), nullptr, nullptr, run.askUserList.get()),
      false, "JOIN_WIRELESS_NETWORK",
      "(%d) Unable to make a configuration suggestion for the chosen base station or network "
      "named \"%@\".",
      state,
      run.chosenBase ? _Name(run.chosenBase.get()) : _SSID(run.unconfiguredNetwork.get()));
}

MXPStatus _State_AskUserWhichNetworkToExtend(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1407;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_AskUserChooseBaseWireless, -1,
                          run.chosenBase.get(), nullptr, nullptr, nullptr, run.askUserList.get()),
                   false, "EXTEND_PREVIOUSLY_CONFIGURED_DEVICE_WIRELESSLY",
                   "(%d) Unable to make a configuration suggestion for the chosen base station "
                   "named \"%@\".",
                   state, _Name(run.chosenBase.get()));
}

MXPStatus _State_ReplacePreviouslyConfiguredDeviceK47T36(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1408;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable,
                          kBSAutoGuessNoConfigureReason_OldModel, run.chosenBase.get(), nullptr,
                          run.sourceBase.get(), nullptr, nullptr),
                   false, "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE_UNCONFIGURABLE",
                   "(%d) Offer to Replace the existing base station named \"%@\" with the chosen "
                   "base station named \"%@\" . The existing base station is a K47 or T36.",
                   state, _Name(run.sourceBase.get()), _Name(run.chosenBase.get()));
}

MXPStatus _State_ReplacePreviouslyConfiguredDeviceNonSRPFirmware(AutoGuessRun& run,
                                                                 int32_t* outNext) {
  const int32_t state = 1409;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable,
                          kBSAutoGuessNoConfigureReason_NoSRPFirmware, run.chosenBase.get(),
                          nullptr, run.sourceBase.get(), nullptr, nullptr),
                   false, "REPLACE_PREVIOUSLY_CONFIGURED_DEVICE_UNCONFIGURABLE",
                   "(%d) Offer to Replace the existing base station named \"%@\" with the chosen "
                   "base station named \"%@\" . The existing base station is unconfigurable.",
                   state, _Name(run.sourceBase.get()), _Name(run.chosenBase.get()));
}

MXPStatus _State_ExtendUsingAnotherXBSConfiguration(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1501;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferExtendOverEthernet, -1,
                          run.chosenBase.get(), nullptr, run.sourceBase.get(), nullptr, nullptr),
                   false, "EXTEND_USING_OTHER_BASE_CONFIGURATION_OVER_ETHERNET",
                   "(%d) Offer to Extend the existing base station named \"%@\" over ethernet "
                   "with the chosen base station named \"%@\".",
                   state, _Name(run.sourceBase.get()), _Name(run.chosenBase.get()));
}

MXPStatus _State_AskUserWhichToExtendWired(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1502;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_AskUserChooseBaseWired, -1,
                          run.chosenBase.get(), nullptr, nullptr, nullptr, run.askUserList.get()),
                   false, "ASK_USER_WHAT_TO_DO_2",
                   "(%d) Unable to make a configuration suggestion for the chosen base station "
                   "named \"%@\".",
                   state, _Name(run.chosenBase.get()));
}

MXPStatus _State_OfferToCreateNetwork(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1701;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_OfferCreate, -1, run.chosenBase.get(),
                          nullptr, nullptr, nullptr, nullptr),
                   false, "OFFER_TO_CREATE_NETWORK",
                   "(%d) Offer to Create a Wi-Fi network with the chosen base station named "
                   "\"%@\".",
                   state, _Name(run.chosenBase.get()));
}

MXPStatus _State_TellUserCannotFindDevices(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1801;
  return _Terminal(run, outNext,
                   _SetupOfferTellUserCannotFindDevices(state, run.trace.get(), run.context), false,
                   "TELL_USER_CANNOT_FIND_DEVICES",
                   "(%d) The new Wavebox base station needs to be plugged in to your current "
                   "network using an Ethernet cable.",
                   state);
}

MXPStatus _State_TellUserToUseWBFor80211gNetwork(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1802;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_UseWBFor80211g, -1, nullptr,
                          run.network.get(), nullptr, nullptr, nullptr),
                   false, "TELL_USER_USE_WB_FOR_80211G",
                   "(%d) Use Wavebox Utility for 802.11g to configure this network.", state);
}

// 1: the input names the unconfigured device.
MXPStatus _State_CallerSpecifiedUnconfiguredBaseStation(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1;
  if (_UnconfiguredBaseStationInContextDictionary(run.context->input.get())) {
    WB_LOG(autoguess_misc, kLogLevelNotice,
           "Unconfigured base station passed in to state machine\n");
    _Trace(run, "SIG_UNCONFIGURED_BASE_IN_IOCONTEXT_DICTIONARY_TRUE",
           "(%d) The user chose a specific base station to set up", state);
    *outNext = 10;
    return kMXPStatus_NoError;
  }
  WB_LOG(autoguess_misc, kLogLevelNotice,
         "(%d) No unconfigured base station passed in to state machine\n", state);
  *outNext = 101;
  return kMXPStatus_NoError;
}

// 101: how many unconfigured base stations the host has browsed.
MXPStatus _State_AnyUnconfiguredVantoBaseStationsDiscovered(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 101;
  Ref<Dictionary> unconfigured;
  MXPStatus err = _NoneWhenNotFound(
      _CopyAllUnconfiguredBaseStations(run.context->browsedBaseStations.get(), &unconfigured),
      &unconfigured);
  if (err != kMXPStatus_NoError) return err;
  run.count = unconfigured ? _Int(unconfigured->count()) : 0;
  if (run.count == 0) {
    _TraceValue(run, "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ZERO_TRUE", 0,
                "(%d) No unconfigured base stations are on the current network.", state);
    *outNext = 801;
    return kMXPStatus_NoError;
  }
  const Dictionary* chosen = _OnlyRecord(unconfigured.get());
  if (run.count > 1) {
    err = _IntelligentlyChooseABaseToConfigure(unconfigured.get(), run.prevConfigFiles, &chosen);
    if (err != kMXPStatus_NoError) return err;
  }
  if (!chosen) return kMXPStatus_NoMemory;
  run.chosenBase = _RetainRecord(chosen);
  const wb::Value* name = _AutoGuessTitleValue(BSUtilities_GetName(chosen));
  if (run.count == 1) {
    _TraceValue(run, "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ONE_TRUE", 1,
                "(%d) One unconfigured base station \"%@\" is connected and has been chosen.",
                state, name);
  } else {
    _TraceValue(run, "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_GREATER_THAN_ONE_TRUE", run.count,
                "(%d) Found %d unconfigured base stations and automatically chose to configure the "
                "base station "
                "named \"%@\".",
                state, run.count, name);
  }
  *outNext = 102;
  return kMXPStatus_NoError;
}

// 801: how many unconfigured devices the Wi-Fi scans show.
MXPStatus _State_CountUnconfiguredVantoNetworks(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 801;
  Ref<Dictionary> unconfigured;
  const MXPStatus err = _NoneWhenNotFound(
      _CopyAllUnconfiguredNetworks(run.context->scannedNetworks.get(), &unconfigured),
      &unconfigured);
  if (err != kMXPStatus_NoError) return err;
  run.count = unconfigured ? _Int(unconfigured->count()) : 0;
  if (run.count == 0) {
    _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ZERO_TRUE", 0,
                run.noUnconfiguredNetworksTitle, state);
    *outNext = 1201;
  } else if (run.count == 1) {
    const Dictionary* only = _OnlyRecord(unconfigured.get());
    if (!only) return kMXPStatus_NoMemory;
    run.network = _RetainRecord(only);
    _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ONE_TRUE", 1,
                "(%d) One unconfigured network called \"%@\" is visible in Wi-Fi scans and has "
                "been chosen.",
                state, _AutoGuessTitleValue(WiFiUtilsBridge_ScanInfoNetworkName(only)));
    *outNext = 807;
  } else {
    run.unconfiguredNetworks = std::move(unconfigured);
    _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE",
                run.count, "(%d) %d unconfigured network are visible in Wi-Fi scans", state,
                run.count);
    *outNext = 806;
  }
  return kMXPStatus_NoError;
}

// 1201: nothing to set up; wait for a base station to appear.
MXPStatus _State_NothingToConfigure(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 1201;
  const MXPStatus err = _SetupOfferWaitForBaseStation(state, run.trace.get(), run.context);
  if (err != kMXPStatus_NoError) return err;
  _Trace(run, "NOTHING_FOUND_TO_CONFIGURE",
         "(%d) Cannot find any unconfigured Wavebox base stations and all configured devices "
         "appear to be "
         "functioning normally.",
         state);
  *outNext = kAutoGuessState_End;
  return kMXPStatus_NoError;
}

// In order of the state numbers.
constexpr AutoGuessState kAutoGuessStates[] = {
    {1, "CallerSpecifiedUnconfiguredBaseStation", _State_CallerSpecifiedUnconfiguredBaseStation},
    {10, "WhatTypeOfRecordWasSpecified", _State_WhatTypeOfRecordWasSpecified},
    {101, "AnyUnconfiguredVantoBaseStationsDiscovered",
     _State_AnyUnconfiguredVantoBaseStationsDiscovered},
    {102, "IsChosenBaseStationConfigurable", _State_IsChosenBaseStationConfigurable},
    {103, "HasRestoreProfileOrPreviousConfigFile", _State_HasRestoreProfileOrPreviousConfigFile},
    {104, "IsSTAOnlyDevice", _State_IsSTAOnlyDevice},
    {402, "IsExistingDeviceInferior", _State_IsExistingDeviceInferior},
    {403, "ChosenBaseSupportsSTAMode", _State_ChosenBaseSupportsSTAMode},
    {501, "UnconfiguredBaseStationHasWANLink", _State_UnconfiguredBaseStationHasWANLink},
    {502, "UnconfiguredWANReportsPPPoEServerAvailable",
     _State_UnconfiguredWANReportsPPPoEServerAvailable},
    {505, "HasDHCPLease", _State_HasDHCPLease},
    {506, "HasPublicRoutableIPAddress", _State_HasPublicRoutableIPAddress},
    {603, "RestoreConfigIsCreateMode-CheckUnconfiguredBaseWANLink",
     _State_RestoreConfigIsCreateMode},
    {604, "CheckRestoreConfigIsBridgeMode", _State_CheckRestoreConfigIsBridgeMode},
    {605, "RestoreConfigIsWirelessDisabled-CheckUnconfiguredBaseWANLink",
     _State_RestoreConfigIsWirelessDisabled},
    {801, "Count the number of unconfigured Vanto networks which are visible",
     _State_CountUnconfiguredVantoNetworks},
    {807, "IsChosenNetworkConfigurable", _State_IsChosenNetworkConfigurable},
    {808, "IsSTAOnlyNetwork", _State_IsSTAOnlyNetwork},
    {1101, "TellUserToUseWBFor80211g", _State_TellUserToUseWBFor80211g},
    {1102, "TellUserAFirmwareUpdateIsRequired", _State_TellUserAFirmwareUpdateIsRequired},
    {1103, "TellUserNoNetworkFoundForSTAOnlyDevice",
     _State_TellUserNoNetworkFoundForSTAOnlyDevice},
    {1104, "TellUserDeviceIsTooNewToSetUp", _State_TellUserDeviceIsTooNewToSetUp},
    {1201, "NothingToConfigure", _State_NothingToConfigure},
    {1401, "ExtendPreviouslyConfiguredDevice", _State_ExtendPreviouslyConfiguredDevice},
    {1402, "ReplacePreviouslyConfiguredDevice", _State_ReplacePreviouslyConfiguredDevice},
    {1406, "AskUserWhichNetworkToJoin", _State_AskUserWhichNetworkToJoin},
    {1407, "AskUserWhichNetworkToExtend", _State_AskUserWhichNetworkToExtend},
    {1408, "ReplacePreviouslyConfiguredDeviceK47T36",
     _State_ReplacePreviouslyConfiguredDeviceK47T36},
    {1409, "ReplacePreviouslyConfiguredDeviceNonSRPFirmware",
     _State_ReplacePreviouslyConfiguredDeviceNonSRPFirmware},
    {1501, "ExtendUsingAnotherXBSConfiguration", _State_ExtendUsingAnotherXBSConfiguration},
    {1502, "AskUserWhichToExtendWired", _State_AskUserWhichToExtendWired},
    {1701, "Offer to Create Network", _State_OfferToCreateNetwork},
    {1801, "Host Wi-Fi disabled, Tell user to plug in unconfigured device via Ethernet",
     _State_TellUserCannotFindDevices},
    {1802, "TellUserToUseWBFor80211g", _State_TellUserToUseWBFor80211gNetwork},
};

struct AutoGuessStateTable {
  const AutoGuessState* begin;
  const AutoGuessState* end;
};
std::atomic<AutoGuessStateTable*> gStatesForTesting{nullptr};

}  // namespace

const AutoGuessState* _AutoGuessFindState(int32_t number) {
  const AutoGuessStateTable* replaced = gStatesForTesting.load(std::memory_order_acquire);
  const AutoGuessState* begin = replaced ? replaced->begin : std::begin(kAutoGuessStates);
  const AutoGuessState* end = replaced ? replaced->end : std::end(kAutoGuessStates);
  const auto* found = std::lower_bound(
      begin, end, number, [](const AutoGuessState& state, int32_t n) { return state.number < n; });
  return found != end && found->number == number ? found : nullptr;
}

void _AutoGuessSetStatesForTesting(const AutoGuessState* states, size_t count) {
  AutoGuessStateTable* table = states ? new AutoGuessStateTable{states, states + count} : nullptr;
  // A replaced table is kept: a guess of another test may still read it.
  gStatesForTesting.exchange(table, std::memory_order_acq_rel);
}

const wb::Value* _AutoGuessTitleValue(const wb::Value* value) {
  static const Ref<wb::String> kEmpty = wb::MakeString("");
  return value ? value : kEmpty.get();
}
