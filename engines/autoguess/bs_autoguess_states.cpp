/*
 * Decides what to suggest for a new base station by walking numbered states, one function per
 * state, found by number in a sorted table. A state inspects the shared AutoGuessRun, records what
 * it found in the trace and passes on the number of the next state; terminal states make an offer
 * and pass on kAutoGuessState_End. The path starts by finding the device, then looks at its
 * earlier configuration, its WAN port, the base stations the host sees and the preferred networks.
 * What one state leaves in the run, such as chosenBase, sourceBase, network or askUserList, is
 * what later states and offers read, so a new transition must leave those fields filled. Restore
 * offers are made along the way and the guess still goes on to 501 or a further check.
 */
#include "engines/autoguess/bs_autoguess_states.h"

#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bsref_config_file.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/autoguess/bs_autoguess_facts.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_lists.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;

namespace {

// Counts go into titles printed with %d and into the signed run.count, so they are narrowed from
// size_t in this one place.
int _Int(size_t count) { return static_cast<int>(count); }

// Takes a reference of its own, so that a record picked from a local list outlives that list. The
// const_cast serves the reference count; the record is not changed here. State 105 passes a record
// that may be null and tests the result.
Ref<Dictionary> _RetainRecord(const Dictionary* record) {
  return Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
}

// The first value of a dictionary of records (its only one, when it has one).
const Dictionary* _OnlyRecord(const Dictionary* records) {
  // The dictionary must not be empty, since begin() is read without a check; callers handle a
  // count of 0 first. A value that is no dictionary gives null.
  return records->begin()->value ? records->begin()->value->asDictionary() : nullptr;
}

// Records an outcome: the title (the state number first, then its values)
// and the signature, with a value or without.
template <class... Args>
void _Trace(AutoGuessRun& run, const char* signature, const char* format, int32_t state,
            Args... args) {
  // `state` fills the leading "(%d)" of the format, so `args` must match the placeholders after
  // it. Object arguments are passed through _AutoGuessTitleValue or a helper built on it, which
  // keeps null away from %@.
  AutoGuessStepTitle title;
  LogUnconfigGuessCriterionTrue(run.context, run.trace.get(),
                                _AutoGuessStepTitle(&title, format, state, args...), signature);
}
template <class... Args>
void _TraceValue(AutoGuessRun& run, const char* signature, int32_t value, const char* format,
                 int32_t state, Args... args) {
  // `value` is stored beside the signature and does not appear in the title by itself. A title
  // that also prints the count must get it again in `args`, as the callers with "%d existing
  // configured base stations" do.
  AutoGuessStepTitle title;
  LogUnconfigGuessCriterionTrueWithInt32Value(run.context, run.trace.get(),
                                              _AutoGuessStepTitle(&title, format, state, args...),
                                              signature, value);
}

// A list made by `err`: -6727 counts as none (null), other failures pass.
MXPStatus _NoneWhenNotFound(MXPStatus err, Ref<Dictionary>* records) {
  // Used wrapped around the call that makes the list, with the same pointer given to both. That
  // works because the inner call has finished before this body runs. Resetting the list makes
  // "none" look the same to the caller whatever the inner call left there.
  if (err == kMXPStatus_NotFound) {
    records->reset();
    return kMXPStatus_NoError;
  }
  return err;
}

// A missing record or name gives the empty string object, so a title can name a base station
// without a check at the call.
const wb::Value* _Name(const Dictionary* record) {
  return _AutoGuessTitleValue(record ? BSUtilities_GetName(record) : nullptr);
}
// The counterpart of _Name for scan records, whose name is the network's.
const wb::Value* _SSID(const Dictionary* record) {
  return _AutoGuessTitleValue(record ? WiFiUtilsBridge_ScanInfoNetworkName(record) : nullptr);
}
// Depends on state 602 having stored the name; state 607 clears it again.
const wb::Value* _PreviousName(const AutoGuessRun& run) {
  return _AutoGuessTitleValue(run.previousName.get());
}

// Lets a state set its successor and succeed in one return statement. Error returns skip it, so
// `*outNext` is not set on failure.
MXPStatus _Go(int32_t* outNext, int32_t next) {
  *outNext = next;
  return kMXPStatus_NoError;
}

// An offer of the machine without an earlier configuration.
MXPStatus _Offer(AutoGuessRun& run, int32_t state, const char* recommendation, int32_t reason,
                 const Dictionary* base, const Dictionary* unconfiguredNetwork,
                 const Dictionary* source, const Dictionary* network, const wb::Array* list) {
  // The -1 and the null name stand in the places where _RestoreOffer passes the earlier network
  // mode and name. The remaining arguments go through unchanged, null where an offer has no such
  // record.
  return __SetupOfferToDoSomething(state, run.trace.get(), -1, reason, nullptr, recommendation,
                                   base, unconfiguredNetwork, source, network, list, run.context);
}

// A restore or no-restore offer of the chosen base station's earlier configuration.
MXPStatus _RestoreOffer(AutoGuessRun& run, int32_t state, const char* recommendation,
                        int32_t reason, bool withName) {
  // Needs chosenBase, and previousMode as state 602 stored it. `withName` is false for the
  // refusals over a DHCP clash and over Wi-Fi off without a WAN link, which are made without a
  // network name.
  return __SetupOfferToDoSomething(
      state, run.trace.get(), run.previousMode, reason, withName ? run.previousName.get() : nullptr,
      recommendation, run.chosenBase.get(), nullptr, nullptr, nullptr, nullptr, run.context);
}
MXPStatus _OfferRestore(AutoGuessRun& run, int32_t state) {
  return _RestoreOffer(run, state, kBSSetupRecommend_OfferRestore, kBSAutoGuessNoRestoreReason_None,
                       true);
}

// 10: how the input names the device.
MXPStatus _State_WhatTypeOfRecordWasSpecified(AutoGuessRun& run, int32_t* outNext) {
  // Splits the two ways a device can be named. A browse record becomes chosenBase and continues at
  // 102; a scan record becomes run.network and continues at 807, because the base station behind
  // it must first be reached over Wi-Fi. A value that is no dictionary ends the guess with
  // kMXPStatus_NoMemory.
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
  // Both refusals come before anything is read from the device and end in a message: 1101 for an
  // 802.11g model, 1104 for one too new. A device that passes both goes to 104.
  const int32_t state = 102;
  BSAssistant_ProgressWithDictionary(run.context->assistant, kBSAutoGuessProgress_ExaminingBase, 0,
                                     run.chosenBase.get());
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
  // The restore profile is tested before the configuration file, the same order in which 602 tries
  // them. Both answers share one signature and lead to 602, so the title alone tells them apart in
  // the trace. What is found here is a hint: 602 may still fail to load it and return to 501.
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
  // No scan record is passed because the device was found as a browsed base station; state 808
  // makes the same decision for one known by its network. A station-only device skips the WAN and
  // restore states and goes straight to finding a network in 105.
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
  // Needs sourceBase, which 401 sets before coming here. The mode picks the offer: old firmware
  // leads to 1409, an unconfigurable model to 1408, an inferior one to 1402, and otherwise the
  // existing base station is kept and extended in 1401.
  const int32_t state = 402;
  // Starts as "not inferior", so a comparison that fails before setting a mode ends in extending
  // rather than replacing.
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
    // Listed without a default, so that a compiler that checks enum switches can point out a mode
    // added later. A value not listed would also reach the extend offer below.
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
  // Answers whether joining is an option when there is no network to extend. A yes leads to 404,
  // which looks at what other base stations join; a no leads to the preferred networks in 700.
  const int32_t state = 403;
  const Dictionary* base = run.chosenBase.get();
  // The settings are cached before the feature queries that follow, and a failure here ends the
  // state.
  MXPStatus err = _SetCachedSettingsForBaseStation(run.context, base, nullptr, true);
  if (err != kMXPStatus_NoError) return err;
  bool supported = false;
  err = _BaseStationHasFeature(run.context, base, MXPCode("BSTA"), &supported);
  // An unknown feature list counts as "not supported": the error is let through and `supported`
  // keeps its initial false.
  if (err != kMXPStatus_NoError && err != kMXPStatus_NotFound) return err;
  const uint32_t product = BSUtilities_GetProductIDFromBaseStation(base);
  // From product 119 on, "BSTA" alone is not enough and "sOnc" must be there too. Product 120 with
  // "BSTA" but without "sOnc" goes to 700, while product 118 with the same features goes to 404.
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
  // The first of the WAN checks. Without a link nothing upstream can be asked, so 502, 505, 506
  // and 503 are skipped and the guess turns to the base stations the host itself sees in 504.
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
  // A PPPoE server on the WAN port leads directly to the offer to create a network in 1701, before
  // any lease is considered. Without one the lease decides.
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
  // A lease is needed before its address can be judged in 506. Without one the guess still looks
  // for base stations on the WAN port in 503.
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
  // A public address leads to creating a network in 1701. An address that is not public suggests
  // another router upstream, so 503 looks for a base station there that could be extended.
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

// Shared by 603 and 605, which report the same WAN link with the same signatures; the state number
// at the front tells the entries apart.
const char kWANConnectedTitle[] =
    "(%d) The chosen base station named \"%@\" indicates its WAN port is connected.";
const char kWANNotConnectedTitle[] =
    "(%d) The chosen base station named \"%@\" indicates its WAN port is not connected.";

// 603: an earlier configuration that creates a network, by the WAN link.
MXPStatus _State_RestoreConfigIsCreateMode(AutoGuessRun& run, int32_t* outNext) {
  // Reached from 602 when the earlier configuration created a network. Without a WAN link it is
  // offered at once, as there is no upstream network to clash with. With a link, 604 and perhaps
  // 608 check it against that network first, and the offer is left to them.
  const int32_t state = 603;
  const Dictionary* base = run.chosenBase.get();
  if (BSUtilities_HasWANLink(base)) {
    _Trace(run, "WAN_LINK_TRUE", kWANConnectedTitle, state, _Name(base));
    return _Go(outNext, 604);
  }
  const MXPStatus err = _OfferRestore(run, state);
  if (err != kMXPStatus_NoError) return err;
  // Traced after the offer has succeeded, so a failed offer leaves no entry claiming this outcome.
  // The other restore states keep the same order.
  _Trace(run, "WAN_LINK_FALSE", kWANNotConnectedTitle, state, _Name(base));
  return _Go(outNext, 501);
}

// 604: an earlier configuration in bridge mode can be restored as it is.
MXPStatus _State_CheckRestoreConfigIsBridgeMode(AutoGuessRun& run, int32_t* outNext) {
  // Bridge mode is offered without the DHCP range check. Other router modes go to 608, which
  // compares the range before deciding. Needs previousRouterMode from 602.
  const int32_t state = 604;
  const Dictionary* base = run.chosenBase.get();
  // The mode constant is cast because the run stores the router mode as a signed number.
  if (run.previousRouterMode == static_cast<int32_t>(kBSRouterMode_Bridge)) {
    const MXPStatus err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    // This state counts nothing itself: the traced value is run.count as an earlier state left it.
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
  // With a WAN link the restore is offered here and 604 then checks the router mode as it does for
  // a configuration that creates a network. Without a link the answer is a no-restore offer with
  // its own reason, since the device would have neither Wi-Fi nor an uplink.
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
  // The scan-record counterpart of 102. The two refusals read different fields: 1802 takes the
  // device from run.network, 1104 from run.unconfiguredNetwork.
  const int32_t state = 807;
  if (_NetworkIs80211g(run.network.get())) {
    _Trace(run, "CHOSEN_NETWORK_IS_80211G_TRUE",
           "(%d) This network is an 802.11g model. We don't support it with this software.", state);
    return _Go(outNext, 1802);
  }
  if (_NetworkIsTooNewToSetUp(run.network.get())) {
    // Moved because 1104 passes unconfiguredNetwork to its offer and does not look at run.network.
    // The 802.11g branch above leaves the record in place for 1802.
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
  // Decides which role the scan record plays from here on. For a station-only device it is the
  // device itself; otherwise it is the network the host must join in 802 to reach the base
  // station.
  const int32_t state = 808;
  if (run.network && WiFiUtilsBridge_ScanInfoIsSTAOnly(run.network.get())) {
    // From now on _DeviceRecord and _IsSTAOnlyDevice see the new device through this field. The
    // move also frees run.network, which later holds the network the device is to join.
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
  // The offer was already made while the arguments were evaluated, so `offered` is its result and
  // this state's own entry is not yet in the trace at that moment. States 1101 to 1104 pass true
  // for `ignoreOffer`; the other callers pass false and end the guess with the error, without a
  // trace entry.
  if (offered != kMXPStatus_NoError) {
    if (!ignoreOffer) return offered;
    WB_LOG(autoguess_misc, kLogLevelError, "### offer of state %d not made: %#m\n",
           static_cast<int>(state), offered);
  }
  _Trace(run, signature, format, state, args...);
  return _Go(outNext, kAutoGuessState_End);
}

MXPStatus _State_TellUserToUseWBFor80211g(AutoGuessRun& run, int32_t* outNext) {
  // Reached from 102, so the device is a browsed base station and chosenBase is set. Its twin for
  // a device known by its network is 1802.
  const int32_t state = 1101;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_UseWBFor80211g, -1, run.chosenBase.get(),
                          nullptr, nullptr, nullptr, nullptr),
                   true, "TELL_USER_USE_WB_FOR_80211G",
                   "(%d) Use Wavebox Utility for 802.11g to configure this base station.", state);
}

MXPStatus _State_TellUserAFirmwareUpdateIsRequired(AutoGuessRun& run, int32_t* outNext) {
  // Reached when the secure login is not available on the chosen base station: from 602 while
  // reading its configuration, or from 702 and 703 before the host would switch networks.
  const int32_t state = 1102;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_FirmwareUpdateRequired, -1,
                          run.chosenBase.get(), nullptr, nullptr, nullptr, nullptr),
                   true, "TELL_USER_FIRMWARE_UPDATE_REQUIRED",
                   "(%d) A firmware update is required before configuring this base station.",
                   state);
}

MXPStatus _State_TellUserNoNetworkFoundForSTAOnlyDevice(AutoGuessRun& run, int32_t* outNext) {
  // Reached when the whole scan list holds nothing the station-only device can join. That device
  // may be known by chosenBase or by unconfiguredNetwork, so both are passed and one of them may
  // be null.
  const int32_t state = 1103;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_NoNetworkToJoin, -1, run.chosenBase.get(),
                          run.unconfiguredNetwork.get(), nullptr, nullptr, nullptr),
                   true, "TELL_USER_NO_NETWORK_FOR_STA_ONLY",
                   "(%d) No network was found for the STA-only device.", state);
}

