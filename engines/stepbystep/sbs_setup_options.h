#pragma once
// How the step-by-step dialogue meets the recommendation engine and the
// configuration engine: a finished dialogue's result dictionary becomes a
// suggestion (a "BSAutoGuess_Recommendation" and its records) with setup
// options, exactly as an accepted recommendation hands them over; a
// recommendation becomes the first step and its parameters, so that the
// assistant can show that step's page on the recommendation screen; the
// guest-network page's answer becomes guest-network setup options.
//
// Statuses common to all three: -6705 for a missing argument, -6727 for a
// missing required key, -6756 for a value of the wrong kind. On failure
// nothing is handed over, except where said. Any thread; nothing is shared.
#include "host/status.h"
#include "host/values/value.h"

// The result dictionary (kSBSKey_Result_*) into a suggestion and setup
// options. The suggestion always holds the target base, its settings and
// "kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic" false. The options
// come back null for a replace without a base name and a restore without a
// change-log entry. -6705 also for a configuration choice outside 1 to 7;
// -6709 for a create whose selector choice is neither absent, 101 nor 102.
MXPStatus SBSEngine_CopySetupOptionsFromResults(const wb::Dictionary* results,
                                                wb::Ref<wb::Dictionary>* outSuggestion,
                                                wb::Ref<wb::Dictionary>* outSetupOptions);

// The first step of a suggestion's recommendation and its parameter
// dictionary (mode 2: a recommendation page). -6735 for a recommendation
// that has no step. `scanRecords` (the host's unmerged scan results) takes
// no part in the result.
MXPStatus SBSEngine_CopyFirstStepForRecommendation(const wb::Dictionary* suggestion, const wb::Array* scanRecords,
                                                   wb::Ref<wb::Dictionary>* outParams);

// The guest-network answer into guest-network setup options. Without a
// security mode (a guest network switched off) the options made so far are
// handed over and the result is -6727, which callers that want the setting
// even when it is off treat as success. A secured guest network needs its
// password (-6727).
MXPStatus SBSEngine_CopyGuestNetworkSetupOptions(const wb::Dictionary* answer,
                                                 wb::Ref<wb::Dictionary>* outSetupOptions);
