#pragma once
// The records behind the assistant handles, shared by the assistant's own
// files and their tests only.
//
// Locks: a context's mark lock guards its callbacks, its slots and the
// mark's text; a question's state lock guards its answer state. Nobody takes
// a state lock while holding a mark lock.
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "device/bsref/bsref.h"
#include "core/log/log.h"
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_semaphore.h"
#include "host/values/value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

WB_LOG_CATEGORY_EXTERN(assistant_private);

inline constexpr uint32_t kAssistantTag_Live = 0x6E6F6D61;      // "noma"
inline constexpr uint32_t kAssistantTag_Released = 0x4E4F4D41;  // "NOMA"

struct AssistantCallbackRecord;
struct AssistantWait;  // bs_assistant_waits.cpp

struct AssistantLivenessMark {
  mutable std::mutex lock;
  const char* text = "GOOD";             // guarded by lock; "bad!" once released
  AssistantContext* context = nullptr;   // guarded by lock; null once released
  ClockCondition wake;                   // notified under lock on cancel and release: sleeps end
};

struct AssistantContext {
  std::atomic<uint32_t> tag{kAssistantTag_Live};
  assistant_callback_t questionCallback = nullptr;  // guarded by mark->lock
  void* questionRefcon = nullptr;                   // guarded by mark->lock
  assistant_progress_t progressCallback = nullptr;  // guarded by mark->lock
  void* progressRefcon = nullptr;                   // guarded by mark->lock
  std::atomic<bool> saveBasePassword{true};
  std::atomic<bool> saveWiFiPassword{true};
  std::atomic<uint32_t> runState{kAssistantRunState_Idle};
  std::atomic<uint32_t> busyState{kAssistantBusyState_NotBusy};
  std::shared_ptr<AssistantCallbackRecord> questionSlots[2];  // guarded by mark->lock
  AssistantLivenessMarkRef mark;                      // set at creation, dropped at release
};

struct AssistantCallbackRecord {
  uint64_t id = 0;
  int64_t slot = 0;                     // 0 first slot, 1 second
  AssistantLivenessMarkRef ownerMark;   // the owner is reached only through it
  DispatchSemaphoreRef semaphore;       // the worker blocks on it

  std::mutex stateLock;
  ClockCondition stateChanged;          // a synchronous post ran, or the owner was cancelled
  uint32_t tag = kAssistantTag_Live;    // guarded by stateLock
  int32_t selector = 0;                 // guarded by stateLock
  MXPStatus finalResult = 0;            // guarded by stateLock
  uint64_t posting = 0;                 // guarded by stateLock; counts the posts
  bool answered = false;                // guarded by stateLock; the posting has its answer or its wake
  bool cancelWoken = false;             // guarded by stateLock; the owner's cancel woke this posting
  bool syncRan = false;                 // guarded by stateLock; the main thread ran a synchronous post
  // Written by the worker before posting and by the interface before it
  // answers; the worker reads it after waking. Guarded by stateLock as a
  // pointer (release clears it), not as contents.
  wb::Ref<wb::Dictionary> params;

  // The wait of bs_assistant_waits.cpp running on this context (its timer,
  // observers and discovery session), or null. Never taken with stateLock.
  std::mutex waitLock;
  std::shared_ptr<AssistantWait> wait;  // guarded by waitLock

  // The lock a timer's handler holds around its device work, and the device
  // slot it works with (the Internet check's). Taken before stateLock, never
  // while holding it.
  std::mutex checkLock;
  BSRef device = nullptr;  // guarded by checkLock
};

// True for a live context (tag "noma").
bool _BSAssistant_IsGoodContext(AssistantContextRef context);

// The record of a live handle (shared, so a concurrent release cannot free
// it), or null.
std::shared_ptr<AssistantCallbackRecord> _BSAssistant_FindCallbackRecord(AssistantCallbackContextRef question);

// Wakes the current posting of a slot's question once: the owner was cancelled.
void _BSAssistant_CallbackWakeForCancel(const std::shared_ptr<AssistantCallbackRecord>& record);

// Stops a wait still running on a context being released: its timer is
// cancelled, its observers removed, its session released; no answer.
void _BSAssistant_AbandonWait(const std::shared_ptr<AssistantCallbackRecord>& record);

// Live question contexts (for tests that check nothing leaks).
size_t _BSAssistant_LiveCallbackRecordCount();