MXPStatus _State_TellUserDeviceIsTooNewToSetUp(AutoGuessRun& run, int32_t* outNext) {
  // Comes from 102 with chosenBase or from 807 with unconfiguredNetwork, and passes both for that
  // reason.
  const int32_t state = 1104;
  return _Terminal(
      run, outNext,
      _Offer(run, state, kBSSetupRecommend_DeviceIsTooNewToSetUp, -1, run.chosenBase.get(),
             run.unconfiguredNetwork.get(), nullptr, nullptr, nullptr),
      true, "TELL_USER_DEVICE_IS_TOO_NEW_TO_SET_UP", "(%d) Device is too new to set up.", state);
}

MXPStatus _State_ExtendPreviouslyConfiguredDevice(AutoGuessRun& run, int32_t* outNext) {
  // The source is the existing base station whose network is extended, the chosen one is the new
  // device. The title names them in that order, source first.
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
  // Takes the same two records as 1401 but proposes that the chosen base station take the source's
  // place. Reached when 402 finds the existing one inferior though still configurable.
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
  // askUserList holds scan records here, put there by 404, by the re-filter or by the fallback of
  // the preferred networks. No network is passed, because the choice is left to the user.
  const int32_t state = 1406;
  return _Terminal(
      run, outNext,
      _Offer(run, state, kBSSetupRecommend_AskUserChooseNetworkToJoin, -1, run.chosenBase.get(),
             run.unconfiguredNetwork.get(), nullptr, nullptr, run.askUserList.get()),
      false, "JOIN_WIRELESS_NETWORK",
      "(%d) Unable to make a configuration suggestion for the chosen base station or network "
      "named \"%@\".",
      state, run.chosenBase ? _Name(run.chosenBase.get()) : _SSID(run.unconfiguredNetwork.get()));
}

MXPStatus _State_AskUserWhichNetworkToExtend(AutoGuessRun& run, int32_t* outNext) {
  // Here askUserList holds browse records of base stations, left by 401 when no best one could be
  // picked. The signature is the same as that of 1401, so the state number is what separates an
  // open question from a definite offer.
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
  // Shares its recommendation and signature with 1409; the reason, here an old model, carries the
  // difference to whoever reads the offer.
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
  // The existing base station is refused for its firmware and not its model, which the reason code
  // says. Both this state and 1408 are chosen in 402.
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
  // The source was seen on the WAN port in 503, so the link between the two is already a cable.
  // This is what sets the offer apart from the wireless one in 1401.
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
  // The wired counterpart of 1407: askUserList comes from 503 and holds the reachable base
  // stations behind the WAN port.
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
  // The general fallback. It is reached when the WAN port has a PPPoE server or a public address,
  // and when the preferred networks lead nowhere for a device that is not station-only.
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
  // Uses its own setup call and not _Offer, since 802 comes here before any base station has been
  // reached. The host cannot use Wi-Fi, so the user is asked for a cable.
  const int32_t state = 1801;
  return _Terminal(run, outNext,
                   _SetupOfferTellUserCannotFindDevices(state, run.trace.get(), run.context), false,
                   "TELL_USER_CANNOT_FIND_DEVICES",
                   "(%d) The new Wavebox base station needs to be plugged in to your current "
                   "network using an Ethernet cable.",
                   state);
}

MXPStatus _State_TellUserToUseWBFor80211gNetwork(AutoGuessRun& run, int32_t* outNext) {
  // There is no base station record on this path, so the scan record still in run.network is
  // passed in the place of the unconfigured network.
  const int32_t state = 1802;
  return _Terminal(run, outNext,
                   _Offer(run, state, kBSSetupRecommend_UseWBFor80211g, -1, nullptr,
                          run.network.get(), nullptr, nullptr, nullptr),
                   false, "TELL_USER_USE_WB_FOR_80211G",
                   "(%d) Use Wavebox Utility for 802.11g to configure this network.", state);
}

