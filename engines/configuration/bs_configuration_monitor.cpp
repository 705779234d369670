// Monitoring the target device: the channel, its callback, the re-read of a
// changed setting, device log lines, disk task progress and completion, and
// adopting a disk task the device runs.
#include "engines/configuration/bs_configuration_monitor.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_property_codes.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"

#include <array>
#include <string_view>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

// What the device is asked to report, in this order.
constexpr std::array<const char*, 20> kFilterKeys = {
    "logm", "wsci", "deSt", "daSt", "dmSt", "sySt", "MaSt", "prnR", "waIP", "waSM",
    "waRA", "waC1", "waC2", "waCD", "raCh", "MXPRemoteHailnet", "DynS", "nMbr", "stat", "tACL"};

// What the callback acts on, in this order. "prni" and "WiFi" are watched
// although the filter does not ask for them; "prnR", "raCh" and
// "MXPRemoteHailnet" only reach report 133; "dmSt" only the disk task handling.
constexpr std::array<MXPPropertyCode, 18> kWatchedCodes = {
    MXPCode("MaSt"), MXPCode("wsci"), MXPCode("prni"), MXPCode("logm"), MXPCode("deSt"), MXPCode("daSt"),
    MXPCode("sySt"), MXPCode("waIP"), MXPCode("waSM"), MXPCode("waRA"), MXPCode("waC1"), MXPCode("waC2"),
    MXPCode("waCD"), MXPCode("WiFi"), MXPCode("DynS"), MXPCode("nMbr"), MXPCode("stat"), MXPCode("tACL")};

// Device log lines that mean a new client or lease.
constexpr std::array<std::string_view, 3> kClientLogMarkers = {": Associated", ": Rotated", ": DHCPACK"};

// Passed as the %s of the start, progress and completion trace lines, so that one search finds
// them all.
constexpr char kDiskTaskProgressLine[] = "eBSConfigurationProgressSelector_DiskTaskProgress";

// Events are keyed by text while the tables here hold codes; this makes the key for a lookup. A
// code without a text gives an empty string, not null.
std::string _CodeText(MXPPropertyCode code) {
  Ref<wb::String> text = BSCreateStringFromPropertyCode(code);
  return text ? text->str() : std::string();
}

// Starting and stopping both end here, after a failure too: the status travels with the word, so
// the interface has to look at it before it takes the word as done.
void _PostMonitoringState(BSConfigurationContextRef context, MXPStatus status, const char* what) {
  BSAssistant_ProgressWithString(context->assistant, eBSConfigurationProgressSelector_MonitoringStateChanged, status,
                                 wb::MakeString(what).get());
}

// A model value of the target, or none when the model has none.
MXPStatus _CopyCurrentValue(BSRef ref, MXPPropertyCode code, ValuePtr* outValue) {
  const MXPStatus status = BSCopyPropertyCFByCode(ref, code, outValue);
  // Absence becomes success with an empty value. The re-read can then tell a setting the model
  // lacks from a read that failed, and a setting that appears for the first time still counts as a
  // change.
  if (BSAssistant_IsNotThere(status)) {
    outValue->reset();
    return kMXPStatus_NoError;
  }
  return status;
}

