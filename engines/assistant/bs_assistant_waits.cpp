#include "engines/assistant/bs_assistant_waits.h"

#include "core/net/network_link_manager.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "device/discovery/mxp_browser_session.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "host/netconfig/netconfig_store.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_group.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_timer.h"
#include "host/runtime/main_loop.h"

#include <chrono>
#include <map>
#include <new>
#include <string>
#include <vector>

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

struct AssistantWait {
  enum class Kind { LinkChange, Browse };
  Kind kind = Kind::LinkChange;
  AssistantCallbackContextRef question;
  std::vector<wb::NotificationObserverToken> observers;  // set at start, read by the stop
  DispatchTimerRef timer;                                // set at start, cancelled by the stop
  MXPBrowserSessionRef session = nullptr;                // browse: the attached discovery session
  // What a notification compares with; set at start, read on the main thread.
  Ref<String> stopName;    // link change: the network to wait for
  Ref<String> stopMAC;     // browse: the device to stop at
  wb::ValuePtr seed;       // browse: the seed the stop record must not have
  Ref<wb::Array> records;  // browse: the collecting array (main thread once started)
};

namespace {

constexpr std::chrono::milliseconds kBrowseQuietTime{5000};
constexpr std::chrono::seconds kIPv6PollLimit{10};
constexpr int64_t kIPv6TentativeFlag = 0x2;

const char* _KindName(AssistantWait::Kind kind) {
  return kind == AssistantWait::Kind::Browse ? "browse wait" : "link-change wait";
}

// Removes the observers, cancels the timer (no handler runs after this) and
// releases the discovery session of a wait that is not (or no longer) installed.
void _BSAssistant_DiscardWait(AssistantWait& wait) {
  for (wb::NotificationObserverToken token : wait.observers) wb::NotificationCenter::Default().removeObserver(token);
  wait.observers.clear();
  if (wait.timer) DispatchTimer_Cancel(wait.timer);
  wait.timer.reset();
  if (wait.session) MXPBrowserSession_Release(wait.session);
  wait.session = nullptr;
}

// Ends the wait of the record once: the first stop takes it, later ones (a
// notification racing the timer, a stop after the end) find nothing. With
// `expected`, only that wait is stopped (a late timer of an earlier wait
// stops nothing). Observers are removed, the timer cancelled and the session
// released before the status is delivered.
MXPStatus _BSAssistant_StopWait(const std::shared_ptr<AssistantCallbackRecord>& record, AssistantWait::Kind kind,
                                const AssistantWait* expected, MXPStatus status, bool deliver) {
  std::shared_ptr<AssistantWait> wait;
  {
    std::lock_guard<std::mutex> lock(record->waitLock);
    if (!record->wait || record->wait->kind != kind || (expected && record->wait.get() != expected)) {
      return kMXPStatus_AlreadyStopped;
    }
    wait = std::move(record->wait);
  }
  WB_LOG(assistant_private, kLogLevelTrace, "%s result: %m\n", _KindName(kind), status);
  _BSAssistant_DiscardWait(*wait);
  if (!deliver || status == kMXPStatus_Cancelled) return kMXPStatus_NoError;
  return BSAssistant_CallbackWithFinalResult(wait->question, status);
}

MXPStatus _BSAssistant_StopByHandle(AssistantCallbackContextRef question, AssistantWait::Kind kind,
                                    const AssistantWait* expected, MXPStatus status) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    WB_LOG(assistant_private, kLogLevelError, "### stop %s: bad question context\n", _KindName(kind));
    return kMXPStatus_NotInitialized;
  }
  return _BSAssistant_StopWait(record, kind, expected, status, true);
}

// A start failure: logged and delivered as the answer, so a worker that
// waits anyway wakes with it.
MXPStatus _BSAssistant_FailStart(AssistantCallbackContextRef question, const char* what, MXPStatus status) {
  WB_LOG(assistant_private, kLogLevelError, "### %s start: %#m\n", what, status);
  // -6721: the wait already running keeps the context's answer to itself.
  if (status != kMXPStatus_InUse && _BSAssistant_FindCallbackRecord(question))
    BSAssistant_CallbackWithFinalResult(question, status);
  return status;
}

