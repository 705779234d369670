// The worker that runs one guess: it prepares the working lists, finds the
// host's current network in the scan list, runs the decision machine from
// state 1 and reports how the guess ended.
#include "engines/autoguess/bs_autoguess_worker.h"
#include "core/platform/user_contact_names.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/autoguess/bs_autoguess_facts.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_states.h"

#include <atomic>
#include <new>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

std::atomic<bool> gCompletionFailsForTesting{false};

const char kBanner[] =
    "********************************************************************************";

// A value of the input of the given kind, or null when it is missing or of
// another kind.
template <class T>
const T* _InputValue(const Dictionary* input, const char* key) {
  const wb::Value* value = input->get(key);
  if (!value) return nullptr;
  if constexpr (std::is_same_v<T, Dictionary>)
    return value->asDictionary();
  else
    return value->asArray();
}

// A mutable copy (the same records) of a list of the input, or an empty one.
Ref<Array> _MutableCopyOfArray(const Array* source) {
  auto copy = Array::create(true, source ? source->count() : 0);
  if (source) {
    for (const auto& item : *source) copy->append(item);
  }
  return copy;
}

Ref<Dictionary> _MutableCopyOfDictionary(const Dictionary* source) {
  auto copy = Dictionary::create(true, source ? source->count() : 0);
  if (source) {
    for (const auto& entry : *source) copy->set(entry.key, entry.value);
  }
  return copy;
}

// Steps 1 and 2: the input's values and the working values of the guess.
MXPStatus _PrepareRun(AutoGuessRun& run) {
  AutoGuessContextRef context = run.context;
  const Dictionary* input = context->input.get();
  run.currentAssociation =
      _InputValue<Dictionary>(input, kBSAutoGuessContext_HostCurrentWirelessAssociation);
  run.preferredNetworks = _InputValue<Array>(input, kBSAutoGuessContext_HostPreferredNetworks);
  run.prevConfigFiles = _InputValue<Dictionary>(input, kBSAutoGuessContext_HostPrevConfigFiles);
  run.hostNotUsingWireless = _HostNotUsingWireless(input);
  run.hostHasPreferredNetworkSupport = _HostHasPreferredNetworkSupport(input);
  run.hostAssociated = run.currentAssociation != nullptr;
  try {
    run.trace = Array::create();
    context->settingsCache = _MutableCopyOfDictionary(
        _InputValue<Dictionary>(input, kBSAutoGuessContext_CachedBaseStationSettings));
    context->browsedBaseStations =
        _MutableCopyOfArray(_InputValue<Array>(input, kBSAutoGuessContext_HostBrowsedBaseStations));
    context->scannedNetworks =
        _MutableCopyOfArray(_InputValue<Array>(input, kBSAutoGuessContext_HostScannedNetworks));
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  return kMXPStatus_NoError;
}

// Step 4: the host's current network must be in the scan list; a directed
// scan looks for it when it is not.
MXPStatus _FindCurrentNetwork(AutoGuessRun& run) {
  if (!run.hostAssociated) return kMXPStatus_NoError;
  const String* name = WiFiUtilsBridge_ScanInfoNetworkName(run.currentAssociation);
  if (!name) {
    WB_LOG(autoguess_misc, kLogLevelError, "### the current association has no network name\n");
    return kMXPStatus_NotFound;
  }
  Array* scanned = run.context->scannedNetworks.get();
  if (BSUtilities_IndexOfScanRecordWithSSIDForBand(name->str().c_str(), 3, scanned) >= 0)
    return kMXPStatus_NoError;
  Ref<Dictionary> found;
  const MXPStatus err =
      BSAssistant_CopyDirectedScanForNetwork(run.context->assistant, name, nullptr, 3, 3, &found);
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### directed scan for the current network %@: %#m\n",
           name, err);
    return err;
  }
  if (!scanned->append(std::move(found))) return kMXPStatus_NoMemory;
  return kMXPStatus_NoError;
}

