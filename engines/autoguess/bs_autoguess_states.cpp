#include "engines/autoguess/bs_autoguess_states.h"

#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities.h"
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
    {101, "AnyUnconfiguredVantoBaseStationsDiscovered",
     _State_AnyUnconfiguredVantoBaseStationsDiscovered},
    {801, "Count the number of unconfigured Vanto networks which are visible",
     _State_CountUnconfiguredVantoNetworks},
    {1201, "NothingToConfigure", _State_NothingToConfigure},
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
  // Every table stays alive until the process ends: a guess of another test
  // may still read a replaced one.
  static std::mutex keptLock;
  static std::vector<std::unique_ptr<AutoGuessStateTable>> kept;
  AutoGuessStateTable* table = nullptr;
  if (states) {
    std::lock_guard<std::mutex> hold(keptLock);
    kept.push_back(std::make_unique<AutoGuessStateTable>(AutoGuessStateTable{states, states + count}));
    table = kept.back().get();
  }
  gStatesForTesting.store(table, std::memory_order_release);
}

const wb::Value* _AutoGuessTitleValue(const wb::Value* value) {
  static const Ref<wb::String> kEmpty = wb::MakeString("");
  return value ? value : kEmpty.get();
}
