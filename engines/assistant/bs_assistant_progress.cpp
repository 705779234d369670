/*
 * Carries progress reports from the posting thread to the callback registered in the assistant
 * context. The public functions test whether a report is wanted, wrap their argument in a
 * parameter dictionary and pass it on to be built into a report and queued on the main loop. On
 * the main thread the report is unpacked, its context is checked through the liveness mark, and
 * the callback is called with no lock held. A failure at any of these steps drops the report,
 * since the posting functions have no result to return.
 */
#include "engines/assistant/bs_assistant_progress.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"

#include <cstdarg>
#include <cstring>
#include <memory>

namespace {

// One report on its way to the main thread. It reaches its context only
// through the liveness mark, which it keeps alive by its own reference.
struct ProgressContext {
  AssistantContextRef context = nullptr;  // not touched before the mark is checked
  wb::Ref<wb::Dictionary> report;
  uint32_t tag = kAssistantTag_Live;
  AssistantLivenessMarkRef mark;
};

// The builder's "%O" takes a mutable value pointer; it only reads it.
wb::Value* _AsValue(const wb::Value* value) { return const_cast<wb::Value*>(value); }

// The answer can be outdated as soon as the lock is dropped. It only saves building a report
// nobody wants; the delivery reads the callback again.
bool _HasProgressCallback(AssistantContextRef context) {
  std::lock_guard<std::mutex> lock(context->mark->lock);
  return context->progressCallback != nullptr;
}

MXPStatus __ProgressContext_Create(AssistantContextRef context, wb::Ref<wb::Dictionary> report,
                                   std::shared_ptr<ProgressContext>* outRecord) {
  // Tested again although the posting functions did so, because the context may have been released
  // while the report was built. The out parameter is written only on success.
  if (!_BSAssistant_IsGoodContext(context)) return kMXPStatus_NotInitialized;
  if (!context->mark) return kMXPStatus_BadArgument;
  std::shared_ptr<ProgressContext> record;
  try {
    record = std::make_shared<ProgressContext>();
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  record->context = context;
  record->report = std::move(report);
  // With its own reference the record can still read the mark after the context is gone, and learn
  // from it that it is.
  record->mark = context->mark;
  *outRecord = std::move(record);
  return kMXPStatus_NoError;
}

// Runs after each delivery, dropped or not, and gives up the references at once instead of when
// the queued closure is destroyed. The changed tag makes a further delivery of the same record
// return at its first test.
void __ProgressContext_Release(ProgressContext* record) {
  record->report.reset();
  record->mark.reset();
  record->tag = kAssistantTag_Released;
}

void _BSAssistant_PostBusyStateChange(const wb::Dictionary* params, MXPStatus status) {
  // A fresh dictionary, so the parameters the callback was given stay unchanged. The status is set
  // last and so takes precedence over an entry with the same key.
  auto userInfo = wb::Dictionary::create();
  if (params) {
    for (const auto& entry : *params) userInfo->set(entry.key, entry.value);
  }
  userInfo->set(kProgressParam_OSStatus, wb::MakeNumber(status));
  wb::NotificationCenter::Default().post(kBSAssistant_BusyStateChangeNotification, nullptr, std::move(userInfo));
}

void __Progress_CallbackOnMain(ProgressContext* record) {
  if (record->tag != kAssistantTag_Live || !record->mark) return;
  int32_t selector = 0;
  MXPStatus status = 0;
  if (CFDictionaryGetTypedValue(record->report.get(), &selector, "%ks:int", kProgressParam_ProgressSelector) != 0 ||
      CFDictionaryGetTypedValue(record->report.get(), &status, "%ks:err", kProgressParam_OSStatus) != 0) {
    WB_LOG(assistant_private, kLogLevelError, "### progress report without selector or status dropped\n");
    return;
  }
  wb::Value* params = nullptr;
  const MXPStatus paramStatus = CFDictionaryGetTypedValue(record->report.get(), &params, "%ks", kProgressParam_DictionaryParam);
  // A missing parameter entry is normal and leaves the pointer null; any other error drops the
  // report.
  if (paramStatus != 0 && paramStatus != kMXPStatus_NotFound) {
    WB_LOG(assistant_private, kLogLevelError, "### progress report %d: parameters unreadable: %#m\n", selector,
           paramStatus);
    return;
  }
  const wb::Dictionary* paramDictionary = params ? params->asDictionary() : nullptr;
  if (params && !paramDictionary) {
    WB_LOG(assistant_private, kLogLevelError, "### progress report %d: parameters are no dictionary\n", selector);
    return;
  }

  assistant_progress_t callback = nullptr;
  void* refcon = nullptr;
  {
    // Checked and read under the mark's lock: a release on another thread
    // waits for it, so the context is never read once freed.
    std::lock_guard<std::mutex> lock(record->mark->lock);
    AssistantContextRef context = record->mark->context;
    // The order matters: the test stops at the first match, so the context is looked into only
    // when the mark is not \"bad!\" and still names the context the report was posted for.
    if (std::strcmp(record->mark->text, "bad!") == 0 || context != record->context ||
        !_BSAssistant_IsGoodContext(context)) {
      return;
    }
    // Copied out so the lock is free during the call. A callback that posts another report takes
    // this same lock in _HasProgressCallback and would deadlock otherwise.
    callback = context->progressCallback;
    refcon = context->progressRefcon;
  }
  if (!callback) return;

  WB_LOG(assistant_private, kLogLevelTrace, "selector: %d status %#m\n", selector, status);
  // The redacted copy is made only when this log level is on.
  if (WB_LOG_ENABLED(assistant_private, kLogLevelChatty) && paramDictionary) {
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(paramDictionary, kAssistantRedaction_Default);
    WB_LOG(assistant_private, kLogLevelChatty, "selector: %d params: %@\n", selector, shown.get());
  }
  callback(static_cast<uint32_t>(selector), status, paramDictionary, refcon);
  // Needs only the parameters, which the record keeps alive, so it does not touch the context
  // again after the callback.
  if (selector == eBSConfigurationProgressSelector_BusyStateChanged) {
    _BSAssistant_PostBusyStateChange(paramDictionary, status);
  }
}

// Builds the report around `params` (may be null) and queues it.
void _BSAssistant_Progress(AssistantContextRef context, uint32_t selector, MXPStatus status,
                           wb::Ref<wb::Dictionary> params) {
  wb::ValuePtr report;
  // The adjacent literals join into one format, and the key names spelled in it must match the
  // constants used for reading. Selector 11 with status 0 gives a report holding 11 and 0 under
  // the first two keys.
  MXPStatus err = CFCreateWithFormat(&report, "{" "kProgressParam_ProgressSelector=%i" "kProgressParam_OSStatus=%i"
                                              "kProgressParam_DictionaryParam=%O" "}",
                                     static_cast<int>(selector), static_cast<int>(status), _AsValue(params.get()));
  std::shared_ptr<ProgressContext> record;
  // Each step runs only if the one before succeeded, so the log line at the end shows the first
  // error. The dictionary is retained because the local report gives up its own reference on
  // return.
  if (err == 0) err = __ProgressContext_Create(context, wb::Ref<wb::Dictionary>::retain(report->asDictionary()), &record);
  if (err == 0) {
    // The closure holds a shared reference, so the record lives until the main loop has run it.
    err = MainLoop_Post([record] {
      __Progress_CallbackOnMain(record.get());
      __ProgressContext_Release(record.get());
    });
  }
  if (err != 0) WB_LOG(assistant_private, kLogLevelError, "### progress report %u dropped: %#m\n", selector, err);
}

// Whether a report may be built at all: a good context with a callback now.
bool _BSAssistant_ShouldPost(AssistantContextRef context) {
  // The good-context test must come first, as the second one goes through the context to its lock.
  return _BSAssistant_IsGoodContext(context) && _HasProgressCallback(context);
}

wb::Ref<wb::Dictionary> _BSAssistant_BuildParams(const char* format, ...) {
  wb::ValuePtr params;
  va_list args;
  va_start(args, format);
  const MXPStatus err = CFBuildWithFormatV(nullptr, &params, format, args);
  va_end(args);
  // A build that succeeds but yields something other than a dictionary counts as failed too.
  // Callers get null and must not post then.
  if (err != 0 || !params || !params->asDictionary()) {
    WB_LOG(assistant_private, kLogLevelError, "### progress parameters not built: %#m\n", err);
    return nullptr;
  }
  return wb::Ref<wb::Dictionary>::retain(params->asDictionary());
}

}  // namespace

void BSAssistant_ProgressWithDictionary(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                        const wb::Dictionary* dictionary) {
  if (!_BSAssistant_ShouldPost(context)) return;
  wb::Ref<wb::Dictionary> params;
  if (dictionary) {
    params = _BSAssistant_BuildParams("{BSAssistantProgressKey_DictionaryParameter=%O}", _AsValue(dictionary));
    // Null here means the build failed. Going on would deliver a report that looks as if no
    // dictionary had been given.
    if (!params) return;
  }
  _BSAssistant_Progress(context, selector, status, std::move(params));
}

void BSAssistant_ProgressWithString(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                    const wb::String* string) {
  if (!_BSAssistant_ShouldPost(context)) return;
  wb::Ref<wb::Dictionary> params;
  if (string) {
    params = _BSAssistant_BuildParams("{BSAssistantProgressKey_StringParameter=%O}", _AsValue(string));
    if (!params) return;
  }
  _BSAssistant_Progress(context, selector, status, std::move(params));
}

void BSAssistant_ProgressWithNumber(AssistantContextRef context, uint32_t selector, MXPStatus status,
                                    int64_t number) {
  if (!_BSAssistant_ShouldPost(context)) return;
  // The cast matches the type that %lli reads from the variable arguments.
  auto params = _BSAssistant_BuildParams("{kBSAssistantProgressKey_NumberParameter=%lli}",
                                         static_cast<long long>(number));
  if (params) _BSAssistant_Progress(context, selector, status, std::move(params));
}

// The number comes before the status here, while in the function above the status comes first.
// Both are integers, so a swapped call may compile unnoticed.
void BSAssistant_ProgressWithNumberAndDictionary(AssistantContextRef context, uint32_t selector, int64_t number,
                                                 MXPStatus status, const wb::Dictionary* dictionary) {
  if (!_BSAssistant_ShouldPost(context)) return;
  auto params = _BSAssistant_BuildParams(
      "{BSAssistantProgressKey_DictionaryParameter=%O" "kBSAssistantProgressKey_NumberParameter=%lli}", _AsValue(dictionary),
      static_cast<long long>(number));
  if (params) _BSAssistant_Progress(context, selector, status, std::move(params));
}