// The checks every start makes, in order: a live context with parameters,
// no wait running, at least one second. The seconds go to *outSeconds.
MXPStatus _BSAssistant_CheckStart(AssistantCallbackContextRef question,
                                  std::shared_ptr<AssistantCallbackRecord>* outRecord, int32_t* outSeconds) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return kMXPStatus_NotInitialized;
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    if (!record->params) return kMXPStatus_BadArgument;
  }
  {
    std::lock_guard<std::mutex> lock(record->waitLock);
    if (record->wait) return kMXPStatus_InUse;
  }
  MXPStatus status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_Number, outSeconds);
  if (status != kMXPStatus_NoError) return status;
  if (*outSeconds < 1) return kMXPStatus_OutOfRange;
  *outRecord = std::move(record);
  return kMXPStatus_NoError;
}

// The one-shot time-out of a wait: its handler runs on the shared concurrent
// queue and hops to the main thread, which stops this wait (and no later one).
DispatchTimerRef _BSAssistant_WaitTimerStart(AssistantCallbackContextRef question, AssistantWait::Kind kind,
                                             const AssistantWait* wait, ClockDuration delay) {
  if (delay < std::chrono::milliseconds(1)) {
    WB_LOG(assistant_private, kLogLevelError, "### timer delay below one millisecond\n");
    return nullptr;
  }
  return DispatchTimer_Create(QueueExecutor(DispatchQueue_GetConcurrent()), delay, ClockDuration::zero(),
                              [question, kind, wait] {
                                MainLoop_Post([question, kind, wait] {
                                  _BSAssistant_StopByHandle(question, kind, wait, kMXPStatus_TimedOut);
                                });
                              });
}

// The checks of a start and a new wait of that kind with the text parameter
// (the network name or the stop MAC); *outSeconds gets its seconds.
MXPStatus _BSAssistant_NewWait(AssistantCallbackContextRef question, AssistantWait::Kind kind,
                               std::shared_ptr<AssistantCallbackRecord>* outRecord,
                               std::shared_ptr<AssistantWait>* outWait, Ref<String>* outText, int32_t* outSeconds) {
  MXPStatus status = _BSAssistant_CheckStart(question, outRecord, outSeconds);
  if (status != kMXPStatus_NoError) return status;
  auto wait = std::make_shared<AssistantWait>();
  wait->kind = kind;
  wait->question = question;
  Value* text = nullptr;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_String, &text) == kMXPStatus_NoError &&
      text->asString()) {
    *outText = Ref<String>::retain(text->asString());
  }
  *outWait = std::move(wait);
  return kMXPStatus_NoError;
}

// Installs the wait on the record, unless another one came first.
MXPStatus _BSAssistant_InstallWait(const std::shared_ptr<AssistantCallbackRecord>& record,
                                   std::shared_ptr<AssistantWait> wait) {
  std::lock_guard<std::mutex> lock(record->waitLock);
  if (record->wait) return kMXPStatus_InUse;
  record->wait = std::move(wait);
  return kMXPStatus_NoError;
}

