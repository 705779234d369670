#pragma once
// The record behind a configuration context and what the engine's own files
// share: the task-state claim, queued requests and their workers, the phase
// lines of long tasks, and the helpers the tasks have in common.
//
// Fields: the dictionaries, scan records and handles below are guarded by
// `lock` as pointers (copy them out with the accessors below; a handle is
// used by one worker at a time, on the serial queue). Flags and states are
// atomics. A device handle dropped by BSConfiguration_SetTargetBase is
// released on the serial queue after the work queued before it.
//
// Lifetime: `holders` counts the owner (until BSConfiguration_Release) and
// every queued worker (until it has returned); the last one frees the record.
// A worker whose context was released meanwhile sees the tag "NOMA".
#include "engines/configuration/bs_configuration.h"
#include "core/log/log.h"
#include "core/platform/transfer_rate_estimator.h"
#include "device/discovery/bs_utilities.h"
#include "host/runtime/dispatch_group.h"
#include "host/runtime/dispatch_queue.h"
#include "host/values/value.h"

#include <atomic>
#include <cstdint>
#include <mutex>

WB_LOG_CATEGORY_EXTERN(bs_config);

inline constexpr uint32_t kBSConfigurationTag_Live = 0x6E6F6D61;      // "noma"
inline constexpr uint32_t kBSConfigurationTag_Released = 0x4E4F4D41;  // "NOMA"

// The label of every context's serial queue.
inline constexpr char kBSConfiguration_SerialQueueLabel[] = "BSConfiguration_serial_queue";

// How long Cancel and Release wait for the group once everything was woken.
inline constexpr ClockDuration kBSConfiguration_CancelWaitBound = std::chrono::seconds(30);

struct BSConfigurationContext {
  std::mutex lock;                              // guards the pointers up to the retired records
  wb::Ref<wb::Dictionary> targetBrowseRecord;   // the device being configured
  BSRef targetRef = nullptr;                    // made from the target browse record
  wb::Ref<wb::Dictionary> sourceBaseRecord;     // extend and replace setups: the other base station
  BSRef sourceRef = nullptr;                    // while the source's settings are read or written
  wb::Ref<wb::Dictionary> sourceSettings;       // the source's supported settings
  wb::Ref<wb::Dictionary> sourceChanges;        // settings to be written into the source
  wb::Ref<wb::Dictionary> joinNetwork;          // scan record of the network to join (mode 2)
  wb::Ref<wb::Dictionary> targetNetwork;        // scan record of the network the target was found on
  wb::Ref<wb::Dictionary> setupOptions;         // kBSAutoGuessSetupOptionKey_* options
  std::atomic<uint32_t> settingsMode{eBSConfigurationSettingsMode_None};
  std::atomic<bool> settingsModeIsAutomatic{false};
  std::atomic<uint32_t> taskState{eBSConfigurationTaskState_Idle};
  std::atomic<MXPTaskCode> taskCode{0};
  std::atomic<bool> monitorForChanges{false};
  std::atomic<bool> wpsDayPass{false};
  wb::Ref<wb::Dictionary> configurationOptions; // modes 3 and 4: the change-log entry to import
  // The records replaced last: a record the main thread borrowed through an
  // accessor stays valid while a worker replaces it once (after a restart).
  wb::Ref<wb::Dictionary> retiredTargetBrowseRecord;
  wb::Ref<wb::Dictionary> retiredSourceBaseRecord;
  DispatchQueueRef serialQueue;
  DispatchGroupRef group;
  AssistantContextRef assistant = nullptr;
  TransferRateEstimatorRef estimator = nullptr; // disk-task estimates, guarded by `lock`
  std::atomic<uint32_t> tag{kBSConfigurationTag_Live};

  std::atomic<int32_t> holders{1};
  // Cancels begun and cancels returned: a request queued when `cancelsEnded`
  // read N is cancelled before it starts once `cancelsBegun` exceeds N.
  std::atomic<uint64_t> cancelsBegun{0};
  std::atomic<uint64_t> cancelsEnded{0};
};

