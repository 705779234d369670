/*
 * Builds one suggestion dictionary per offer and appends it to the context's list as the last
 * step, so a failed offer adds nothing. Optional parts are set when the caller gives them, so a
 * missing key means "none". Base station settings come from the guess's cache through the context,
 * and reading them can replace the requested recommendation or end the offer. The two short
 * functions at the end send fixed arguments through the same path.
 */
#include "engines/autoguess/bs_autoguess_suggestions.h"

#include "engines/autoguess/bs_autoguess_facts.h"
#include "engines/autoguess/bs_autoguess_internal.h"

#include <cstring>
#include <new>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// Compares the text, not the pointer, so a caller may pass its own copy of a recommendation.
// Neither argument may be null; the offer checks the recommendation before it gets here.
bool _IsRecommendation(const char* recommendation, const char* value) {
  return std::strcmp(recommendation, value) == 0;
}

// Sets `key` unless `value` is null.
void _SetIfGiven(Dictionary* suggestion, const char* key, const wb::Value* value) {
  // The dictionary takes a reference to the caller's object, hence the const_cast. A later change
  // to that object would show in the suggestion too.
  if (value) suggestion->set(key, wb::ValuePtr::retain(const_cast<wb::Value*>(value)));
}

}  // namespace

MXPStatus __SetupOfferToDoSomething(int32_t state, Array* trace, int32_t restoreMode,
                                    int32_t reason, const String* restoreData,
                                    const char* recommendation, const Dictionary* unconfiguredBase,
                                    const Dictionary* unconfiguredNetwork,
                                    const Dictionary* sourceBase, const Dictionary* sourceNetwork,
                                    const Array* askUserList, AutoGuessContextRef context) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "__SetupOfferToDoSomething\n");
  if (!context || !context->suggestions || !recommendation) {
    WB_LOG(autoguess_misc, kLogLevelError, "### offer of state %d: no context or suggestions\n",
           state);
    return kMXPStatus_BadArgument;
  }
  // Filled as a local value, so that each early return below drops it and the list never holds a
  // half-built suggestion.
  Ref<Dictionary> suggestion;
  try {
    suggestion = Dictionary::create();
    suggestion->set(kBSAutoGuess_FinalState, wb::MakeNumber(state));
    _SetIfGiven(suggestion.get(), kBSAutoGuess_StateTrace, trace);
    // Mode 0 is a real value that must be stored, so the test is against -1 and not against zero.
    if (restoreMode != -1)
      suggestion->set(kBSAutoGuess_RestoreNetworkMode, wb::MakeNumber(restoreMode));
    // This recommendation puts its reason under a key of its own, and does so even for -1. Other
    // recommendations leave out a reason of -1: state 605 with reason 3 gets NoRestoreReason 3,
    // while state 1408 with reason 1 gets NoConfigureReason 1.
    if (_IsRecommendation(recommendation, kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable)) {
      suggestion->set(kBSAutoGuessSetupOptionKey_NoConfigureReason, wb::MakeNumber(reason));
    } else if (reason != -1) {
      suggestion->set(kBSAutoGuess_NoRestoreReason, wb::MakeNumber(reason));
    }
    _SetIfGiven(suggestion.get(), kBSAutoGuess_RestoreData, restoreData);
    _SetIfGiven(suggestion.get(), kBSAutoGuess_UnconfiguredNetwork, unconfiguredNetwork);
    _SetIfGiven(suggestion.get(), kBSAutoGuess_SourceNetwork, sourceNetwork);
    _SetIfGiven(suggestion.get(), kBSAutoGuess_AskUserList, askUserList);

    if (unconfiguredBase) {
      suggestion->set(kBSAutoGuess_UnconfiguredBase,
                      wb::ValuePtr::retain(const_cast<Dictionary*>(unconfiguredBase)));
      // Under these two recommendations a base whose settings cannot be read must still be
      // offered. Reading them would turn such an offer into an error.
      const bool needsSettings =
          !_IsRecommendation(recommendation, kBSSetupRecommend_DeviceIsTooNewToSetUp) &&
          !_IsRecommendation(recommendation, kBSSetupRecommend_UseWBFor80211g);
      if (needsSettings) {
        Ref<Dictionary> settings;
        const MXPStatus err =
            _GetCachedSettingsForBaseStation(context, unconfiguredBase, false, &settings);
        if (err == kMXPStatus_NoError) {
          suggestion->set(kBSAutoGuess_UnconfiguredBaseSettings, std::move(settings));
        } else if (err == kMXPStatus_NotFound &&
                   _IsSecurityErrorWithBase(context, unconfiguredBase)) {
          recommendation = kBSSetupRecommend_FirmwareUpdateRequired;
        } else {
          WB_LOG(autoguess_misc, kLogLevelError,
                 "### offer of state %d: settings of the new base unreadable: %#m\n", state, err);
          return err;
        }
      }
    }
    // Set after the read of the new base, which may have switched the recommendation to
    // FirmwareUpdateRequired.
    suggestion->set(kBSAutoGuess_Recommendation, wb::MakeString(recommendation));

    if (sourceBase) {
      Ref<Dictionary> settings;
      const MXPStatus err = _GetCachedSettingsForBaseStation(context, sourceBase, false, &settings);
      if (err == kMXPStatus_NoError) {
        // Unlike the new base, a source base that gives NotFound does not stop the offer: it goes
        // in below without settings. Other errors still end the offer before the append.
        suggestion->set(kBSAutoGuess_SourceBaseSettings, std::move(settings));
      } else if (err != kMXPStatus_NotFound) {
        WB_LOG(autoguess_misc, kLogLevelError,
               "### offer of state %d: settings of the source base unreadable: %#m\n", state, err);
        return err;
      }
      suggestion->set(kBSAutoGuess_SourceBase,
                      wb::ValuePtr::retain(const_cast<Dictionary*>(sourceBase)));
    }
    if (!context->suggestions->append(suggestion)) return kMXPStatus_NoMemory;
  } catch (const std::bad_alloc&) {
    WB_LOG(autoguess_misc, kLogLevelError, "### offer of state %d: out of memory\n", state);
    return kMXPStatus_NoMemory;
  }
  // Shows the recommendation really stored, which can differ from the one the caller passed.
  WB_LOG(autoguess_misc, kLogLevelNotice, "Reason: %d Recommendation: %s\n",
         static_cast<int>(reason), recommendation);
  return kMXPStatus_NoError;
}

// With both base stations null no settings are read, so this offer cannot fail on a device. It
// carries the recommendation, the final state and, if given, the trace.
MXPStatus _SetupOfferTellUserCannotFindDevices(int32_t state, Array* trace,
                                               AutoGuessContextRef context) {
  return __SetupOfferToDoSomething(state, trace, -1, -1, nullptr,
                                   kBSSetupRecommend_TellUserCannotFindDevices, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, context);
}

MXPStatus _SetupOfferWaitForBaseStation(int32_t state, Array* trace, AutoGuessContextRef context) {
  return __SetupOfferToDoSomething(state, trace, -1, -1, nullptr,
                                   kBSSetupRecommend_WaitForBaseStation, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, context);
}