const String* _String(const Dictionary* dictionary, const char* key) {
  const Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// Main thread: one link-change notification.
void __BSAssistant_LinkChangeCallBack(AssistantCallbackContextRef question, const AssistantWait* wait,
                                      const wb::Notification& note) {
  const Dictionary* info = note.userInfo.get();
  if (!info) return;
  int32_t linkState = 0;
  if (CFDictionaryGetTypedValue(info, &linkState, "%ks:int", kNetworkLinkManager_LinkChangeKey_LinkState) !=
      kMXPStatus_NoError) {
    return;
  }
  const String* wifiName = _String(info, kNetworkLinkManager_LinkChangeKey_WiFiName);
  if (wait->stopName) {
    WB_LOG(assistant_private, kLogLevelTrace, "stopOnName: %@ inUserInfo: %@\n", wait->stopName.get(), info);
    if (linkState == 1 && wifiName && wifiName->str() == wait->stopName->str()) {
      _BSAssistant_StopByHandle(question, AssistantWait::Kind::LinkChange, wait, kMXPStatus_NoError);
    }
  } else if (!wifiName) {
    _BSAssistant_StopByHandle(question, AssistantWait::Kind::LinkChange, wait, kMXPStatus_NoError);
  }
}

// Main thread: one browse record added, updated or removed.
void __BSAssistant_TxtUpdateCallBack(AssistantCallbackContextRef question, AssistantWait* wait,
                                     const wb::Notification& note, bool added) {
  const Dictionary* record = note.userInfo.get();
  if (!record || !wait->records) return;
  if (!wait->stopMAC) DispatchTimer_SetNextFire(wait->timer, kBrowseQuietTime);
  const Value* macValue = nullptr;
  CFDictionaryGetTypedValue(record, &macValue, "txt.raMA");
  const String* mac = macValue ? macValue->asString() : nullptr;
  WB_LOG(assistant_private, kLogLevelTrace, "add: %d MAC: %@ stopOnMACAddress: %@\n", added ? 1 : 0, mac,
         wait->stopMAC.get());
  const int32_t index = mac ? BSUtilities_IndexOfRecordWithMACAddress(wait->records.get(), mac->str().c_str()) : -1;
  if (!added) {
    if (index >= 0) wait->records->remove(static_cast<size_t>(index));
    return;
  }
  // An update replaces the device's earlier record, so each device is listed once.
  Ref<Dictionary> kept = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  if (index >= 0) {
    wait->records->set(static_cast<size_t>(index), kept);
  } else {
    wait->records->append(kept);
  }
  if (!wait->stopMAC) return;
  if (!BSSettings_MACAddressStringsEqual(mac, wait->stopMAC.get()) &&
      !BSSettings_MACAddressStringsEqual(_String(record, "raM2"), wait->stopMAC.get())) {
    return;
  }
  if (wait->seed) {
    const Value* seed = nullptr;
    CFDictionaryGetTypedValue(record, &seed, "txt.hlSd");
    WB_LOG(assistant_private, kLogLevelTrace, "checking hailnet seeds old: %@ cur: %@\n", wait->seed.get(), seed);
    if (seed && wb::ValueEquals(seed, wait->seed.get())) {
      WB_LOG(assistant_private, kLogLevelNotice, "responding with duplicate error\n");
      MXPBrowserSession_ReconfirmDevice(wait->session, record);
      _BSAssistant_StopByHandle(question, AssistantWait::Kind::Browse, wait, kMXPStatus_DuplicateSeed);
      return;
    }
  }
  _BSAssistant_StopByHandle(question, AssistantWait::Kind::Browse, wait, kMXPStatus_NoError);
}

}  // namespace

void _BSAssistant_AbandonWait(const std::shared_ptr<AssistantCallbackRecord>& record) {
  AssistantWait::Kind kind;
  {
    std::lock_guard<std::mutex> lock(record->waitLock);
    if (!record->wait) return;
    kind = record->wait->kind;
  }
  WB_LOG(assistant_private, kLogLevelError, "### question context released with its %s running\n",
         _KindName(kind));
  _BSAssistant_StopWait(record, kind, nullptr, kMXPStatus_Cancelled, false);
}

MXPStatus __BSAssistant_LinkChangeCallbackStart(AssistantCallbackContextRef question) {
  WB_LOG(assistant_private, kLogLevelTrace, "__BSAssistant_LinkChangeCallbackStart\n");
  std::shared_ptr<AssistantCallbackRecord> record;
  std::shared_ptr<AssistantWait> wait;
  int32_t seconds = 0;
  Ref<String> name;
  MXPStatus status = _BSAssistant_NewWait(question, AssistantWait::Kind::LinkChange, &record, &wait, &name, &seconds);
  if (status != kMXPStatus_NoError) return _BSAssistant_FailStart(question, "link-change wait", status);
  wait->stopName = name;
  const AssistantWait* identity = wait.get();
  wait->observers.push_back(wb::NotificationCenter::Default().addObserver(
      kWiFiShim_LinkChangeNotification, nullptr, Executor(),
      [question, identity](const wb::Notification& note) { __BSAssistant_LinkChangeCallBack(question, identity, note); }));
  wait->timer = _BSAssistant_WaitTimerStart(question, AssistantWait::Kind::LinkChange, identity,
                                            std::chrono::milliseconds(int64_t{seconds} * 1000));
  status = wait->observers.front() == 0 || !wait->timer ? kMXPStatus_NoMemory : _BSAssistant_InstallWait(record, wait);
  if (status != kMXPStatus_NoError) {
    _BSAssistant_DiscardWait(*wait);
    return _BSAssistant_FailStart(question, "link-change wait", status);
  }
  return kMXPStatus_NoError;
}