// True for a live context (tag "noma").
bool _BSConfiguration_IsGoodContext(BSConfigurationContextRef context);

// Retained copies of the guarded pointers (null when none); the handles are
// borrowed.
wb::Ref<wb::Dictionary> _BSConfiguration_CopyTargetBrowseRecord(BSConfigurationContextRef context);
BSRef _BSConfiguration_GetTargetRef(BSConfigurationContextRef context);
wb::Ref<wb::Dictionary> _BSConfiguration_CopyTargetNetwork(BSConfigurationContextRef context);
wb::Ref<wb::Dictionary> _BSConfiguration_CopySourceBaseRecord(BSConfigurationContextRef context);
BSRef _BSConfiguration_GetSourceRef(BSConfigurationContextRef context);

// A browse record's "name" when it is a string; none otherwise. Borrowed from the record.
inline const wb::String* _BSConfiguration_RecordName(const wb::Dictionary* record) {
  const wb::Value* name = BSUtilities_GetName(record);
  return name ? name->asString() : nullptr;
}

// A retained copy of one of the guarded dictionaries (null when none), and
// its replacement (the value given is retained; null clears it).
inline wb::Ref<wb::Dictionary> _BSConfiguration_CopyGuarded(BSConfigurationContextRef context,
                                                            wb::Ref<wb::Dictionary> BSConfigurationContext::*field) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->*field;
}
inline void _BSConfiguration_StoreGuarded(BSConfigurationContextRef context,
                                          wb::Ref<wb::Dictionary> BSConfigurationContext::*field,
                                          wb::Ref<wb::Dictionary> value) {
  std::lock_guard<std::mutex> lock(context->lock);
  context->*field = std::move(value);
}

// Task state and code. _BSConfiguration_SetTaskStateAndCode: -6705 for a bad
// tag; task state 6 through BSConfiguration_SetTaskState (its failure is
// returned), then the code.
MXPStatus _BSConfiguration_SetTaskStateAndCode(BSConfigurationContextRef context, MXPTaskCode code);
// Task state `from` back to 0 in one step (busy state 0, code cleared):
// false, and nothing changed, when the context is in another state.
bool _BSConfiguration_EndTaskState(BSConfigurationContextRef context, uint32_t from);

// Queued requests.

// One queued request: the context, the retained parameters (or none) and the tag.
struct __AsyncContext {
  BSConfigurationContextRef context = nullptr;
  wb::Ref<wb::Dictionary> params;
  uint32_t tag = kBSConfigurationTag_Live;
  uint64_t cancelsEndedWhenQueued = 0;
};
using __AsyncContextRef = __AsyncContext*;
using BSConfigurationWorker = void (*)(__AsyncContextRef request);

// -6705 for a bad context or no out; -6728 without memory. The request
// retains the parameters.
MXPStatus __AsyncContext_Create(BSConfigurationContextRef context, wb::Dictionary* params,
                                __AsyncContextRef* outRequest);
// Tag "NOMA", parameters dropped, record freed. Nothing for null.
void __AsyncContext_Release(__AsyncContextRef request);
// True for a request with the tag "noma" whose context is live.
bool __AsyncContext_IsGood(__AsyncContextRef request);
// True when a BSConfiguration_Cancel began after the request was queued, or
// was running then: the worker ends with -6723 and its usual report, without
// device I/O.
bool __AsyncContext_WasCancelled(__AsyncContextRef request);

// Queues `worker` with the request in the context's group on its serial
// queue and returns 0; the request is the queue's from here and is released
// after the worker returns (workers never release it). The worker holds the
// context record until it returns. -6705 for a bad context or no group, the
// request then released.
MXPStatus _BSConfiguration_QueueRequest(__AsyncContextRef request, BSConfigurationWorker worker, const char* what);
// Builds a request for `params` and queues it: __AsyncContext_Create's
// failures, then _BSConfiguration_QueueRequest's.
MXPStatus _BSConfiguration_QueueWorker(BSConfigurationContextRef context, wb::Dictionary* params,
                                       BSConfigurationWorker worker, const char* what);