// 504: whether the host sees configured base stations.
MXPStatus _State_NumberHostBrowsedBaseStations(AutoGuessRun& run, int32_t* outNext) {
  // Counts configured base stations, so new devices in the same browse list do not lead to 401.
  // With none, extending is out of the question and the preferred networks in 700 are next.
  const int32_t state = 504;
  run.count = _Int(_ConfiguredBaseStationCount(run.context->browsedBaseStations.get()));
  if (run.count > 0) {
    _Trace(run, "HOST_BASE_STATIONS_BROWSED_TRUE",
           "(%d) %d existing base stations have been found.", state, run.count);
    return _Go(outNext, 401);
  }
  _Trace(run, "HOST_BASE_STATIONS_BROWSED_FALSE", "(%d) No existing base stations have been found.",
         state);
  return _Go(outNext, 700);
}

// The record the new device is judged by: its scan record when it is set
// up over Wi-Fi, else the chosen base station.
const Dictionary* _DeviceRecord(const AutoGuessRun& run) {
  return run.unconfiguredNetwork ? run.unconfiguredNetwork.get() : run.chosenBase.get();
}
// Passes both records, either of which may be null, so later states need not know whether the
// device was found by browsing or by scan.
bool _IsSTAOnlyDevice(const AutoGuessRun& run) {
  return _UnconfiguredDeviceIsSTAOnly(run.chosenBase.get(), run.unconfiguredNetwork.get());
}
// Gives null for a null list, an index past the end, an empty item or an item that is no
// dictionary. States can therefore ask for item 0 of a list that may be missing.
const Dictionary* _At(const Array* records, size_t index) {
  const wb::Value* item = records && index < records->count() ? records->at(index) : nullptr;
  return item ? item->asDictionary() : nullptr;
}
// A list made by `err`: -6727 counts as none (null), other failures pass.
MXPStatus _NoListWhenNotFound(MXPStatus err, Ref<Array>* records) {
  // The same pattern as _NoneWhenNotFound for arrays. Together with _Count, a list that was not
  // found simply has 0 entries.
  if (err == kMXPStatus_NotFound) {
    records->reset();
    return kMXPStatus_NoError;
  }
  return err;
}
size_t _Count(const Array* records) { return records ? records->count() : 0; }

// 105: whether the host's current network suits the station-only device.
MXPStatus _State_IsAssociatedToNetworkForSTAOnlyDevice(AutoGuessRun& run, int32_t* outNext) {
  // Tries the simplest answer first for a station-only device: the network the host is using now.
  // The record is narrowed step by step and becomes null as soon as the device could not join it.
  // What survives goes to 1403, otherwise the preferred networks are tried from 700.
  const int32_t state = 105;
  // Cleared so that run.network is set after this state only if the current network really suits
  // the device.
  run.network.reset();
  Array* scanned = run.context->scannedNetworks.get();
  Ref<Dictionary> record;
  if (run.hostAssociated) {
    const wb::String* name = WiFiUtilsBridge_ScanInfoNetworkName(run.currentAssociation);
    const int32_t index =
        name ? BSUtilities_IndexOfScanRecordWithSSIDForBand(name->str().c_str(), 3, scanned) : -1;
    // The association alone is not enough: the checks below need the scan record with its band and
    // security. An associated host whose network has no such record ends the guess with an error
    // and not with "no network".
    if (index < 0) {
      WB_LOG(autoguess_misc, kLogLevelError, "### no scan record of the current network %@\n",
             _AutoGuessTitleValue(name));
      return kMXPStatus_EmptyOrForbidden;  // -6736
    }
    record = _RetainRecord(_At(scanned, static_cast<size_t>(index)));
    const Dictionary* accessory = run.unconfiguredNetwork.get();
    const int kind = accessory ? WiFiUtilsBridge_ScanInfoDeviceKind(accessory) : 0;
    // The band and security checks need the device's own scan record, so a device known by its
    // browse record skips them and is judged by the joinable test alone.
    if (record && (kind == 3 || kind == 4)) {
      // When the host uses the 5 GHz side of a network and the device cannot, the same network
      // name is looked up on 2.4 GHz. If it is found there that record replaces the first; if not,
      // `record` becomes null and the guess moves on to 700.
      if (!WiFiUtilsBridge_ScanInfoCanJoin5GHzNetworks(accessory) &&
          WiFiUtilsBridge_ScanInfoIs5GHz(record.get())) {
        Ref<Dictionary> narrow;
        const MXPStatus err =
            _CopyScanInfoForNetwork(run.context, scanned, name, kWiFiType_2_4GHz, &narrow);
        if (err != kMXPStatus_NoError && err != kMXPStatus_NotFound) return err;
        record = std::move(narrow);
      }
      // Runs after the band step because the 2.4 GHz record may have other security than the one
      // it replaced. A null record from that step stays null.
      if (!WiFiUtilsBridge_ScanInfoCanJoinWPA3Networks(accessory) &&
          (!record || WiFiUtilsBridge_ScanInfoIsWPA3(record.get()))) {
        record.reset();
      }
    }
    if (record) {
      // The filter works on lists, so the single record is wrapped in one. The resulting list is
      // not used: success means the network can be joined, and kMXPStatus_NotFound means it
      // cannot.
      auto one = Array::create();
      one->append(record);
      Ref<Array> joinable;
      const MXPStatus err = _CopyNetworksJoinableByDevice(one.get(), _DeviceRecord(run), &joinable);
      if (err == kMXPStatus_NotFound)
        record.reset();
      else if (err != kMXPStatus_NoError)
        return err;
    }
  }
  if (record) {
    run.network = std::move(record);
    _Trace(run, "CURRENT_NETWORK_FOR_STA_ONLY_TO_JOIN_IS_TRUE",
           "(%d) Current network called \"%@\" will be joined by STA-only device.", state,
           _SSID(run.network.get()));
    return _Go(outNext, 1403);
  }
  _Trace(run, "CURRENT_NETWORK_FOR_STA_ONLY_TO_JOIN_IS_FALSE",
         "(%d) No current network for the STA-only device to join.", state);
  return _Go(outNext, 700);
}

// 401: existing base stations whose networks the new one could extend.
MXPStatus _State_AnyBrowsedConfigVantoBasesCreatingNetwork(AutoGuessRun& run, int32_t* outNext) {
  // Finds an existing base station to extend and stores it as sourceBase for 402. It can run a
  // second time after 702 or 703 have joined a preferred network and added the base stations found
  // there to the browse list.
  const int32_t state = 401;
  BSAssistant_ProgressWithDictionary(run.context->assistant, kBSAutoGuessProgress_MachineStarted, 0,
                                     nullptr);
  Ref<Array> candidates;
  MXPStatus err = _NoListWhenNotFound(
      _BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(
          run.context, run.chosenBase.get(), run.context->browsedBaseStations.get(),
          run.context->scannedNetworks.get(), &candidates),
      &candidates);
  if (err != kMXPStatus_NoError) return err;
  bool narrowed = false;
  // 802.11g models are dropped when there is a choice, but a single candidate is kept whatever its
  // model. With three candidates of which two are dropped, the count becomes 1 and the title
  // speaks of one "non G-Only" base station.
  if (_Count(candidates.get()) > 1) {
    narrowed = true;
    Ref<Array> left;
    err = _NoListWhenNotFound(
        _NarrowBaseStationList(eNarrowBaseStationList_DropOnly80211g, candidates.get(), &left),
        &left);
    if (err != kMXPStatus_NoError) return err;
    candidates = std::move(left);
  }
  run.count = _Int(_Count(candidates.get()));
  if (run.count == 0) {
    _Trace(run, "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ZERO_TRUE",
           narrowed ? "(%d) No non G-Only configured base stations are creating a network."
                    : "(%d) No existing configured base stations are creating a network.",
           state);
    return _Go(outNext, 403);
  }
  if (run.count == 1) {
    // Retained here because `candidates` is local and goes away with this state.
    run.sourceBase = _RetainRecord(_At(candidates.get(), 0));
    const Ref<wb::String> network = _BaseStationAdvertisedNetworkName(run.sourceBase.get());
    _Trace(run, "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_ONE_TRUE",
           narrowed ? "(%d) One non G-Only configured base station named \"%@\" is creating a "
                      "network called \"%@\"."
                    : "(%d) One existing configured base station named \"%@\" is creating a "
                      "network called \"%@\".",
           state, _Name(run.sourceBase.get()), _AutoGuessTitleValue(network.get()));
    return _Go(outNext, 402);
  }
  const Dictionary* picked = nullptr;
  err = _NarrowBaseStationListToBestOneToExtend(run.context, candidates.get(), &picked);
  // Not being able to pick a best one is no failure: the whole narrowed list goes to the user
  // through 1407. Other errors end the state.
  if (err == kMXPStatus_NotFound) {
    run.askUserList = std::move(candidates);
    _TraceValue(run, "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_GREATER_THAN_ONE_TRUE",
                run.count,
                "(%d) %d existing configured base stations are creating networks. However, one "
                "could not be automatically chosen.",
                state, run.count);
    return _Go(outNext, 1407);
  }
  if (err != kMXPStatus_NoError) return err;
  // `picked` points into `candidates`, so it must be retained before the state returns.
  run.sourceBase = _RetainRecord(picked);
  const Ref<wb::String> network = _BaseStationAdvertisedNetworkName(picked);
  _TraceValue(run, "HOST_BROWSED_BASE_STATIONS_CREATING_NETWORK_IS_GREATER_THAN_ONE_TRUE",
              run.count,
              "(%d) %d existing configured base stations are creating networks. The base station "
              "named \"%@\" which creates the network called \"%@\" was automatically chosen.",
              state, run.count, _Name(picked), _AutoGuessTitleValue(network.get()));
  return _Go(outNext, 402);
}