// The re-read of one setting, reported when notify is set: a failure as the
// status of report 32 without parameters, a changed value with it.
void __BSConfiguration_HandleBSSettingChangedSync(__AsyncContextRef request) {
  if (!__AsyncContext_IsGood(request)) return;
  BSConfigurationContextRef context = request->context;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  int64_t code = 0;
  // The target and the parameters are tested before the parameters are opened, since a request may
  // carry none.
  MXPStatus status = !ref || !request->params ? kMXPStatus_BadArgument
                                              : CFDictionaryGetTypedValue(request->params.get(), &code, "%ks:int64",
                                                                          kAsyncParam_Refresh_BSSetting);
  if (status == kMXPStatus_NoError && code == 0) status = kMXPStatus_NoMemory;
  bool notify = false;
  if (status == kMXPStatus_NoError) {
    status = CFDictionaryGetTypedValue(request->params.get(), &notify, "%ks:bool", kAsyncParam_Refresh_Notify);
  }
  // Without both parameters neither the setting nor the wish for a report is known, so this
  // failure goes to the log alone and not to report 32.
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### setting re-read without its setting: %#m\n", status);
    return;
  }
  const auto setting = static_cast<MXPPropertyCode>(code);
  ValuePtr before, after;
  // The old value has to be taken before the refresh, which brings the model up to date; read
  // later, both values would be the same and no change would show. Cancellation is looked at once,
  // here, before the device is asked, and then takes the same path as a failed read.
  status = __AsyncContext_WasCancelled(request) ? kMXPStatus_Cancelled : _CopyCurrentValue(ref, setting, &before);
  if (status == kMXPStatus_NoError) status = BSRefreshPropertyByCode(ref, setting);
  if (status == kMXPStatus_NoError) status = _CopyCurrentValue(ref, setting, &after);
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### re-reading %C failed: %#m\n", setting, status);
    // The flag decides about the report alone. The refresh has been tried either way, so a silent
    // request still serves to keep the model current.
    if (notify) {
      BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_SettingChanged, status,
                                         nullptr);
    }
    return;
  }
  // For example, 5 before and 5 after stays silent, 5 before and 6 after is reported, and nothing
  // before and 6 after is reported as well, because the comparison needs both values.
  if (notify && before && after && before->equals(*after)) {
    WB_LOG(bs_config, kLogLevelTrace, "Changed notify to false because %C if equal \n", setting);
    notify = false;
  }
  // A setting that is gone after the refresh has no value to put in the report, so its
  // disappearance is not announced.
  if (!after) notify = false;
  if (!notify) return;
  // The report holds two entries, the code of the setting and its new value. The old value is not
  // passed on.
  ValuePtr report;
  status = CFCreateWithFormat(&report, "{%ks=%C%ks=%#O}", kBSConfigurationRefreshBSSettingKey_BSSetting, setting,
                              kBSConfigurationRefreshBSSettingKey_Value, after.get());
  // Whatever kept the dictionary from being built, the interface gets the out of memory status
  // without parameters; the actual status is in the log line.
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### change report of %C not built: %#m\n", setting, status);
    BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_SettingChanged,
                                       kMXPStatus_NoMemory, nullptr);
    return;
  }
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_SettingChanged,
                                     kMXPStatus_NoError, report->asDictionary());
  WB_LOG(bs_config, kLogLevelTrace, "BSSetting: %C \n", setting);
}

// The end of a disk task the device reported: the task and the monitoring
// only it needed end here, and report 28 carries the device's error.
// The estimator of the disk task that ended, freed.
void _BSConfiguration_ReleaseEstimator(BSConfigurationContextRef context) {
  TransferRateEstimatorRef estimator = nullptr;
  {
    std::lock_guard<std::mutex> lock(context->lock);
    // The pointer is swapped for null under the lock and released outside it. A second caller
    // finds null and frees nothing, and an update running under the same lock is finished before
    // the estimator goes.
    estimator = std::exchange(context->estimator, nullptr);
  }
  if (estimator) TransferRateEstimator_Release(estimator);
}

void _BSConfiguration_DiskTaskComplete(BSConfigurationContextRef context, const Dictionary* entry, MXPStatus error) {
  WB_LOG(bs_config, kLogLevelTrace, "%s *** COMPLETE \n", kDiskTaskProgressLine);
  _BSConfiguration_ReleaseEstimator(context);
  // Neither this step nor the monitoring check stops the sequence when it fails. Both are logged,
  // and the completion is still sent, so that whoever waits for the end of the task gets it.
  MXPStatus status = BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_Idle);
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### disk task state not ended: %#m\n", status);
  // Runs after the state went idle and before the completion is sent, so a listener told of the
  // end finds the state and the monitoring already settled, unless one of the two steps failed.
  status = _BSConfiguration_CheckMonitoringStateSync(context);
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### monitoring not in line after the disk task: %#m\n", status);
  }
  _BSConfiguration_NotifyTaskComplete(context, eBSConfigurationTaskState_DiskTask, entry, error);
}