// Phase lines of long tasks, at trace level: a begin line framed by ten plus
// signs, an end line by ten minus signs, each "Config phase: " and the name
// in quotation marks, set off by blank lines and indented by tabs.
void _BSConfiguration_LogPhase(const char* phase, bool end);
// Both lines around a scope; `endName` when the end line names it otherwise.
class BSConfigurationPhase {
 public:
  explicit BSConfigurationPhase(const char* name, const char* endName = nullptr)
      : m_end(endName ? endName : name) { _BSConfiguration_LogPhase(name, false); }
  ~BSConfigurationPhase() { _BSConfiguration_LogPhase(m_end, true); }
  BSConfigurationPhase(const BSConfigurationPhase&) = delete;
  BSConfigurationPhase& operator=(const BSConfigurationPhase&) = delete;

 private:
  const char* m_end;
};

// Task reports. Report 27: {"kBSConfigurationTaskStart_TaskState",
// "kBSConfigurationTaskStart_DiskTaskCode", "kBSConfigurationTaskStart_TaskNewTask"}
// with status 0. Report 28: {"kBSConfigurationTaskComplete_TaskState" and,
// when given, "kBSConfigurationTaskComplete_DiskTaskDict"} with the status.
// Nothing for a bad tag.
inline constexpr char kBSConfigurationTaskStart_TaskState[] = "kBSConfigurationTaskStart_TaskState";
inline constexpr char kBSConfigurationTaskStart_DiskTaskCode[] = "kBSConfigurationTaskStart_DiskTaskCode";
inline constexpr char kBSConfigurationTaskStart_TaskNewTask[] = "kBSConfigurationTaskStart_TaskNewTask";
inline constexpr char kBSConfigurationTaskComplete_TaskState[] = "kBSConfigurationTaskComplete_TaskState";
inline constexpr char kBSConfigurationTaskComplete_DiskTaskDict[] = "kBSConfigurationTaskComplete_DiskTaskDict";
void _BSConfiguration_NotifyTaskStart(BSConfigurationContextRef context, uint32_t taskState, MXPTaskCode code,
                                      bool newTask);
void _BSConfiguration_NotifyTaskComplete(BSConfigurationContextRef context, uint32_t taskState,
                                         const wb::Dictionary* diskTaskDict, MXPStatus status);

// Adopts the re-found device: -6705 without a new record or target handle;
// -6728 when the model lacks "syPW" or "bsDP". The login password ("syPW"
// when not empty, else "bsDP") is kept, the record becomes the target
// (BSConfiguration_SetTargetBase) and "bsDP" is set to it again.
MXPStatus _BSConfiguration_UpdateTargetBaseAfterRestart(BSConfigurationContextRef context,
                                                        const wb::Dictionary* record);

// After a login that worked: the handle's "bsDP" goes into the keychain under
// the first of the record's "waMA", "raMA", "laMA" that is a MAC address and
// not all zeros, labelled with the record's "name". Nothing for a bad tag, a
// record without a name or such an address, or no password; failures are
// only logged. Workers only (blocks on the keychain).
void _BSConfiguration_SaveBasePasswordToKeychain(BSConfigurationContextRef context, const wb::Dictionary* record,
                                                 BSRef ref);

// Monitoring. The check (bs_configuration_monitor.cpp) brings the channel in
// line with the monitor-for-changes flag; the Async form queues it
// (bs_configuration_workers.cpp, with the disk-task cancel below).
MXPStatus _BSConfiguration_CheckMonitoringStateSync(BSConfigurationContextRef context);
MXPStatus _BSConfiguration_CheckMonitoringStateAsync(BSConfigurationContextRef context);

// The device-side cancel of the disk task by its code ("diskd.cancelEraseDisk",
// "diskd.cancelArchiveDisk", "diskd.cancelMigrateDisk"); queued by
// BSConfiguration_CancelTask. Its result is not reported.
MXPStatus _BSConfiguration_CancelDiskTaskAsync(BSConfigurationContextRef context);
