#pragma once
// The record behind StepByStepContextRef and the operations the engine's own
// files share: the target, the step history, the run's cache, the result
// dictionary, and the exchange of one step question.
//
// Fields: the records, recommendations, the result dictionary and the
// cache's contents are guarded by `lock` (the main thread sets the
// recommendations and scan records, the worker reads them); use the
// accessors below. The history is touched only by the worker while one is
// active, and by the starters only while none is (`workerActive`).
//
// Lifetime: `holders` counts the owner (until SBSEngine_Release) and the
// queued worker (until it has returned); the last one frees the record.
#include "core/log/log.h"
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant.h"
#include "engines/stepbystep/sbs_engine.h"
#include "host/runtime/dispatch_group.h"
#include "host/status.h"
#include "host/values/value.h"

#include <atomic>
#include <cstdint>
#include <mutex>

WB_LOG_CATEGORY_EXTERN(sbs_engine);

struct StepByStepContext {
  std::mutex lock;                                  // guards the fields up to autoGuessRecommendation
  wb::Ref<wb::Dictionary> targetBaseRecord;         // the unconfigured base station being set up
  BSRef targetRef = nullptr;                        // made from the target base record
  DispatchGroupRef group;                           // the worker runs in it; release waits on it
  std::atomic<bool> targetRemoteBrowsed{false};     // the network-choice step gathered the remote browse
  wb::Ref<wb::Array> history;                       // one mutable parameter dictionary per step, current last
  wb::Ref<wb::Dictionary> cache;                    // lists gathered during the run
  wb::Ref<wb::Dictionary> restoreRecommendation;
  wb::Ref<wb::Dictionary> resultDictionary;         // the outcome of the last configuration step
  wb::Ref<wb::String> autoGuessRecommendation;
  AssistantContextRef assistant = nullptr;

  std::atomic<int32_t> holders{1};
  std::atomic<bool> workerActive{false};
};

// The worker, queued by SBSEngine_StepByStepAsync and SBSEngine_Resume with
// `workerActive` set: runs the steps from the one on top of the history,
// clears `workerActive` and ends with report 13 (the run's status and the
// result dictionary).
void __SBSEngine_StepByStepSync(StepByStepContextRef context);
// Tests only: the worker runs each step through `runner` in place of the
// step machine (null: the step machine again).
using SBSEngineStepRunner = MXPStatus (*)(StepByStepContextRef context, int32_t step);
void _SBSEngine_SetStepRunnerForTesting(SBSEngineStepRunner runner);

// Guarded fields: retained copies (null when none), and their replacement.
wb::Ref<wb::Dictionary> _SBSEngine_CopyTargetBase(StepByStepContextRef context);
// The target device handle, borrowed (the worker is its only user while it runs).
BSRef _SBSEngine_GetTargetRef(StepByStepContextRef context);
wb::Ref<wb::Dictionary> _SBSEngine_CopyRestoreRecommendation(StepByStepContextRef context);
wb::Ref<wb::String> _SBSEngine_CopyAutoGuessRecommendation(StepByStepContextRef context);
wb::Ref<wb::Dictionary> _SBSEngine_CopyResultDictionary(StepByStepContextRef context);
// Replaces the result dictionary (none clears it).
void _SBSEngine_SetResultDictionary(StepByStepContextRef context, wb::Ref<wb::Dictionary> result);

// The same record object: 0 and nothing changes. A record equal in content
// to the current one is kept (logged "equal SKIPPING update for: %@").
// Otherwise it replaces the current one: an existing device handle is
// pointed at it (BSSetBrowseRecord, status passed on), else a handle is
// made from it (-6728 when none results). -6705 for a null context or record.
MXPStatus _SetTargetBase(StepByStepContextRef context, const wb::Dictionary* record);

// -6705 without history or target base record. Step 0 removes the last
// entry (-6710 on an empty history): how a step goes back. Any other step
// appends a new mutable dictionary with kSBSKey_Step = step, kSBSKey_Mode =
// 1 and kSBSKey_TargetBase = the target, then every entry of `params`
// (which thereby overrides these); -6728 when it cannot be made.
MXPStatus _PushStep(StepByStepContextRef context, int32_t step, const wb::Dictionary* params);
// The kSBSKey_Step of the last entry; 0 for an empty or missing history.
int32_t _GetCurrentStep(StepByStepContextRef context);
// The last history entry itself (live, not a copy). -6705 without history,
// -6710 when it is empty, -6728 when the entry is no dictionary.
MXPStatus _CopyCurrentStepParams(StepByStepContextRef context, wb::Ref<wb::Dictionary>* outParams);

// Asks the interface to show `step` with `params` (the live history entry,
// or none) and blocks until the page answers or the run is cancelled. The
// result is the answer's status: 0 Continue, -6769 Back, -6723 cancelled,
// others from the interface; -6709 when both question slots are busy. With
// 0 and `outAnswer` given, the answer is the question's
// "kBSAssistantCallbackKey_SBS_SBSOptionsDict" dictionary, or none.
MXPStatus _CopyAndWaitResultsDictFromStep(StepByStepContextRef context, int32_t step, wb::Dictionary* params,
                                          wb::Ref<wb::Dictionary>* outAnswer);
// The same with a question context the caller took from the context's
// assistant (a wait may answer it too). The question is released on every
// path; -6718 for a handle that names no live question.
MXPStatus _CopyAndWaitResultsDictFromStepWithCallbackContext(StepByStepContextRef context,
                                                             AssistantCallbackContextRef question, int32_t step,
                                                             wb::Dictionary* params,
                                                             wb::Ref<wb::Dictionary>* outAnswer);
// Tells the interface to forget the page question it holds (step 117,
// posted synchronously): sent after the engine answered a page's question
// itself. 0 once posted, -6723 when cancelled.
MXPStatus _SendResetContextCommand(StepByStepContextRef context);

// The run's cache. -6705 for a null key (or value) or a context without
// cache, and for "kSBSCacheKey_BaseSettings". Browse records
// ("kSBSCacheKey_BrowseRecords") are kept per Wi-Fi network the host is on
// (a failing association query returns its status; that key is for the
// worker only, the query being a question). _CopyCacheValue: -6727 when
// nothing is stored; the value is shared with the cache.
MXPStatus _SetCacheValue(StepByStepContextRef context, const char* key, wb::Value* value);
MXPStatus _CopyCacheValue(StepByStepContextRef context, const char* key, wb::ValuePtr* outValue);

// Whether the target can join only networks of the program's maker as a
// wireless client: without "BSTA", or from product 119 on without "sOnc".
// A failed read of its product ID ("syWV") is returned, `*outOnly` then true.
MXPStatus _SBSEngine_TargetJoinsOnlyVantoNetworks(BSRef target, bool* outOnly);