// Progress of a disk task: the entry, with a time estimate when the device
// gave none and one can be made, goes to report 30; "starting" makes the
// task the context's, the complete word ends it.
void _BSConfiguration_HandleDiskTaskEntry(BSConfigurationContextRef context, MXPStatus eventStatus,
                                          const Dictionary* deviceEntry, MXPPropertyCode entryCode) {
  // Starts as the device's own entry and is replaced only once a copy with an estimate is
  // complete.
  Ref<Dictionary> entry = Ref<Dictionary>::retain(const_cast<Dictionary*>(deviceEntry));
  const Value* status = deviceEntry->get(_CodeText(entryCode));
  const Dictionary* statusDictionary = status ? status->asDictionary() : nullptr;
  uint64_t seconds = 0;
  // An estimate from the device wins. One is computed only when the status is a dictionary without
  // it, and when no estimate can be made the entry goes out as it came.
  if (statusDictionary && !statusDictionary->contains(kBSConfigurationDiskTask_TimeEstimate) &&
      _BSConfiguration_CopyDiskTaskTimeEstimate(context, deviceEntry, entryCode, &seconds) == kMXPStatus_NoError) {
    // The event's own dictionaries also travel in report 133: the estimate goes into a copy.
    ValuePtr copy = wb::ValueDeepCopy(deviceEntry, wb::Mutability::MutableContainers);
    // The copy, its status and the insertion are each checked. If one of them fails, the entry
    // stays the device's and the progress is reported without a time.
    Dictionary* copied = copy ? copy->asDictionary() : nullptr;
    Value* copiedStatus = copied ? copied->get(_CodeText(entryCode)) : nullptr;
    if (copiedStatus && copiedStatus->asDictionary() &&
        copiedStatus->asDictionary()->set(kBSConfigurationDiskTask_TimeEstimate,
                                          wb::Number::create(static_cast<int64_t>(seconds)))) {
      entry = Ref<Dictionary>::retain(copied);
    }
  }
  // Sent before the entry is examined for a start or an end, so listeners get the progress report
  // ahead of the start or completion notice that the same entry causes.
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_DiskTaskProgress,
                                     eventStatus, entry.get());
  WB_LOG(bs_config, kLogLevelTrace, "%s diskTaskDict: %@\n", kDiskTaskProgressLine, entry.get());

  MXPTaskCode task = 0;
  MXPStatus error = kMXPStatus_NoError;
  if (BSUtilities_IsDiskTaskStarting(entry.get(), &task)) {
    WB_LOG(bs_config, kLogLevelTrace, "%s *** STARTING \n", kDiskTaskProgressLine);
    // A start seen while a disk task is already the context's is not claimed again, which keeps a
    // repeated starting entry from causing a second start notice.
    if (context->taskState.load() == eBSConfigurationTaskState_DiskTask) return;
    // The claim comes before the notice: if it is refused, no start is announced for a task the
    // context does not hold.
    const MXPStatus claimed = _BSConfiguration_SetTaskStateAndCode(context, task);
    if (claimed != kMXPStatus_NoError) {
      WB_LOG(bs_config, kLogLevelError, "### disk task seen starting not adopted: %#m\n", claimed);
      return;
    }
    _BSConfiguration_NotifyTaskStart(context, eBSConfigurationTaskState_DiskTask, task, true);
  } else if (BSUtilities_IsDiskTaskComplete(entry.get(), &error)) {
    // The error was filled in by the test for completion and is the device's result, separate from
    // the status the event arrived with.
    _BSConfiguration_DiskTaskComplete(context, entry.get(), error);
  }
}

}  // namespace

// Builds one outer entry, "filters", that holds an empty dictionary for each key, as in {filters:
// {logm: {}, wsci: {}, ...}}.
Ref<Dictionary> _BSConfiguration_CopyMonitoringFilter() {
  Ref<Dictionary> filters = Dictionary::create();
  for (const char* key : kFilterKeys) filters->set(key, Dictionary::create());
  Ref<Dictionary> filter = Dictionary::create();
  filter->set("filters", filters);
  return filter;
}

// Success does not prove that monitoring runs: a target without the "AMon" feature, or one
// monitored already, passes through without a start. Use BSIsMonitoring to learn the actual state.
MXPStatus _BSConfiguration_StartMonitoring(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_StartMonitoring\n");
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_BadArgument;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  MXPStatus status = kMXPStatus_NoError;
  if (!ref) {
    status = kMXPStatus_BadArgument;
  } else if (BSHasFeature(ref, MXPCode("AMon")) && !BSIsMonitoring(ref)) {
    Ref<Dictionary> filter = _BSConfiguration_CopyMonitoringFilter();
    // The context travels as a bare pointer and comes back as the callback's refcon, so it has to
    // stay valid for as long as events can arrive.
    status = BSStartMonitoring(ref, filter.get(), __MXPMonitoringForPropertiesCallback, context);
  }
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### monitoring not started: %#m\n", status);
  // Posted on every path past the context check, also when there was nothing to start or no
  // target.
  _PostMonitoringState(context, status, kBSConfigurationMonitoring_Starting);
  return status;
}