// 404: networks that existing base stations join.
MXPStatus _State_AnyOtherBrowsedConfVantoBasesInSTAMode(AutoGuessRun& run, int32_t* outNext) {
  // Looks for a network to join by following the existing base stations: if they all join the same
  // one, the new device is offered it too. Several names are left to the user and none leads to
  // 700.
  const int32_t state = 404;
  Array* scanned = run.context->scannedNetworks.get();
  Ref<Array> names;
  MXPStatus err =
      _NoListWhenNotFound(_CopyAllNetworksForBaseStationsInSTAMode(
                              run.context, run.context->browsedBaseStations.get(), scanned, &names),
                          &names);
  if (err != kMXPStatus_NoError) return err;
  run.count = _Int(_Count(names.get()));
  if (run.count == 0) {
    _Trace(run, "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_ZERO_TRUE",
           "(%d) No existing configured base stations are joined to a network.", state);
    return _Go(outNext, 700);
  }
  if (run.count == 1) {
    const wb::String* name = names->at(0) ? names->at(0)->asString() : nullptr;
    Ref<Dictionary> record;
    // The list holds names, while 1403 needs a scan record, so the name is looked up again. A
    // lookup that fails, even with kMXPStatus_NotFound, ends the state.
    err = _CopyScanInfoForNetwork(run.context, scanned, name, kWiFiType_Both, &record);
    if (err != kMXPStatus_NoError) return err;
    run.network = std::move(record);
    _Trace(run, "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_ONE_TRUE",
           "(%d) All the existing configured base stations are joining the same network called "
           "\"%@\".",
           state, _AutoGuessTitleValue(name));
    return _Go(outNext, 1403);
  }
  // Traced before the records are fetched, so this entry is in the trace even when the lookup
  // below fails.
  _TraceValue(run, "NUMBER_BROWSED_BASE_STATIONS_IN_STA_MODE_NETWORKS_IS_GREATER_THAN_ONE_TRUE",
              run.count,
              "(%d) The existing configured base stations are joined to %d different networks.",
              state, run.count);
  Ref<Array> records;
  err = _CopyScanInfoForNetworksNamed(run.context, scanned, names.get(), &records);
  if (err != kMXPStatus_NoError) return err;
  run.askUserList = std::move(records);
  return _Go(outNext, 1406);
}

// The host's own browse record of a base station seen behind the WAN port,
// or the remote record when the host has none.
Ref<Dictionary> _LocalRecordOf(const AutoGuessRun& run, const Dictionary* remote) {
  // The host's record is preferred so that later states work with the same record as for a base
  // station the host browsed directly. Either way the result holds its own reference and outlives
  // the list it came from.
  const Dictionary* local = nullptr;
  if (_GetLocalBrowseInfoForRemoteBase(remote, run.context->browsedBaseStations.get(), &local) ==
          kMXPStatus_NoError &&
      local) {
    return _RetainRecord(local);
  }
  return _RetainRecord(remote);
}

// 503: base stations behind the chosen base station's WAN port.
MXPStatus _State_NumberWaveboxBaseStationsOnWAN(AutoGuessRun& run, int32_t* outNext) {
  // Asks the chosen base station to browse on its WAN side, flattens the answers and keeps those
  // the host can reach. The number left decides: none goes on to 504, one is offered in 1501,
  // several are narrowed to a best one or left to the user in 1502.
  const int32_t state = 503;
  const Dictionary* base = run.chosenBase.get();
  Ref<Dictionary> results;
  MXPStatus err =
      BSCopyRemoteBrowseResults(base, "local.", "_wavebox._tcp", "wan", 2, true, &results);
  // A base station that does not support the remote browse is treated as one that found nothing;
  // the list stays null and the count becomes 0.
  if (err != kMXPStatus_NoError && err != kMXPStatus_Unsupported) return err;
  Ref<Array> reachable;
  if (err == kMXPStatus_NoError && results && !results->empty()) {
    Ref<Array> remote;
    err = _RemoteBrowseResultsToBaseStationArray(results.get(), &remote);
    if (err != kMXPStatus_NoError) return err;
    // Base stations seen by the device but out of the host's reach are dropped here, because the
    // host must be able to work with the one to be extended.
    err = _NoListWhenNotFound(_CopyRemoteBaseStationsReachableFromHost(
                                  run.context, remote.get(), run.context->browsedBaseStations.get(),
                                  run.context->scannedNetworks.get(), &reachable),
                              &reachable);
    if (err != kMXPStatus_NoError) return err;
  }
  run.count = _Int(_Count(reachable.get()));
  if (run.count == 0) {
    _TraceValue(run, "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_ZERO_TRUE", 0,
                "(%d) No base stations are detected on the WAN port of the base station named "
                "\"%@\".",
                state, _Name(base));
    return _Go(outNext, 504);
  }
  if (run.count == 1) {
    run.sourceBase = _LocalRecordOf(run, _At(reachable.get(), 0));
    _TraceValue(run, "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_ONE_TRUE", 1,
                "(%d) One base station named \"%@\" is detected on the WAN port of the base "
                "station named \"%@\".",
                state, _Name(run.sourceBase.get()), _Name(base));
    return _Go(outNext, 1501);
  }
  const Dictionary* picked = nullptr;
  err = _NarrowBaseStationListToBestOneToExtend(run.context, reachable.get(), &picked);
  if (err == kMXPStatus_NotFound) {
    // Moved after the pick has failed, so nothing points into the list any more except the run,
    // which keeps it for 1502.
    run.askUserList = std::move(reachable);
    _TraceValue(run, "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_GREATER_THAN_ONE_TRUE", run.count,
                "(%d) %d base stations are detected on the WAN port of the base station named "
                "\"%@\". However, one could not be automatically chosen as a canidate for "
                "extension.",
                state, run.count, _Name(base));
    return _Go(outNext, 1502);
  }
  if (err != kMXPStatus_NoError) return err;
  run.sourceBase = _LocalRecordOf(run, picked);
  _TraceValue(run, "NUMBER_BASE_STATIONS_ON_WAN_PORT_IS_GREATER_THAN_ONE_TRUE", run.count,
              "(%d) %d base stations are detected on the WAN port of the base station named "
              "\"%@\". The base station named \"%@\" was automatically chosen as a canidate for "
              "extension.",
              state, run.count, _Name(base), _Name(run.sourceBase.get()));
  return _Go(outNext, 1501);
}