// Steps 7 to 9: the decision machine from state 1. `*outState` is the state
// the guess ended in.
MXPStatus _RunMachine(AutoGuessRun& run, int32_t* outState) {
  AutoGuessContextRef context = run.context;
  int32_t number = 1;
  for (int steps = 0;; ++steps) {
    *outState = number;
    // No valid path comes near the bound: a machine still running after it
    // goes round in circles.
    if (steps == kAutoGuessMaxSteps) {
      WB_LOG(autoguess_misc, kLogLevelError, "### still running after %d steps, in state %d\n",
             kAutoGuessMaxSteps, number);
      return kMXPStatus_NotUTF8;  // -6732
    }
    const AutoGuessState* state = _AutoGuessFindState(number);
    if (!state) {
      WB_LOG(autoguess_misc, kLogLevelError, "### UNKONW STATE!!!!!!!!!\n");
      WB_LOG(autoguess_misc, kLogLevelError, "### in undefined state %d\n", number);
      return kMXPStatus_NotUTF8;  // -6732: a state without code
    }
    WB_LOG(autoguess_misc, kLogLevelTrace, "\n%s\n* Entering state: %d (%s)\n%s\n\n", kBanner,
           number, state->name, kBanner);
    int32_t next = kAutoGuessState_End;
    const MXPStatus err = state->run(run, &next);
    if (err != kMXPStatus_NoError) {
      WB_LOG(autoguess_misc, kLogLevelError, "### state %d failed: %#m\n", number, err);
      return err;
    }
    WB_LOG(autoguess_misc, kLogLevelTrace, "\n%s\n* Exiting state: %d\n%s\n\n", kBanner, number,
           kBanner);
    if (next == kAutoGuessState_End) break;
    if (BSAssistant_IsCancelled(context->assistant)) return kMXPStatus_Cancelled;
    number = next;
  }
  // The guess has its recommendation: the contact card's names are loaded
  // for the interface, but their failure does not undo the recommendation.
  WB_LOG(autoguess_misc, kLogLevelNotice, "Exiting state: %d\n", number);
  const MXPStatus loaded = UserContactNames_Load();
  if (loaded != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### contact card names not loaded: %#m\n", loaded);
  }
  return BSAssistant_SetToIdleState(context->assistant);
}

MXPStatus _BSAutoGuess_CreateCompletionDictionary(MXPStatus errorResult, const Array* suggestions,
                                                  Ref<Dictionary>* outCompletion) {
  if (gCompletionFailsForTesting.load()) return kMXPStatus_NoMemory;
  try {
    auto completion = Dictionary::create(true, 2);
    completion->set(kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(errorResult));
    completion->set(kBSAutoGuessComplete_Suggestions,
                    suggestions ? wb::ValuePtr::retain(const_cast<Array*>(suggestions))
                                : wb::ValuePtr(Array::create()));
    *outCompletion = std::move(completion);
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  return kMXPStatus_NoError;
}

// Step 10. Report 16 is the last touch of the context: its owner may release
// it as soon as the report arrives.
void _BSAutoGuess_NotifyComplete(AutoGuessContextRef context, MXPStatus errorResult,
                                 int32_t state) {
  WB_LOG(autoguess_misc, kLogLevelNotice, "State machine exiting... err: %d state: %d\n",
         static_cast<int>(errorResult), static_cast<int>(state));
  context->errorResult = errorResult;
  Ref<Dictionary> completion;
  const MXPStatus err =
      _BSAutoGuess_CreateCompletionDictionary(errorResult, context->suggestions.get(), &completion);
  WB_LOG(autoguess_misc, kLogLevelNotice, "Auto Guess END\n");
  if (err != kMXPStatus_NoError) {
    // The interface waits for report 16 whatever happened; it gets the
    // failure without the dictionary.
    WB_LOG(autoguess_misc, kLogLevelError, "### completion dictionary not built: %#m\n", err);
    BSAssistant_ProgressWithDictionary(context->assistant, kBSAutoGuessProgress_Complete, err,
                                       nullptr);
    return;
  }
  BSAssistant_ProgressWithDictionary(context->assistant, kBSAutoGuessProgress_Complete, errorResult,
                                     completion.get());
}

}  // namespace

void __BSAutoGuessConfiguration(AutoGuessContextRef context) {
  AutoGuessRun run;
  run.context = context;
  int32_t state = 0;
  MXPStatus err = kMXPStatus_NoError;
  if (!context->input || context->input->empty()) {
    WB_LOG(autoguess_misc, kLogLevelError, "### worker started without input\n");
    err = kMXPStatus_BadArgument;
  }
  {
    // Ends before report 16: the next guess may start on another thread as
    // soon as it is out.
    const AutoGuessSettingsCacheScope cacheScope(context);
    if (err == kMXPStatus_NoError) err = _PrepareRun(run);
    if (err == kMXPStatus_NoError) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "State machine starting... \n");
      dlog_user__Value("inputs", context->input.get());
      dlog_user__BaseStationArray("Browsed base stations", context->browsedBaseStations.get());
      dlog_user__NetworkArray("Scanned networks", context->scannedNetworks.get());
      err = _FindCurrentNetwork(run);
    }
    if (err == kMXPStatus_NoError) {
      BSAssistant_ProgressWithDictionary(context->assistant, kBSAutoGuessProgress_MachineStarted, 0,
                                         nullptr);
      if (BSAssistant_IsCancelled(context->assistant)) err = kMXPStatus_Cancelled;
    }
    if (err == kMXPStatus_NoError) {
      run.noUnconfiguredNetworksTitle =
          run.hostNotUsingWireless
              ? "(%d) No unconfigured networks are visible because Wi-Fi is disabled."
              : "(%d) No unconfigured networks are visible in Wi-Fi scans.";
      err = _RunMachine(run, &state);
    }
  }
  if (run.device) {
    BSRelease(run.device);
    run.device = nullptr;
  }
  _BSAutoGuess_NotifyComplete(context, err, state);
}

void _BSAutoGuess_SetCompletionFailsForTesting(bool fails) {
  gCompletionFailsForTesting.store(fails);
}
