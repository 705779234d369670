#pragma once
// SBSEngine: the engine behind the manual, step-by-step setup of a new,
// unconfigured base station. It walks the user through numbered steps: at
// each one its worker builds the step's parameter dictionary, asks the
// interface to show the step's page (question selector 1) and waits for the
// answer, then decides the next step. A history of the steps reached makes
// Back return to the previous page with the answers given there; the run
// ends with progress report 13 carrying the result dictionary of the last
// configuration step.
//
// Threads: the operations below are called on the main thread. One worker
// runs per context at a time, on the shared concurrent queue; while it runs
// it is the only code that touches the history. Reports and questions reach
// the interface on the main thread.
//
// The context carries no tag of its own: a bad context is a null handle.
#include "engines/assistant/bs_assistant.h"
#include "host/status.h"

#include <cstdint>

namespace wb {
class Array;
class Dictionary;
class String;
}  // namespace wb

struct StepByStepContext;
using StepByStepContextRef = StepByStepContext*;

// The kinds of scan records SBSEngine_SetScanRecords takes.
enum : int32_t {
  kSBSScanRecords_Merged = 1,    // the host's merged scan results (what the steps offer)
  kSBSScanRecords_Unmerged = 2,  // the unmerged results (kept; no step reads them)
};

// -6705 for a null out-parameter; -6728 when the record, the history or the
// cache cannot be made; the assistant core's status when its context cannot
// be made. A half-made context is released.
MXPStatus SBSEngine_Create(StepByStepContextRef* outContext);
// -6705 for a null context. Cancels a run in progress, forgets the
// callbacks and waits, bounded, for the worker to end. The record and what
// it holds are freed at once when no worker runs, else by the worker when it
// ends (it then reaches the interface no more).
MXPStatus SBSEngine_Release(StepByStepContextRef context);
// -6705 for a null context; else the assistant core's cancel: -6771 after
// cancelling (a worker waiting for an answer wakes with -6723), -6720 when
// nothing runs.
MXPStatus SBSEngine_Cancel(StepByStepContextRef context);
// Starts the worker again on the step on top of the history (after a
// finished run: the last configuration page, with its answers). -6705 for a
// null context or one without group or history; -6709, and nothing queued,
// while a worker of the context is active. Otherwise the worker is queued;
// the result is -6709 when the context was still marked running (an earlier
// run ended with an error), else 0 and report 12.
MXPStatus SBSEngine_Resume(StepByStepContextRef context);
// -6705 for a null context; else the assistant core's answer (a second
// question callback gets -6719).
MXPStatus SBSEngine_SetProgressCallback(StepByStepContextRef context, assistant_progress_t callback, void* refcon);
MXPStatus SBSEngine_SetAssistantCallback(StepByStepContextRef context, assistant_callback_t callback, void* refcon);
// -6705 for a null context; keeps the value given (none clears it).
MXPStatus SBSEngine_SetAutoGuessRecommendation(StepByStepContextRef context, const wb::String* recommendation);
MXPStatus SBSEngine_SetRestoreRecommendation(StepByStepContextRef context, const wb::Dictionary* recommendation);
// -6705 for a null context or array, or a kind other than the two above;
// else the array is cached for the run.
MXPStatus SBSEngine_SetScanRecords(StepByStepContextRef context, const wb::Array* records, int32_t kind);
// -6705 for a null context or record; -6719 when a target is set already
// (the first stays). Else the record becomes the target (a device handle is
// made from it) and, when settings are given, their four-character-code
// values become the device model's values as read (that status is returned;
// the target stays set on failure).
MXPStatus SBSEngine_SetTargetBaseAndSettings(StepByStepContextRef context, const wb::Dictionary* record,
                                             const wb::Dictionary* settings);
// Starts the dialogue at step 1. -6705 for a null context or one without
// group or history; -6709, and nothing changed or queued, while a worker of
// the context is active; -6705, and nothing queued, without a target. Else
// the history is emptied, step 1 pushed and the worker queued, with the
// results of SBSEngine_Resume.
MXPStatus SBSEngine_StepByStepAsync(StepByStepContextRef context);