// 602: opens the chosen base station and reads the network mode of its
// restore profile or previous configuration file.
MXPStatus _State_NetworkModeOfProfileOrPreviousConfigFile(AutoGuessRun& run, int32_t* outNext) {
  // Opens the device, stores its present settings, then loads the earlier configuration into the
  // same instance and reads the network mode from it. Create goes to 603, Wi-Fi off to 605, and
  // the joining and extending modes to 606. run.device stays open afterwards, because 608 compares
  // its DHCP range and then releases it.
  const int32_t state = 602;
  const Dictionary* base = run.chosenBase.get();
  BSAssistant_ProgressWithDictionary(run.context->assistant,
                                     kBSAutoGuessProgress_ReadingPreviousConfiguration, 0, nullptr);
  // An instance left in the run is released before the new one overwrites the pointer. Setting it
  // to null as well matters if the creation below fails: nothing could then release the old one
  // again.
  if (run.device) {
    BSRelease(run.device);
    run.device = nullptr;
  }
  MXPStatus err = BSCreateWithRecord(&run.device, base);
  if (err != kMXPStatus_NoError) return err;
  err = BSReadConfiguration(run.device, nullptr, true);
  // The missing secure login is the one read error with its own outcome, a firmware message in
  // 1102. The others end the guess.
  if (err == kMXPStatus_SecureLoginUnavailable) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_OLDFW_TRUE",
           "(%d) Security error reading chosen base. We don't support it with this software.",
           state);
    return _Go(outNext, 1102);
  }
  if (err != kMXPStatus_NoError) return err;
  // The cache must be filled at this point: once the restore profile or file is loaded, the
  // instance holds the earlier configuration and no longer the present one.
  Ref<Dictionary> settings;
  err = BSCopySupportedSettings(run.device, &settings);
  if (err == kMXPStatus_NoError)
    err = _SetCachedSettingsForBaseStation(run.context, base, settings.get(), false);
  if (err != kMXPStatus_NoError) return err;
  bool restored = false;
  if (BSUtilities_HasRestoreProfile(base)) {
    // A failed switch is logged and not returned, so the configuration file below still gets its
    // chance.
    err = BSSwitchToRestoreProfile(run.device);
    WB_LOG(autoguess_misc, kLogLevelNotice, "BSSwitchToRestoreProfile err: %m\n", err);
    restored = err == kMXPStatus_NoError;
  }
  Ref<wb::String> path;
  // The file is tried when there is no profile or the profile could not be loaded, so a loaded
  // profile is not overwritten. A missing path leaves `restored` false.
  if (!restored &&
      _GetConfigFilePathForBaseStation(run.prevConfigFiles, base, &path) == kMXPStatus_NoError &&
      path) {
    err = BSImportFromConfigFile(run.device, path->str().c_str(), 0);
    WB_LOG(autoguess_misc, kLogLevelNotice, "BSImportFromConfigFile err: %m\n", err);
    restored = err == kMXPStatus_NoError;
  }
  const char* noRestoreTitle =
      "(%d) The chosen base station \"%@\" does not actually have a restore profile.";
  // State 103 expected an earlier configuration, but loading it is what counts. The guess goes on
  // at 501 as if there were none.
  if (!restored) {
    _Trace(run, "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE", noRestoreTitle, state,
           _Name(base));
    return _Go(outNext, 501);
  }
  uint32_t mode = 0;
  uint32_t routerMode = 0;
  // Reads the instance after the load, so mode, name and router mode describe the earlier
  // configuration. They are kept in the run for the restore offers and for 604, 606 and 607.
  err = _NetworkAndRouterInfoFromInstance(run.device, &mode, &run.previousName, &routerMode);
  if (err != kMXPStatus_NoError) return err;
  run.previousMode = static_cast<int32_t>(mode);
  run.previousRouterMode = static_cast<int32_t>(routerMode);
  switch (mode) {
    case kBSNetworkMode_Create:
      _Trace(run, "RESTORE_PROFILE_NETWORK_MODE_CREATE_TRUE",
             "(%d) The previous settings for the chosen base station named \"%@\" are configured "
             "to Create a network called \"%@\".",
             state, _Name(base), _PreviousName(run));
      return _Go(outNext, 603);
    // Joining and both kinds of extending depend on another network being in range, so all three
    // continue at 606, which looks for it.
    case kBSNetworkMode_Join:
      _Trace(run, "RESTORE_PROFILE_NETWORK_MODE_JOIN_TRUE",
             "(%d) The previous settings for the chosen base station named \"%@\" are configured "
             "to Join a network called \"%@\".",
             state, _Name(base), _PreviousName(run));
      return _Go(outNext, 606);
    case kBSNetworkMode_WiFiOff:
      _Trace(run, "BASE_STATION_WIRELESS_ENABLED_FALSE",
             "(%d) The previous settings for the chosen base station named \"%@\" are configured "
             "with Wi-Fi disabled.",
             state, _Name(base));
      return _Go(outNext, 605);
    case kBSNetworkMode_WDS:
      _Trace(run, "RESTORE_PROFILE_NETWORK_MODE_WDS_TRUE",
             "(%d) The previous settings for the chosen base station named \"%@\" are configured "
             "to Extend a network called \"%@\" using WDS.",
             state, _Name(base), _PreviousName(run));
      return _Go(outNext, 606);
    case kBSNetworkMode_DWDS:
      _Trace(run, "RESTORE_PROFILE_NETWORK_MODE_DWDS_EXTENDER_TRUE",
             "(%d) The previous settings for the chosen base station named \"%@\" are configured "
             "to Extend a network called \"%@\" using DWDS.",
             state, _Name(base), _PreviousName(run));
      return _Go(outNext, 606);
    default:
      break;
  }
  // Any other mode has nothing to restore: the guess goes on without it.
  WB_LOG(autoguess_misc, kLogLevelNotice, "(%d) earlier network mode %u is not restored\n", state,
         mode);
  _Trace(run, "TEXT_RECORD_HAS_PROFILE_OR_PREVIOUS_CONFIG_FILE_FALSE", noRestoreTitle, state,
         _Name(base));
  return _Go(outNext, 501);
}

// 606: whether the earlier configuration's network is in the scan list.
MXPStatus _State_RestoreConfigCheckForNetworkVisible(AutoGuessRun& run, int32_t* outNext) {
  // The cheap check first: if the scan list already shows the earlier network, the restore is
  // offered without a new scan. A network that hides its name would be missing from an ordinary
  // scan, so a miss goes to the directed one in 607 and is not yet a refusal.
  const int32_t state = 606;
  if (_WirelessNetworkVisibleInNetworkScan(run.previousName.get(),
                                           run.context->scannedNetworks.get())) {
    const MXPStatus err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "WIRELESS_NETWORK_VISIBLE_IN_NETWORK_SCAN_TRUE",
           "(%d) The network called \"%@\" is visible in the Wi-Fi scan.", state,
           _PreviousName(run));
    return _Go(outNext, 501);
  }
  _Trace(run, "WIRELESS_NETWORK_VISIBLE_IN_NETWORK_SCAN_FALSE",
         "(%d) The network called \"%@\" is not visible in the Wi-Fi scan.", state,
         _PreviousName(run));
  return _Go(outNext, 607);
}

// 607: looks for the earlier configuration's network by a directed scan.
MXPStatus _State_RestoreConfigCheckForNetworkViaDirectScan(AutoGuessRun& run, int32_t* outNext) {
  // Gives the final answer on the earlier network. Found means a restore offer; not found means a
  // no-restore offer that carries the network's name. Any other error ends the guess, since it
  // says nothing about the network.
  const int32_t state = 607;
  Ref<Dictionary> found;
  MXPStatus err = _CopyScanInfoForNetwork(run.context, run.context->scannedNetworks.get(),
                                          run.previousName.get(), kWiFiType_Both, &found);
  if (err == kMXPStatus_NoError) {
    err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "WIRELESS_NETWORK_VISIBLE_IN_DIRECT_NETWORK_SCAN_TRUE",
           "(%d) The network called \"%@\" is found in a directed Wi-Fi scan.", state,
           _PreviousName(run));
  } else if (err == kMXPStatus_NotFound) {
    err = _RestoreOffer(run, state, kBSSetupRecommend_OfferNoRestore,
                        kBSAutoGuessNoRestoreReason_NetworkNotFound, true);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "WIRELESS_NETWORK_VISIBLE_IN_DIRECT_NETWORK_SCAN_FALSE",
           "(%d) The network called \"%@\" is not found in a directed Wi-Fi scan.", state,
           _PreviousName(run));
  } else {
    return err;
  }
  // Cleared last, because the offers and the titles above still read the name.
  run.previousName.reset();
  return _Go(outNext, 501);
}

// 608: whether the earlier DHCP range clashes with the network on the WAN port.
MXPStatus _State_RestoreConfigLookForDHCPRangeConflict(AutoGuessRun& run, int32_t* outNext) {
  // Reached from 604 when the earlier configuration is not in bridge mode and the WAN port is
  // connected. A clash of its DHCP range with the upstream network turns the offer into a refusal
  // with a reason; without a clash the restore is offered.
  const int32_t state = 608;
  const Dictionary* base = run.chosenBase.get();
  MXPStatus err = kMXPStatus_NoError;
  // Without an open device there is nothing to compare, and the state takes the branch that offers
  // the restore.
  if (run.device && _ConflictingDHCPRange(run.device)) {
    err = _RestoreOffer(run, state, kBSSetupRecommend_OfferNoRestore,
                        kBSAutoGuessNoRestoreReason_DHCPRangeConflict, false);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "DHCP_RANGE_CONFLICT_TRUE",
           "(%d) The DHCP range in the the previous settings of the chosen base station named "
           "\"%@\" conflicts with the network the WAN port is plugged in to.",
           state, _Name(base));
  } else {
    err = _OfferRestore(run, state);
    if (err != kMXPStatus_NoError) return err;
    _Trace(run, "DHCP_RANGE_CONFLICT_FALSE",
           "(%d) The DHCP range in the previous settings of the chosen base station named \"%@\" "
           "does not conflict with the network the WAN port is plugged in to.",
           state, _Name(base));
  }
  // Nothing after this state needs the earlier configuration, so the instance opened in 602 is
  // closed here. The pointer is set to null so that the `if (run.device)` tests do not see a
  // released instance.
  if (run.device) {
    BSRelease(run.device);
    run.device = nullptr;
  }
  return _Go(outNext, 501);
}

// When the preferred networks give nothing: a station-only device chooses
// among the networks it can join; any other creates a network.
MXPStatus _PreferredNetworksFallback(AutoGuessRun& run, int32_t* outNext) {
  // A device that can create a network has 1701 as its way out. A station-only one does not, so it
  // gets either the list of networks it can join in 1406 or the message in 1103 when there is
  // none.
  if (!_IsSTAOnlyDevice(run)) return _Go(outNext, 1701);
  Ref<Array> joinable;
  const MXPStatus err = _CopyNetworksJoinableByDevice(run.context->scannedNetworks.get(),
                                                      _DeviceRecord(run), &joinable);
  if (err == kMXPStatus_NotFound) return _Go(outNext, 1103);
  if (err != kMXPStatus_NoError) return err;
  run.askUserList = std::move(joinable);
  return _Go(outNext, 1406);
}