// The counterpart of the start: a target that is not monitored counts as success, a missing target
// as a bad argument, and the state is posted in both cases.
MXPStatus _BSConfiguration_StopMonitoring(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_StopMonitoring\n");
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_BadArgument;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  MXPStatus status = kMXPStatus_NoError;
  if (!ref) {
    status = kMXPStatus_BadArgument;
    WB_LOG(bs_config, kLogLevelError, "### monitoring stopped without a target: %#m\n", status);
  } else if (BSIsMonitoring(ref)) {
    BSStopMonitoring(ref);
  }
  _PostMonitoringState(context, status, kBSConfigurationMonitoring_Stopping);
  return status;
}

// Compares what the context wants with what the handle does and acts only on a difference, so it
// can be called after any change of state. The steps run on the calling thread, except for the
// re-read after a start, which is queued.
MXPStatus _BSConfiguration_CheckMonitoringStateSync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CheckMonitoringStateSync\n");
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_BadArgument;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  if (!ref) return kMXPStatus_BadArgument;
  bool read = false;
  MXPStatus status = BSHasReadSettings(ref, &read);
  if (status != kMXPStatus_NoError) return status;
  if (!read) return kMXPStatus_NoError;  // a device is never monitored before its first read
  const bool wanted = context->monitorForChanges.load();
  // Wanted and running, or unwanted and not running: no state is posted and nothing is re-read.
  if (wanted == BSIsMonitoring(ref)) return kMXPStatus_NoError;
  if (!wanted) return _BSConfiguration_StopMonitoring(context);
  // A target without "AMon" also answers success here, so the re-read below is queued for it too.
  status = _BSConfiguration_StartMonitoring(context);
  if (status != kMXPStatus_NoError) return status;
  // The interface sees the status the device has now.
  return _BSConfiguration_HandleBSSettingChangedAsync(context, MXPCode("sySt"), true);
}

// Takes each event through three stages: the raw event goes out as report 133, the watched codes
// in it cause re-reads or log line handling, and a disk task entry is handled last. The re-reads
// are only queued here, while the disk task is dealt with before the callback returns.
void __MXPMonitoringForPropertiesCallback(MXPStatus status, const Dictionary& event, void* refcon) {
  WB_LOG(bs_config, kLogLevelTrace, "__MXPMonitoringForPropertiesCallback\n");
  auto* context = static_cast<BSConfigurationContextRef>(refcon);
  if (!_BSConfiguration_IsGoodContext(context)) return;
  // The event is passed on before anything is interpreted, and with its status, so a later failure
  // in here cannot hold it back.
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_MonitoringMessage, status,
                                     &event);
  uint32_t entryCode = 0;
  // Looked up ahead of the loop because its presence decides whether the re-reads report.
  Ref<Dictionary> entry = BSUtilities_CopyDiskTaskStatusEntry(&event, &entryCode);
  // The table sets the order, not the event: with "sySt" and "MaSt" both present, "MaSt" is queued
  // first.
  for (MXPPropertyCode code : kWatchedCodes) {
    const Value* value = event.get(_CodeText(code));
    if (!value) continue;
    // During a disk task the settings are re-read without a report 32, so the model stays current
    // while the progress goes out as report 30. Log lines are not a setting to refresh and take
    // their own path.
    const MXPStatus handled = code == MXPCode("logm")
                                  ? _BSConfiguration_HandleLogMessageAsync(context, value)
                                  : _BSConfiguration_HandleBSSettingChangedAsync(context, code, !entry);
    // The first failure ends the whole event: the codes later in the table are skipped, and so is
    // the disk task entry. A "logm" value that is not a string is enough for that.
    if (handled != kMXPStatus_NoError) {
      WB_LOG(bs_config, kLogLevelError, "### event handling ended at %C: %#m\n", code, handled);
      return;
    }
  }
  if (entry) _BSConfiguration_HandleDiskTaskEntry(context, status, entry.get(), entryCode);
}