MXPStatus _BSAssistant_LinkChangeCallbackStopWithResult(AssistantCallbackContextRef question, MXPStatus status) {
  return _BSAssistant_StopByHandle(question, AssistantWait::Kind::LinkChange, nullptr, status);
}

MXPStatus _BSAssistant_HailnetBrowseCallbackStart(AssistantCallbackContextRef question) {
  WB_LOG(assistant_private, kLogLevelTrace, "_BSAssistant_HailnetBrowseCallbackStart\n");
  std::shared_ptr<AssistantCallbackRecord> record;
  std::shared_ptr<AssistantWait> wait;
  int32_t seconds = 0;
  Ref<String> mac;
  MXPStatus status = _BSAssistant_NewWait(question, AssistantWait::Kind::Browse, &record, &wait, &mac, &seconds);
  if (status != kMXPStatus_NoError) return _BSAssistant_FailStart(question, "browse wait", status);
  wait->stopMAC = mac;
  Value* value = nullptr;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_HailnetSeed, &value) == kMXPStatus_NoError) {
    wait->seed = wb::ValuePtr::retain(value);
  }
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_BrowseRecords, &value) == kMXPStatus_NoError &&
      value->asArray()) {
    wait->records = Ref<wb::Array>::retain(value->asArray());
  }
  bool everyDomain = false;
  if (BSAssistant_CallbackGetParam(question, kBSAssistantCallback_Boolean, &value) == kMXPStatus_NoError)
    CFDictionaryGetTypedValue(value, &everyDomain, ":bool");
  AssistantWait* identity = wait.get();
  status = MXPBrowserSession_Create(kBSAssistant_BrowseUpdatedNotification, kBSAssistant_BrowseRemovedNotification,
                                    "BSAssistant:BrowserSession", &wait->session);
  if (status == kMXPStatus_NoError && !wait->session) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError) {
    wait->timer = _BSAssistant_WaitTimerStart(question, AssistantWait::Kind::Browse, identity,
                                              std::chrono::milliseconds(int64_t{seconds} * 1000));
    if (!wait->timer) status = kMXPStatus_NoMemory;
  }
  // The observers come last: the notifications read the session and the timer.
  if (status == kMXPStatus_NoError) {
    for (const char* name : {kBSAssistant_BrowseUpdatedNotification, kBSAssistant_BrowseRemovedNotification}) {
      const bool added = name == kBSAssistant_BrowseUpdatedNotification;
      wait->observers.push_back(wb::NotificationCenter::Default().addObserver(
          name, nullptr, Executor(), [question, identity, added](const wb::Notification& note) {
            __BSAssistant_TxtUpdateCallBack(question, identity, note, added);
          }));
    }
  }
  // Installed before the browse starts, so that the first record finds it.
  if (status == kMXPStatus_NoError) status = _BSAssistant_InstallWait(record, wait);
  if (status == kMXPStatus_NoError) {
    status = MXPBrowserSession_StartBrowseEx(wait->session, nullptr, everyDomain);
    if (status != kMXPStatus_NoError) {
      _BSAssistant_StopWait(record, AssistantWait::Kind::Browse, identity, status, false);
      return _BSAssistant_FailStart(question, "browse wait", status);
    }
    return kMXPStatus_NoError;
  }
  _BSAssistant_DiscardWait(*wait);
  return _BSAssistant_FailStart(question, "browse wait", status);
}