// 700: the preferred networks are looked at once per guess.
MXPStatus _State_PreferredNetworksConsidered(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 700;
  // This flag keeps the states from going in a circle. 702 and 703 can return to 401, and from
  // there 403 or 404 leads back to 700; on that second visit the fallback ends the search.
  if (run.preferredConsidered) {
    _Trace(run, "CONSIDERED_PREFERRED_NETWORKS_TRUE", "(%d) Already looked at preferred networks.",
           state);
    return _PreferredNetworksFallback(run, outNext);
  }
  run.preferredConsidered = true;
  _Trace(run, "CONSIDERED_PREFERRED_NETWORKS_FALSE", "(%d) Will look at preferred networks.",
         state);
  return _Go(outNext, 701);
}

// 701: whether the host can list its preferred networks.
MXPStatus _State_HostHasPreferredNetworkSupport(AutoGuessRun& run, int32_t* outNext) {
  const int32_t state = 701;
  // Without access to the list, 702 and 703 have nothing to look for, so the guess takes the same
  // way out as a second visit to 700.
  if (run.hostHasPreferredNetworkSupport) {
    _Trace(run, "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_TRUE",
           "(%d) The computer has support for accessing the preferred networks list.", state);
    return _Go(outNext, 702);
  }
  _Trace(run, "HOST_SUPPORTS_PREFERRED_NETWORK_ACCESS_FALSE",
         "(%d) The computer does not have support for accessing the preferred networks list.",
         state);
  return _PreferredNetworksFallback(run, outNext);
}

// The re-filter of 702 and 703: the networks of the whole scan list the
// station-only device can join.
MXPStatus _RefilterForSTAOnlyDevice(AutoGuessRun& run, int32_t state, const char* noneSignature,
                                    const char* oneSignature, const char* manySignature,
                                    int32_t noneNext, int32_t* outNext) {
  // Widens the search from the preferred networks to the whole scan list. If 702 found two
  // preferred networks the device can join and the scan list has five, the count becomes 5 and all
  // five go to the user.
  Ref<Array> joinable;
  const MXPStatus err =
      _NoListWhenNotFound(_CopyNetworksJoinableByDevice(run.context->scannedNetworks.get(),
                                                        _DeviceRecord(run), &joinable),
                          &joinable);
  if (err != kMXPStatus_NoError) return err;
  run.count = _Int(_Count(joinable.get()));
  if (run.count == 0) {
    _Trace(run, noneSignature,
           "(%d) There are no networks available (after re-filtering all networks).", state);
    // The caller decides what "none" means: 702 passes 703, which can still look for hidden
    // networks, and 703 passes 1103, because nothing is left to try.
    return _Go(outNext, noneNext);
  }
  if (run.count == 1) {
    run.network = _RetainRecord(_At(joinable.get(), 0));
    _Trace(run, oneSignature,
           "(%d) Found one network called \"%@\" that can be joined by STA-only device (after "
           "re-filtering all networks).",
           state, _SSID(run.network.get()));
    return _Go(outNext, 1403);
  }
  run.askUserList = std::move(joinable);
  _TraceValue(run, manySignature, run.count,
              "(%d) Found %d networks that could be joined by STA-only device (after re-filtering "
              "all networks).",
              state, run.count);
  return _Go(outNext, 1406);
}

// Fills the cache for the chosen base station before joining another
// network; `*outOldFirmware` when it cannot be read for want of the secure login.
MXPStatus _ReadChosenBaseBeforeJoining(AutoGuessRun& run, bool* outOldFirmware) {
  *outOldFirmware = false;
  // Done before the host switches networks, since afterwards it may no longer reach the chosen
  // base station.
  const MXPStatus err =
      _SetCachedSettingsForBaseStation(run.context, run.chosenBase.get(), nullptr, true);
  // The missing secure login shows up as kMXPStatus_NotFound, the same as other unreadable
  // settings, so a second question tells them apart. In that case the call succeeds with the flag
  // set, and callers must test the flag after the error.
  if (err == kMXPStatus_NotFound && _IsSecurityErrorWithBase(run.context, run.chosenBase.get())) {
    *outOldFirmware = true;
    return kMXPStatus_NoError;
  }
  return err;
}

const char kSecurityErrorTitle[] =
    "(%d) Security error reading chosen base. We don't support it with this software.";

// 702: preferred networks in the scan list.
MXPStatus _State_LookForVisiblePreferredNetworks(AutoGuessRun& run, int32_t* outNext) {
  // A station-only device needs a network to join, so it is settled here or passed to 703. For any
  // other device the host joins a visible preferred network to find base stations there, and with
  // those the guess starts over at 401.
  const int32_t state = 702;
  Array* scanned = run.context->scannedNetworks.get();
  Ref<Array> visible;
  MXPStatus err = _NoListWhenNotFound(
      _CopyNetworksScannableInPreferredList(run.context, scanned, run.preferredNetworks,
                                            run.currentAssociation, kScanOptions_Visible, &visible),
      &visible);
  if (err != kMXPStatus_NoError) return err;
  if (_Count(visible.get()) == 0) {
    run.count = 0;
    _Trace(run, "VISIBLE_PREFERRED_NETWORK_FALSE",
           "(%d) There are no preferred networks visible in the Wi-Fi scan.", state);
    return _Go(outNext, 703);
  }
  // Everything in this branch returns, so the host does not leave its network for a station-only
  // device.
  if (_IsSTAOnlyDevice(run)) {
    Ref<Array> joinable;
    err = _NoListWhenNotFound(
        _CopyNetworksJoinableByDevice(visible.get(), _DeviceRecord(run), &joinable), &joinable);
    if (err != kMXPStatus_NoError) return err;
    run.count = _Int(_Count(joinable.get()));
    if (run.count == 0) {
      _Trace(run, "VISIBLE_PREFERRED_NETWORK_FALSE",
             "(%d) There are no preferred networks available after filtering.", state);
      return _Go(outNext, 703);
    }
    if (run.count == 1) {
      run.network = _RetainRecord(_At(joinable.get(), 0));
      _Trace(run, "NUMBER_PREFERRED_NETWORKS_FOR_STA_ONLY_TO_JOIN_IS_ONE_TRUE",
             "(%d) Found one preferred network called \"%@\" that can be joined by STA-only "
             "device.",
             state, _SSID(run.network.get()));
      return _Go(outNext, 1403);
    }
    _TraceValue(run, "NUMBER_PREFERRED_NETWORKS_FOR_STA_ONLY_TO_JOIN_IS_GREATER_THAN_ONE_TRUE",
                run.count,
                "(%d) Found %d preferred networks that could be joined by STA-only device.", state,
                run.count);
    // Several matches are not offered as they are. The list for the user is built from all scanned
    // networks, so it may be longer than the count just traced.
    return _RefilterForSTAOnlyDevice(run, state, "VISIBLE_PREFERRED_NETWORK_FALSE",
                                     "NUMBER_PREFERRED_NETWORKS_FOR_STA_ONLY_TO_JOIN_IS_ONE_TRUE",
                                     "NUMBER_PREFERRED_NETWORKS_FOR_STA_ONLY_TO_JOIN_IS_GREATER_"
                                     "THAN_ONE_TRUE",
                                     703, outNext);
  }
  bool oldFirmware = false;
  err = _ReadChosenBaseBeforeJoining(run, &oldFirmware);
  if (err != kMXPStatus_NoError) return err;
  if (oldFirmware) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_OLDFW_TRUE", kSecurityErrorTitle, state);
    return _Go(outNext, 1102);
  }
  Ref<Array> found;
  err = _JoinANetworkAndBrowseForBaseStations(run.context, visible.get(), false, 15, &found);
  // Cancelling ends the whole guess, whereas a network that could not be joined or showed no base
  // stations moves on to 703.
  if (err == kMXPStatus_Cancelled) return err;
  if (err != kMXPStatus_NoError) {
    _Trace(run, "VISIBLE_PREFERRED_NETWORK_FALSE",
           "(%d) There are no preferred networks successfully joined and base stations found. "
           "err: %d",
           state, static_cast<int>(err));
    return _Go(outNext, 703);
  }
  // The new records go into the list that 401 reads, which is what can give it a different answer
  // this time. Base stations already listed by radio MAC address are not added twice.
  err = _UpdateBrowsedBaseStationsWithRecords(found.get(), run.context->browsedBaseStations.get());
  if (err != kMXPStatus_NoError) return err;
  _Trace(run, "VISIBLE_PREFERRED_NETWORK_TRUE",
         "(%d) At least one of your preferred networks is visible in the Wi-Fi scan.", state);
  return _Go(outNext, 401);
}

