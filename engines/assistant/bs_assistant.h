#pragma once
// The assistant context every engine owns: the question and progress
// callbacks through which its worker talks to the interface, the run state
// that makes cancellation work, the busy state the interface shows, the
// user's two keychain-saving choices and two slots for questions in flight.
// The engine creates and releases it; run state, busy state and the choices
// may be read and written from any thread. Progress reports live in
// bs_assistant_progress.h, questions in bs_assistant_callback.h.
#include "host/status.h"

#include <cstdint>
#include <memory>

namespace wb {
class Dictionary;
}

struct AssistantContext;
using AssistantContextRef = AssistantContext*;

// One question or wait of an engine's worker. A handle names a question
// context by a number that is never reused, so a handle kept after the
// context was released names nothing (every entry point then answers -6718)
// instead of a record that may have been freed. Zero is no context.
struct AssistantCallbackContextRef {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(AssistantCallbackContextRef a, AssistantCallbackContextRef b) { return a.id == b.id; }
};

// The question selectors; bs_assistant_callback.h has their keys.
enum eAssistantCallback : int32_t {
  eAssistantCallback_EngineSpecific = 1,      // configuration prompts, step-by-step steps
  eAssistantCallback_JoinNetwork = 2,
  eAssistantCallback_WarnUser = 3,
  eAssistantCallback_InterfaceOnly = 4,       // handled by the interface; no engine asks it
  eAssistantCallback_ChooseFromList = 5,
  eAssistantCallback_ChooseFromOtherList = 6,
  eAssistantCallback_DirectedScan = 7,
  eAssistantCallback_Scan = 8,
  eAssistantCallback_CurrentAssociation = 9,
  eAssistantCallback_Disassociate = 10,
  eAssistantCallback_ClearScanCache = 11,
  eAssistantCallback_ConfigChangeLogs = 12,
  eAssistantCallback_AskUserForPassword = 13,
  eAssistantCallback_GetKeychainPassword = 14,
  eAssistantCallback_SetKeychainPassword = 15,
};

// Called on the main thread. 0 promises an answer later through
// BSAssistant_CallbackWithFinalResult; any other status answers at once.
using assistant_callback_t = MXPStatus (*)(AssistantCallbackContextRef question, eAssistantCallback selector,
                                           void* refcon);
// Called on the main thread; the parameters are borrowed for the call (null
// when the report has none).
using assistant_progress_t = void (*)(uint32_t selector, MXPStatus status, const wb::Dictionary* params,
                                      void* refcon);

enum : uint32_t {
  kAssistantRunState_Idle = 0,
  kAssistantRunState_Running = 1,
  kAssistantRunState_Cancelled = 2,
};
enum : uint32_t {
  kAssistantBusyState_NotBusy = 0,
  kAssistantBusyState_Waiting = 1,  // a disk task, or a device coming back after a restart
  kAssistantBusyState_Busy = 2,     // working with the device
};

// The liveness mark: shared by the context and by every piece of work queued
// for it, and alive as long as any of them. It reads "GOOD" while the context
// lives and "bad!" once it is released; queued work reaches the context only
// through it.
struct AssistantLivenessMark;
using AssistantLivenessMarkRef = std::shared_ptr<AssistantLivenessMark>;

// Whether a status means "not there": the device model answers -5 for an
// absent property, the key-path reader and the model's accessors -6727. The
// engines keep their default on either.
inline bool BSAssistant_IsNotThere(MXPStatus status) {
  return status == kMXPStatus_NotFound || status == kMXPStatus_Absent;
}

// A bad context below is a null handle or one whose tag is not "noma".

// -6705 without outContext; else a new context: idle, not busy, both choices true.
MXPStatus BSAssistant_ContextCreate(AssistantContextRef* outContext);
// Forgets the callbacks and both slots (questions in flight stay with their
// worker), marks the liveness mark "bad!" and frees the record. -6718.
MXPStatus BSAssistant_ContextRelease(AssistantContextRef context);
// True while the mark reads "GOOD"; false for none.
bool BSAssistant_RefObjGood(const AssistantLivenessMark* mark);
// The context's mark (shared); null for a bad context.
AssistantLivenessMarkRef BSAssistant_CopyLivenessMark(AssistantContextRef context);

// Run state. Cancel: -6718; -6720 when idle; -6771 when already cancelled
// (nothing else happens); from running, the state becomes cancelled, then
// the questions in the first and second slot are woken; -6771.
MXPStatus BSAssistant_Cancel(AssistantContextRef context);
// -6718; -6709 when running; else running (a new run clears a cancellation).
MXPStatus BSAssistant_SetToRunningState(AssistantContextRef context);
// -6718; -6709 when cancelled (it stays cancelled until the next run); else idle.
MXPStatus BSAssistant_SetToIdleState(AssistantContextRef context);
// True when cancelled, and for a bad context.
bool BSAssistant_IsCancelled(AssistantContextRef context);

// -6705 for a bad context or a null out.
MXPStatus BSAssistant_GetBusyState(AssistantContextRef context, uint32_t* outState);
// -6705 for a bad context; -6710 above 2 (nothing posted); else stores it and
// posts progress report 11 with the state as number parameter.
MXPStatus BSAssistant_SetBusyState(AssistantContextRef context, uint32_t state);

// -6718 for a bad context; -6705 for a null out.
MXPStatus BSAssistant_GetSaveBasePasswordToKeychain(AssistantContextRef context, bool* outSave);
MXPStatus BSAssistant_GetSaveWiFiPasswordToKeychain(AssistantContextRef context, bool* outSave);
MXPStatus BSAssistant_SetSaveBasePasswordToKeychain(AssistantContextRef context, bool save);
MXPStatus BSAssistant_SetSaveWiFiPasswordToKeychain(AssistantContextRef context, bool save);

// -6718; -6719 when a question callback is registered already (the first stays).
MXPStatus BSAssistant_SetAssistantCallback(AssistantContextRef context, assistant_callback_t callback, void* refcon);
// -6718; else replaces the progress callback and its refcon.
MXPStatus BSAssistant_SetProgressCallback(AssistantContextRef context, assistant_progress_t callback, void* refcon);
// -6718; else forgets both callbacks: from here no report or question of a
// worker that still runs reaches the interface (its owner is going away).
MXPStatus BSAssistant_ForgetCallbacks(AssistantContextRef context);