MXPStatus _BSAssistant_HailnetBrowseCallbackStopWithResult(AssistantCallbackContextRef question, MXPStatus status) {
  return _BSAssistant_StopByHandle(question, AssistantWait::Kind::Browse, nullptr, status);
}

void _BSAssistant_WaitForIPv6Flags(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "inFlags: 0x%x inAND: %d\n", static_cast<unsigned>(kIPv6TentativeFlag), 0);
  const MonotonicTime end = Clock_DeadlineAfter(kIPv6PollLimit);
  while (Clock_MonotonicNow() < end) {
    Ref<Dictionary> link;
    if (WiFiUtilsBridge_CopyLinkStatus(&link) != kMXPStatus_NoError || !link) return;
    const Value* flagsValue = nullptr;
    CFDictionaryGetTypedValue(link.get(), &flagsValue, "%ks.%ks", kNetworkLinkManager_LinkChangeKey_IPv6Dict,
                              wb::kNetConfigKey_Flags);
    const wb::Array* flags = flagsValue ? flagsValue->asArray() : nullptr;
    if (!flags || flags->empty()) return;
    for (const wb::ValuePtr& item : flags->items()) {
      const int64_t addressFlags = item->asNumber() ? item->asNumber()->int64Value() : 0;
      WB_LOG(assistant_private, kLogLevelTrace, "Checking IPv6 flags: 0x%x against: 0x%x\n",
             static_cast<unsigned>(addressFlags), static_cast<unsigned>(kIPv6TentativeFlag));
      if ((addressFlags & kIPv6TentativeFlag) == 0) return;
    }
    if (BSAssistant_SleepSecs(context, 1) != kMXPStatus_NoError) return;
  }
}

// System-flag monitor.

struct AssistantMonitoringContext {
  uint64_t id = 0;
  AssistantCallbackContextRef question;
  BSRef device = nullptr;
  uint32_t mask = 0;
  std::mutex lock;
  bool checkPending = false;  // guarded by lock
  bool answered = false;      // guarded by lock; the question has its 0
  DispatchQueueRef queue;
  DispatchGroupRef group;
  uint32_t tag = kAssistantTag_Live;  // guarded by lock
};

namespace {

// Live monitors by number: the monitoring channel names its monitor by that
// number, so an event delivered while the monitor is released finds nothing
// or a monitor that is still whole.
std::mutex gMonitorsLock;
std::map<uint64_t, std::shared_ptr<AssistantMonitoringContext>> gMonitors;  // guarded by gMonitorsLock
uint64_t gLastMonitorID = 0;                                                // guarded by gMonitorsLock

std::shared_ptr<AssistantMonitoringContext> _BSAssistant_FindMonitor(uint64_t id) {
  std::lock_guard<std::mutex> lock(gMonitorsLock);
  auto found = gMonitors.find(id);
  return found == gMonitors.end() ? nullptr : found->second;
}

// On the monitor's queue: one check of the device's system flags.
void __CheckSystemFlagsAsync(const std::shared_ptr<AssistantMonitoringContext>& monitor) {
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    if (monitor->tag != kAssistantTag_Live) return;
  }
  MXPStatus status = BSRefreshPropertyByCode(monitor->device, MXPCode("syFl"));
  int32_t flags = 0;
  if (status == kMXPStatus_NoError) status = BSGetPropertyIntByCode(monitor->device, MXPCode("syFl"), &flags);
  const bool set = status == kMXPStatus_NoError && (static_cast<uint32_t>(flags) & monitor->mask) != 0;
  WB_LOG(assistant_private, kLogLevelTrace, "system flags 0x%x mask 0x%x err: %#m\n", static_cast<unsigned>(flags),
         monitor->mask, status);
  bool answer = false;
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    answer = set && !monitor->answered;
    if (answer) monitor->answered = true;
  }
  if (answer) BSAssistant_CallbackWithFinalResult(monitor->question, kMXPStatus_NoError);
  std::lock_guard<std::mutex> lock(monitor->lock);
  monitor->checkPending = false;
}