// 703: preferred networks out of sight, looked for by directed scans.
MXPStatus _State_LookForHiddenPreferredNetworks(AutoGuessRun& run, int32_t* outNext) {
  // The last search for a preferred network. The outcome for a device that is not station-only is
  // a return to 401 with new base stations or the offer to create a network in 1701; a
  // station-only device ends in 1403, 1406 or 1103.
  const int32_t state = 703;
  Array* scanned = run.context->scannedNetworks.get();
  Ref<Array> hidden;
  MXPStatus err = _NoListWhenNotFound(
      _CopyNetworksScannableInPreferredList(
          run.context, scanned, run.preferredNetworks, run.currentAssociation,
          kScanOptions_DirectedScan | kScanOptions_SecuredOnly | kScanOptions_StopAtFirstFound,
          &hidden),
      &hidden);
  if (err != kMXPStatus_NoError) return err;
  const Dictionary* first = _At(hidden.get(), 0);
  if (!first) {
    run.count = 0;
    _Trace(run, "HIDDEN_PREFERRED_NETWORK_FALSE",
           "(%d) There are no preferred networks found using a directed Wi-Fi scan.", state);
    return _PreferredNetworksFallback(run, outNext);
  }
  // Must come before the filters below: the re-filter and the joinable list of 1403 are built from
  // the scan list, which would otherwise lack the network just found.
  err = _AddNetworkIfNameAbsent(scanned, first);
  if (err != kMXPStatus_NoError) return err;
  if (_IsSTAOnlyDevice(run)) {
    auto one = Array::create();
    one->append(_RetainRecord(first));
    // A null list is passed because the status alone answers the question. Any failure here falls
    // through to the re-filter of the whole list.
    if (_CopyNetworksJoinableByDevice(one.get(), _DeviceRecord(run), nullptr) ==
        kMXPStatus_NoError) {
      run.network = _RetainRecord(first);
      _Trace(run, "HIDDEN_PREFERRED_NETWORK_TRUE",
             "(%d) Found one hidden preferred network called \"%@\" that can be joined by "
             "STA-only device.",
             state, _SSID(first));
      return _Go(outNext, 1403);
    }
    return _RefilterForSTAOnlyDevice(run, state, "HIDDEN_PREFERRED_NETWORK_FALSE",
                                     "HIDDEN_PREFERRED_NETWORK_TRUE",
                                     "HIDDEN_PREFERRED_NETWORK_TRUE", 1103, outNext);
  }
  bool oldFirmware = false;
  err = _ReadChosenBaseBeforeJoining(run, &oldFirmware);
  if (err != kMXPStatus_NoError) return err;
  if (oldFirmware) {
    _Trace(run, "CHOSEN_BASE_STATION_IS_OLDFW_TRUE", kSecurityErrorTitle, state);
    return _Go(outNext, 1102);
  }
  Ref<Array> found;
  err = _JoinNetworkAndBrowseForBaseStations(run.context, first, false, 15, &found);
  if (err == kMXPStatus_Cancelled) return err;
  if (err != kMXPStatus_NoError) {
    _Trace(run, "HIDDEN_PREFERRED_NETWORK_FALSE",
           "(%d) There are no preferred networks found using a directed Wi-Fi scan and base "
           "stations found. err: %d",
           state, static_cast<int>(err));
    // Names 1701 directly: station-only devices have returned above, and for the others
    // _PreferredNetworksFallback would give the same state.
    return _Go(outNext, 1701);
  }
  err = _UpdateBrowsedBaseStationsWithRecords(found.get(), run.context->browsedBaseStations.get());
  if (err != kMXPStatus_NoError) return err;
  _Trace(run, "HIDDEN_PREFERRED_NETWORK_TRUE",
         "(%d) The hidden preferred network called \"%@\" was found using a directed Wi-Fi scan.",
         state, _SSID(first));
  return _Go(outNext, 401);
}

// 802: joins the chosen unconfigured network to find its base station.
MXPStatus _State_CanWeSwitchNetworksOnThisHost(AutoGuessRun& run, int32_t* outNext) {
  // Turns a device known by its Wi-Fi network into a browsed base station: the host joins the
  // network, finds the record and stores it as chosenBase. From 103 on, the guess then treats it
  // like one found on the wire.
  const int32_t state = 802;
  // The record is taken out of the run, so a later state does not mistake the device's own network
  // for one to join. The local reference keeps it alive for the progress calls and the title.
  const Ref<Dictionary> network = std::move(run.network);
  if (run.hostNotUsingWireless) {
    _TraceValue(run, "CAN_SWITCH_NETWORKS_FALSE", run.count,
                "(%d) The computer has wireless disabled and cannot switch networks", state);
    return _Go(outNext, 1801);
  }
  AssistantContextRef assistant = run.context->assistant;
  // Joining takes the host off its present network, so the settings of the base stations seen
  // there are read first. Later states can then use the cache.
  MXPStatus err =
      _CacheNeededSettingsForBaseStationList(run.context, run.context->browsedBaseStations.get());
  if (err != kMXPStatus_NoError) return err;
  BSAssistant_ProgressWithDictionary(assistant, eBSConfigurationProgressSelector_JoinStart, 0,
                                     network.get());
  Ref<Dictionary> record;
  err = BSAssistant_JoinNetworkAndBrowseForTheBaseStation(assistant, network.get(), false, &record);
  if (err != kMXPStatus_NoError) return err;
  BSAssistant_ProgressWithDictionary(assistant, eBSConfigurationProgressSelector_JoinComplete, 0,
                                     network.get());
  // Needed so that later merges know this base station. If its radio MAC address is already
  // listed, the list keeps the older record, while chosenBase below still gets the new one.
  err = _UpdateBrowsedBaseStationsWithBrowseInfo(record.get(),
                                                 run.context->browsedBaseStations.get());
  if (err != kMXPStatus_NoError) return err;
  run.chosenBase = std::move(record);
  BSAssistant_ProgressWithDictionary(assistant, kBSAutoGuessProgress_ExaminingBase, 0,
                                     run.chosenBase.get());
  _TraceValue(run, "CAN_SWITCH_NETWORKS_TRUE", run.count,
              "(%d) The computer has Wi-Fi enabled and can switch networks. Switched to the "
              "network called \"%@\" to configure the Wavebox base station named \"%@\"",
              state, _SSID(network.get()), _Name(run.chosenBase.get()));
  return _Go(outNext, 103);
}

// 806: the unconfigured networks that are no 802.11g models; the user
// chooses when there are several.
MXPStatus _State_CountUnconfiguredNetworksNot80211g(AutoGuessRun& run, int32_t* outNext) {
  // Reached from 801 with several networks. Dropping the 802.11g models can leave none, one or
  // more; of three networks with one dropped, two remain and the user is asked.
  const int32_t state = 806;
  Ref<Dictionary> left;
  MXPStatus err =
      _NoneWhenNotFound(_CopyNetworksFilter80211g(run.unconfiguredNetworks.get(), &left), &left);
  if (err != kMXPStatus_NoError) return err;
  // The filtered dictionary takes over, so the unfiltered one is let go and later states cannot
  // read it by mistake.
  run.unconfiguredNetworks.reset();
  run.count = left ? _Int(left->count()) : 0;
  if (run.count == 0) {
    _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ZERO_TRUE", 0,
                "(%d) Found zero unconfigured networks in Wi-Fi scans after filtering.", state);
    return _Go(outNext, 1201);
  }
  if (run.count == 1) {
    const Dictionary* only = _OnlyRecord(left.get());
    if (!only) return kMXPStatus_NoMemory;
    run.network = _RetainRecord(only);
    _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ONE_TRUE", 1,
                "(%d) Found %d unconfigured network in Wi-Fi scans after filtering and the "
                "network is named \"%@\".",
                state, 1, _SSID(only));
    return _Go(outNext, 802);
  }
  Ref<wb::String> chosen;
  err = _AskUserToChooseFromList(run.context, 6, left.get(), &chosen);
  if (err != kMXPStatus_NoError) return err;
  // The answer is used as a key into the dictionary that was offered, so a name that is not in it
  // gives no record and ends the state with kMXPStatus_NotFound.
  const wb::Value* picked = chosen ? left->get(chosen->str().c_str()) : nullptr;
  if (!picked || !picked->asDictionary()) {
    WB_LOG(autoguess_misc, kLogLevelError, "### the user chose %@, which was not offered\n",
           _AutoGuessTitleValue(chosen.get()));
    return kMXPStatus_NotFound;
  }
  // Retained because `left` is local; the flag below records that this device was the user's own
  // pick.
  run.network = _RetainRecord(picked->asDictionary());
  run.userChose = true;
  _TraceValue(run, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE", run.count,
              "(%d) Found %d unconfigured networks in Wi-Fi scans and the user chose to configure "
              "the one called \"%@\".",
              state, run.count, _SSID(run.network.get()));
  return _Go(outNext, 802);
}

// 1403: the new device joins an existing network.
MXPStatus _State_JoinWirelessNetwork(AutoGuessRun& run, int32_t* outNext) {
  // Needs run.network, which 105, 404, 702, 703 or the re-filter has set before coming here. The
  // device itself is chosenBase or, when it is set up over Wi-Fi, unconfiguredNetwork.
  const int32_t state = 1403;
  Ref<Array> joinable;
  // For a station-only device the offer also carries the other networks it could join. For the
  // rest the list stays null.
  if (_IsSTAOnlyDevice(run)) {
    const MXPStatus err =
        _NoListWhenNotFound(_CopyNetworksJoinableByDevice(run.context->scannedNetworks.get(),
                                                          _DeviceRecord(run), &joinable),
                            &joinable);
    if (err != kMXPStatus_NoError) return err;
  }
  return _Terminal(
      run, outNext,
      _Offer(run, state, kBSSetupRecommend_OfferJoinNetwork, -1, run.chosenBase.get(),
             run.unconfiguredNetwork.get(), nullptr, run.network.get(), joinable.get()),
      false, "JOIN_WIRELESS_NETWORK",
      "(%d) Offer to Join the network called \"%@\" with the chosen base station "
      "named \"%@\".",
      state, _SSID(run.network.get()),
      run.chosenBase ? _Name(run.chosenBase.get()) : _SSID(run.unconfiguredNetwork.get()));
}