namespace {

// Checks and packs a re-read for both ways of running it, queued or at once, so the two accept the
// same input. On success the caller owns the request and must pass it on or release it.
MXPStatus _BSConfiguration_CopySettingChangeRequest(BSConfigurationContextRef context, MXPPropertyCode setting,
                                                    bool notify, __AsyncContextRef* outRequest) {
  WB_LOG(bs_config, kLogLevelTrace, "inSetting: %C notify: %d \n", setting, notify);
  if (setting == 0 || !_BSConfiguration_IsGoodContext(context) || !context->serialQueue || !context->group) {
    return kMXPStatus_BadArgument;
  }
  ValuePtr params;
  // The code is widened to long long to match %lli and is read back as int64 by the worker; the
  // keys and types here and there have to change together.
  MXPStatus status = CFCreateWithFormat(&params, "{%ks=%lli%ks=%b}", kAsyncParam_Refresh_BSSetting,
                                        static_cast<long long>(setting), kAsyncParam_Refresh_Notify, notify ? 1 : 0);
  if (status != kMXPStatus_NoError) return status;
  return __AsyncContext_Create(context, params->asDictionary(), outRequest);
}

}  // namespace

// A success means that the re-read was queued. Its outcome arrives later, as report 32 if notify
// is set and in the log if it fails.
MXPStatus _BSConfiguration_HandleBSSettingChangedAsync(BSConfigurationContextRef context, MXPPropertyCode setting,
                                                       bool notify) {
  __AsyncContextRef request = nullptr;
  const MXPStatus status = _BSConfiguration_CopySettingChangeRequest(context, setting, notify, &request);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRequest(request, __BSConfiguration_HandleBSSettingChangedSync,
                                       "__BSConfiguration_HandleBSSettingChangedSync");
}

// Does the re-read on the calling thread, past the queue, so the model has been refreshed, or the
// attempt has failed, when this returns.
MXPStatus _BSConfiguration_HandleBSSettingChangedSyncNow(BSConfigurationContextRef context, MXPPropertyCode setting,
                                                         bool notify) {
  __AsyncContextRef request = nullptr;
  const MXPStatus status = _BSConfiguration_CopySettingChangeRequest(context, setting, notify, &request);
  if (status != kMXPStatus_NoError) return status;
  __BSConfiguration_HandleBSSettingChangedSync(request);
  // No queue takes this request over, so it is released here.
  __AsyncContext_Release(request);
  // Tells that the re-read ran, not that it succeeded: the worker returns nothing, and its failure
  // shows in the log and, with notify, in report 32.
  return kMXPStatus_NoError;
}

MXPStatus _BSConfiguration_HandleLogMessageAsync(BSConfigurationContextRef context, const Value* message) {
  WB_LOG(bs_config, kLogLevelTrace, "inMessage: %@ \n", message);
  if (!_BSConfiguration_IsGoodContext(context)) return kMXPStatus_BadArgument;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  const wb::String* line = message ? message->asString() : nullptr;
  if (!ref || !line) return kMXPStatus_BadArgument;
  bool marked = false;
  // The marker may stand anywhere in the line, and one match is enough: "x: Associated with y"
  // counts, "x: associated" does not, as the comparison heeds case.
  for (std::string_view marker : kClientLogMarkers) marked = marked || line->view().find(marker) != std::string_view::npos;
  // An ordinary log line is a success with nothing to do, so the callback goes on to the remaining
  // codes of the event.
  if (!marked) return kMXPStatus_NoError;
  // Queued for each of the markers; "dhSL" follows only if "raDS" is set. Both ask for a report,
  // even while a disk task runs.
  MXPStatus status = _BSConfiguration_HandleBSSettingChangedAsync(context, MXPCode("raSL"), true);
  if (status != kMXPStatus_NoError) return status;
  bool dhcpServer = false;
  status = BSGetPropertyBoolOrigByCode(ref, MXPCode("raDS"), &dhcpServer);
  if (BSAssistant_IsNotThere(status)) return kMXPStatus_NoError;  // no DHCP server setting: no leases
  // One line for two outcomes: a failed read returns its error, and a DHCP server that is off
  // returns success.
  if (status != kMXPStatus_NoError || !dhcpServer) return status;
  return _BSConfiguration_HandleBSSettingChangedAsync(context, MXPCode("dhSL"), true);
}