// Main thread: one monitoring event. A check is queued under the monitor's
// lock, so a release either waits for it or keeps it from being queued.
void __MXPMonitoringForFlagCallback(MXPStatus status, const Dictionary& event, void* context) {
  std::shared_ptr<AssistantMonitoringContext> monitor =
      _BSAssistant_FindMonitor(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(context)));
  if (!monitor) return;
  std::lock_guard<std::mutex> lock(monitor->lock);
  WB_LOG(assistant_private, kLogLevelTrace, " taskPending: %d err: %d \ninData: %@\n", monitor->checkPending ? 1 : 0,
         static_cast<int>(status), &event);
  if (status != kMXPStatus_NoError || monitor->checkPending || monitor->tag != kAssistantTag_Live) return;
  monitor->checkPending = true;
  DispatchGroup_Async(monitor->group, monitor->queue, [monitor] { __CheckSystemFlagsAsync(monitor); });
}

}  // namespace

MXPStatus BSAssistant_MonitorBaseForMXPSystemFlagTrue(AssistantCallbackContextRef question, BSRef device,
                                                     uint32_t mask, AssistantMonitoringContextRef* outMonitor) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_MonitorBaseForMXPSystemFlagTrue\n");
  if (!_BSAssistant_FindCallbackRecord(question)) {
    WB_LOG(assistant_private, kLogLevelError, "### flag monitor: bad question context\n");
    return kMXPStatus_NotInitialized;
  }
  if (!outMonitor || mask == 0 || !device) {
    WB_LOG(assistant_private, kLogLevelError, "### flag monitor: no out, mask or device\n");
    return kMXPStatus_BadArgument;
  }
  if (!BSHasFeature(device, MXPCode("AMon"))) {
    WB_LOG(assistant_private, kLogLevelError, "### flag monitor: the device cannot be monitored\n");
    return kMXPStatus_Unsupported;
  }
  std::shared_ptr<AssistantMonitoringContext> monitor;
  try {
    monitor = std::make_shared<AssistantMonitoringContext>();
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  monitor->question = question;
  monitor->device = device;
  monitor->mask = mask;
  monitor->queue = DispatchQueue_CreateSerial("__MXPMonitoringContext.queue");
  monitor->group = DispatchGroup_Create();
  {
    std::lock_guard<std::mutex> lock(gMonitorsLock);
    monitor->id = ++gLastMonitorID;
    gMonitors.emplace(monitor->id, monitor);
  }
  MXPStatus status = monitor->queue && monitor->group ? kMXPStatus_NoError : kMXPStatus_NoMemory;
  // {"filters": {"sySt": {}, "logm": {}, "waIP": {}}}
  Ref<Dictionary> filters = Dictionary::create();
  for (const char* code : {"sySt", "logm", "waIP"}) filters->set(code, Dictionary::create());
  Ref<Dictionary> filter = Dictionary::create();
  filter->set("filters", filters);
  if (status == kMXPStatus_NoError)
    status = BSStartMonitoring(device, filter.get(), __MXPMonitoringForFlagCallback,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(monitor->id)));
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_private, kLogLevelError, "### flag monitor: %#m\n", status);
    std::lock_guard<std::mutex> lock(gMonitorsLock);
    gMonitors.erase(monitor->id);
    return status;
  }
  *outMonitor = monitor.get();
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_AssistantMonitoringContext_Release(AssistantMonitoringContextRef handle) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_AssistantMonitoringContext_Release\n");
  std::shared_ptr<AssistantMonitoringContext> monitor;
  {
    std::lock_guard<std::mutex> lock(gMonitorsLock);
    for (auto it = gMonitors.begin(); it != gMonitors.end(); ++it) {
      if (it->second.get() != handle) continue;
      monitor = it->second;
      gMonitors.erase(it);
      break;
    }
  }
  if (!monitor) {
    WB_LOG(assistant_private, kLogLevelError, "### release flag monitor: bad monitor\n");
    return kMXPStatus_NotInitialized;
  }
  if (!monitor->group) return kMXPStatus_BadArgument;
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    monitor->tag = kAssistantTag_Released;
  }
  // A check in progress ends first; none is queued after this.
  DispatchGroup_Wait(monitor->group, kClockForever);
  return kMXPStatus_NoError;
}