// 1: the input names the unconfigured device.
MXPStatus _State_CallerSpecifiedUnconfiguredBaseStation(AutoGuessRun& run, int32_t* outNext) {
  // The entry of the guess. A device named by the caller goes to 10 and skips the search;
  // otherwise 101 looks through the browse list and, failing that, 801 through the scans.
  const int32_t state = 1;
  if (_UnconfiguredBaseStationInContextDictionary(run.context->input.get())) {
    WB_LOG(autoguess_misc, kLogLevelNotice,
           "Unconfigured base station passed in to state machine\n");
    _Trace(run, "SIG_UNCONFIGURED_BASE_IN_IOCONTEXT_DICTIONARY_TRUE",
           "(%d) The user chose a specific base station to set up", state);
    *outNext = 10;
    return kMXPStatus_NoError;
  }
  // This way out writes to the log but adds no entry to the trace.
  WB_LOG(autoguess_misc, kLogLevelNotice,
         "(%d) No unconfigured base station passed in to state machine\n", state);
  *outNext = 101;
  return kMXPStatus_NoError;
}

// 101: how many unconfigured base stations the host has browsed.
MXPStatus _State_AnyUnconfiguredVantoBaseStationsDiscovered(AutoGuessRun& run, int32_t* outNext) {
  // Base stations the host already reaches come before those known by scan, as they need no
  // network switch. One is taken as it is, several are decided without asking the user, and none
  // leads to 801.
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
  // Not reached with a count of 0, as _OnlyRecord requires. With several records this first one is
  // provisional and the selection below replaces it.
  const Dictionary* chosen = _OnlyRecord(unconfigured.get());
  if (run.count > 1) {
    err = _IntelligentlyChooseABaseToConfigure(unconfigured.get(), run.prevConfigFiles, &chosen);
    if (err != kMXPStatus_NoError) return err;
  }
  // Covers both ways of choosing: a value that was no dictionary and a selection that gave no
  // record.
  if (!chosen) return kMXPStatus_NoMemory;
  // The reference keeps the record alive after `unconfigured` is gone.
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
  // One network goes to 807 for the model checks, several are kept in the run for 806, and none
  // ends in the wait offer of 1201.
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
    // Moved, since 806 filters this dictionary and offers what is left to the user by its keys.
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
  // A terminal state with its own setup call: there is no chosen device to hand to _Offer. A
  // failed offer ends the guess with the error before anything is traced.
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
    {105, "IsAssociatedToNetworkForSTAOnlyDevice", _State_IsAssociatedToNetworkForSTAOnlyDevice},
    {401, "AnyBrowsedConfigVantoBasesCreatingNetwork",
     _State_AnyBrowsedConfigVantoBasesCreatingNetwork},
    {402, "IsExistingDeviceInferior", _State_IsExistingDeviceInferior},
    {403, "ChosenBaseSupportsSTAMode", _State_ChosenBaseSupportsSTAMode},
    {404, "AnyOtherBrowsedConfVantoBasesInSTAMode", _State_AnyOtherBrowsedConfVantoBasesInSTAMode},
    {501, "UnconfiguredBaseStationHasWANLink", _State_UnconfiguredBaseStationHasWANLink},
    {502, "UnconfiguredWANReportsPPPoEServerAvailable",
     _State_UnconfiguredWANReportsPPPoEServerAvailable},
    {503, "NumberWaveboxBaseStationsOnWAN", _State_NumberWaveboxBaseStationsOnWAN},
    {504, "NumberHostBrowsedBaseStations", _State_NumberHostBrowsedBaseStations},
    {505, "HasDHCPLease", _State_HasDHCPLease},
    {506, "HasPublicRoutableIPAddress", _State_HasPublicRoutableIPAddress},
    {602, "NetworkModeOfProfileOrPreviousConfigFile",
     _State_NetworkModeOfProfileOrPreviousConfigFile},
    {603, "RestoreConfigIsCreateMode-CheckUnconfiguredBaseWANLink",
     _State_RestoreConfigIsCreateMode},
    {604, "CheckRestoreConfigIsBridgeMode", _State_CheckRestoreConfigIsBridgeMode},
    {605, "RestoreConfigIsWirelessDisabled-CheckUnconfiguredBaseWANLink",
     _State_RestoreConfigIsWirelessDisabled},
    {606, "RestoreConfig - Check for Network Visible", _State_RestoreConfigCheckForNetworkVisible},
    {607, "RestoreConfig - Check for Network via Direct Scan",
     _State_RestoreConfigCheckForNetworkViaDirectScan},
    {608, "RestoreConfig - Look for DHCP Range Conflict",
     _State_RestoreConfigLookForDHCPRangeConflict},
    {700, "PreferredNetworksConsidered", _State_PreferredNetworksConsidered},
    {701, "HostHasPreferredNetworkSupport", _State_HostHasPreferredNetworkSupport},
    {702, "Look for Visible Preferred Vanto Networks", _State_LookForVisiblePreferredNetworks},
    {703, "Look for Hidden Preferred Vanto Networks via Directed Scan",
     _State_LookForHiddenPreferredNetworks},
    {801, "Count the number of unconfigured Vanto networks which are visible",
     _State_CountUnconfiguredVantoNetworks},
    {802, "Can we switch networks on this host?", _State_CanWeSwitchNetworksOnThisHost},
    {806, "Count unconfigured Vanto Networks which are not 802.11g",
     _State_CountUnconfiguredNetworksNot80211g},
    {807, "IsChosenNetworkConfigurable", _State_IsChosenNetworkConfigurable},
    {808, "IsSTAOnlyNetwork", _State_IsSTAOnlyNetwork},
    {1101, "TellUserToUseWBFor80211g", _State_TellUserToUseWBFor80211g},
    {1102, "TellUserAFirmwareUpdateIsRequired", _State_TellUserAFirmwareUpdateIsRequired},
    {1103, "TellUserNoNetworkFoundForSTAOnlyDevice", _State_TellUserNoNetworkFoundForSTAOnlyDevice},
    {1104, "TellUserDeviceIsTooNewToSetUp", _State_TellUserDeviceIsTooNewToSetUp},
    {1201, "NothingToConfigure", _State_NothingToConfigure},
    {1401, "ExtendPreviouslyConfiguredDevice", _State_ExtendPreviouslyConfiguredDevice},
    {1402, "ReplacePreviouslyConfiguredDevice", _State_ReplacePreviouslyConfiguredDevice},
    {1403, "JoinWirelessNetwork", _State_JoinWirelessNetwork},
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

// A half-open range, with `end` one past the last state. Both pointers sit in one object so that a
// reader gets a matching pair from a single atomic load.
struct AutoGuessStateTable {
  const AutoGuessState* begin;
  const AutoGuessState* end;
};
// Null means that the built-in table is used.
std::atomic<AutoGuessStateTable*> gStatesForTesting{nullptr};

}  // namespace

// Finds a state by binary search, so whichever table is in use must be sorted by number; an entry
// out of order could be missed. The number is the key, as two entries, 1101 and 1802, share one
// name.
const AutoGuessState* _AutoGuessFindState(int32_t number) {
  // Pairs with the release store in _AutoGuessSetStatesForTesting, so a thread that sees the new
  // pointer also sees the filled table behind it.
  const AutoGuessStateTable* replaced = gStatesForTesting.load(std::memory_order_acquire);
  const AutoGuessState* begin = replaced ? replaced->begin : std::begin(kAutoGuessStates);
  const AutoGuessState* end = replaced ? replaced->end : std::end(kAutoGuessStates);
  const auto* found = std::lower_bound(
      begin, end, number, [](const AutoGuessState& state, int32_t n) { return state.number < n; });
  // lower_bound gives the first state not below the number, which need not be equal. Asking for
  // 601 stops at 602 and gives null; asking for a number above 1802 in the built-in table gives
  // `end`, which must not be read.
  return found != end && found->number == number ? found : nullptr;
}

// The table keeps pointers to `states` and does not copy the entries, so the caller's array must
// stay alive as long as a lookup may use it, and must be sorted by number. Null brings back the
// built-in table, and `count` is then ignored.
void _AutoGuessSetStatesForTesting(const AutoGuessState* states, size_t count) {
  // Every table stays alive until the process ends: a guess of another test
  // may still read a replaced one.
  static std::mutex keptLock;
  static std::vector<std::unique_ptr<AutoGuessStateTable>> kept;
  AutoGuessStateTable* table = nullptr;
  if (states) {
    std::lock_guard<std::mutex> hold(keptLock);
    // Held by unique_ptr so that a table keeps its address when the vector grows; readers may
    // still hold a pointer to an older one.
    kept.push_back(std::make_unique<AutoGuessStateTable>(AutoGuessStateTable{states, states + count}));
    table = kept.back().get();
  }
  // Published after the table is complete; the release order keeps the writes above from becoming
  // visible later than the pointer.
  gStatesForTesting.store(table, std::memory_order_release);
}

// Gives titles an object for %@ even when there is no value. The empty string is made once and
// shared, and the pointer returned carries no reference, so callers must not release it.
const wb::Value* _AutoGuessTitleValue(const wb::Value* value) {
  static const Ref<wb::String> kEmpty = wb::MakeString("");
  return value ? value : kEmpty.get();
}