MXPStatus _BSConfiguration_CopyDiskTaskTimeEstimate(BSConfigurationContextRef context, const Dictionary* entry,
                                                    MXPPropertyCode code, uint64_t* outSeconds) {
  if (!outSeconds) return kMXPStatus_BadArgument;
  *outSeconds = 0;
  if (!_BSConfiguration_IsGoodContext(context) || !entry) return kMXPStatus_BadArgument;
  int64_t total = 0, done = 0;
  // The path steps from the entry into the dictionary under the status code and there to the byte
  // count. If either count is missing, the lookup's error is returned and the estimator stays
  // untouched.
  MXPStatus status = CFDictionaryGetTypedValue(entry, &total, "%kC.%ks:int64", code, kBSConfigurationDiskTask_BytesTotal);
  if (status == kMXPStatus_NoError) {
    status = CFDictionaryGetTypedValue(entry, &done, "%kC.%ks:int64", code, kBSConfigurationDiskTask_BytesDone);
  }
  if (status != kMXPStatus_NoError) return status;
  // Keeps the casts below in range: a done count of -1 would turn into a huge unsigned number. A
  // total of zero gives nothing to estimate from.
  if (total <= 0 || done < 0) return kMXPStatus_NotFound;
  uint32_t seconds = 0;
  {
    // A cancel on another thread may free the estimator meanwhile.
    std::lock_guard<std::mutex> lock(context->lock);
    // Made with the first usable counts of a task and kept for the following ones, until the end
    // of the task frees it. An early return from here gives the lock back through the guard.
    if (!context->estimator) {
      status = TransferRateEstimator_Create(&context->estimator);
      if (status != kMXPStatus_NoError) return status;
    }
    seconds = TransferRateEstimator_Update(context->estimator, static_cast<uint64_t>(done), static_cast<uint64_t>(total));
  }
  // Zero seconds is taken as no estimate yet, and the caller then leaves the time out of its
  // report instead of showing 0.
  if (seconds == 0) return kMXPStatus_NotFound;
  *outSeconds = seconds;
  return kMXPStatus_NoError;
}

// Adopts a disk task found in the target's settings, for a task whose start was not seen as an
// event. It does nothing if the context has a disk task already, so it can be called repeatedly.
void _BSConfiguration_CheckForProperTaskState(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CheckForProperTaskState\n");
  if (!_BSConfiguration_IsGoodContext(context)) return;
  BSRef ref = _BSConfiguration_GetTargetRef(context);
  if (!ref || !BSHasFeature(ref, MXPCode("SySt")) || !BSHasProblem(ref, MXPCode("TaIP"), nullptr) ||
      context->taskState.load() == eBSConfigurationTaskState_DiskTask) {
    return;
  }
  const MXPTaskCode code = BSGetDiskTaskInProgress(ref);
  // The "TaIP" problem alone is not enough: without a task code there is nothing to claim.
  if (code == 0) return;
  const MXPStatus status = _BSConfiguration_SetTaskStateAndCode(context, code);
  if (status != kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelError, "### running disk task '%C' not adopted: %#m\n", code, status);
    return;
  }
  _BSConfiguration_NotifyTaskStart(context, eBSConfigurationTaskState_DiskTask, code, false);
}

// Closes a disk task whose end can no longer arrive because the target is not monitored. It stands
// in for the completion handling of an event: state, estimator, then the notice.
void _BSConfiguration_EndUnmonitoredDiskTask(BSConfigurationContextRef context) {
  if (!_BSConfiguration_IsGoodContext(context)) return;
  const BSRef ref = _BSConfiguration_GetTargetRef(context);
  if (ref && BSIsMonitoring(ref)) return;  // the device's end still arrives
  // Read before the state is ended, so that the log line names the task that was running.
  const MXPTaskCode code = context->taskCode.load(std::memory_order_acquire);
  // If there was no disk task state to end, this stops here, and no completion is sent for a task
  // that is not the context's.
  if (!_BSConfiguration_EndTaskState(context, eBSConfigurationTaskState_DiskTask)) return;
  WB_LOG(bs_config, kLogLevelNotice, "disk task '%C' no longer followed: monitoring ended with the cancel\n", code);
  _BSConfiguration_ReleaseEstimator(context);
  // No device entry exists for this end, hence the null, and the cancelled status takes the place
  // of a device error.
  _BSConfiguration_NotifyTaskComplete(context, eBSConfigurationTaskState_DiskTask, nullptr, kMXPStatus_Cancelled);
}
