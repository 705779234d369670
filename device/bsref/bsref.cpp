// Creation and release of handles, cancellation, the client of a device
// operation and the monitoring channel.
#include "device/bsref/bsref_internal.h"

#include "core/values/cf_typed_value.h"
#include "device/mxp/mxp_header.h"
#include "device/properties/property_info.h"

// Builds and tears down handles and hands out what a device operation needs: the client, the
// address and the password. The monitoring channel and the cancelled mark are shared between
// threads and are changed under the handle's ioLock. A cancel only marks the client;
// BSCopyClientForOperation replaces it when the next operation asks, so operations should take
// their client there each time.
LogCategory gLogCategory_basestation_api = {
    {-1}, kLogLevelOff, nullptr, {0x21}, "basestation_api", "BaseStationAPI", sizeof("BaseStationAPI") - 1,
    nullptr, nullptr};

namespace {

// Stops the channel; the caller holds ioLock.
void _StopMonitoringLocked(BSRef ref) {
  // Without a channel this does nothing, so callers can stop unconditionally.
  if (!ref->monitor) return;
  const MXPStatus status = MXPMonitoringClient_Stop(ref->monitor);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelWarning, "### monitoring channel did not stop cleanly: %d\n", status);
  }
  // Cleared even when the stop reported an error, so the same channel is not stopped a second
  // time.
  ref->monitor = nullptr;
}

}  // namespace

MXPStatus BSRefCreate(uint32_t flags, BSRef* outRef) {
  if (!outRef) return kMXPStatus_MissingOrWrongType;
  *outRef = nullptr;
  (void)PropertyInfoMap_Get();  // built once, whatever the threads
  auto* ref = new BSRefRecord;
  ref->flags = flags;
  if (flags & kBSRefFlag_OwnsModel) ref->model = new BaseStation;
  if (flags & kBSRefFlag_OwnsClient) {
    const MXPStatus status = MXPClientCreate(kMXPClientKind, 0, &ref->client);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### client cannot be created: %d\n", status);
      // BSRelease copes with a half-built handle: it frees the model if one was made and skips the
      // null client. The caller's handle is still null.
      BSRelease(ref);
      return status;
    }
  }
  *outRef = ref;
  return kMXPStatus_NoError;
}

// The address is filled in even when the password lookup fails, so callers must go by the status.
MXPStatus BSGetConnectionTarget(BaseStation* model, std::string* outAddress, std::string* outPassword) {
  *outAddress = model->GetHostAddress(0);
  const MXPStatus status = model->GetPropertyStringForCode(MXPCode("bsDP"), outPassword, eWhichValue_Current);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### no device password for %s: %d\n", outAddress->c_str(), status);
  }
  return status;
}

MXPStatus BSCopyDeviceLink(BSRef ref, BSDeviceLink* outLink) {
  if (!ref || !outLink) return kMXPStatus_MissingOrWrongType;
  const MXPStatus status = BSCopyClientForOperation(ref, &outLink->client);
  if (status != kMXPStatus_NoError) return status;
  // The client is checked first, so a handle with neither client nor model gives
  // kMXPStatus_BadArgument. On this return the link's client is already set.
  if (!ref->model) return kMXPStatus_NoDeviceModel;
  return BSGetConnectionTarget(ref->model, &outLink->address, &outLink->password);
}

MXPStatus BSCreateWithRecord(BSRef* outRef, const wb::Dictionary* record) {
  if (!outRef) return kMXPStatus_MissingOrWrongType;
  *outRef = nullptr;
  BSRef ref = nullptr;
  MXPStatus status = BSRefCreate(kBSRefFlag_OwnsModel | kBSRefFlag_OwnsClient, &ref);
  if (status != kMXPStatus_NoError) return status;
  wb::Value* version = nullptr;
  int32_t product = 0;
  // Only the presence of "syVs" matters here; the value fetched is not used afterwards. Each later
  // step runs only if the ones before it succeeded, so the status logged below is that of the
  // first failure.
  status = CFDictionaryGetTypedValue(record, &version, "%ks", "syVs");
  if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(record, &product, "%ks:int", "syWV");
  if (status == kMXPStatus_NoError) status = ref->model->SetPropertyIntForCode(MXPCode("syWV"), product, eWhichValue_Original);
  if (status == kMXPStatus_NoError) {
    status = ref->model->SetPropertyStringForCode(MXPCode("bsDP"), MXPDefaultDevicePassword().c_str(),
                                                  eWhichValue_Original);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### no device handle from the browse record: %d\n", status);
    BSRelease(ref);
    return status;
  }
  // Attached last, once nothing can fail any more.
  ref->model->SetBrowseRecord(record);
  *outRef = ref;
  return kMXPStatus_NoError;
}

void BSRelease(BSRef ref) {
  if (!ref) return;
  {
    // The inner scope gives the lock back before the record is deleted, because the mutex is part
    // of the record and must not be destroyed while held.
    std::lock_guard<std::mutex> lock(ref->ioLock);
    _StopMonitoringLocked(ref);
  }
  if (ref->flags & kBSRefFlag_OwnsModel) delete ref->model;
  ref->model = nullptr;
  // A client the handle does not own is only forgotten, not released.
  if ((ref->flags & kBSRefFlag_OwnsClient) && ref->client) MXPClientRelease(ref->client);
  ref->client = nullptr;
  delete ref;
}

MXPStatus BSSetBrowseRecord(BSRef ref, const wb::Dictionary* record) {
  if (!ref || !ref->model || !record) return kMXPStatus_BadArgument;
  ref->model->SetBrowseRecord(record);
  return kMXPStatus_NoError;
}

void BSCancelIO(BSRef ref) {
  if (!ref) return;
  std::lock_guard<std::mutex> lock(ref->ioLock);
  _StopMonitoringLocked(ref);
  // A borrowed client is left running; only the channel is stopped for such a handle.
  if ((ref->flags & kBSRefFlag_OwnsClient) && ref->client) {
    // A cancelled client refuses every later set-up; the next operation
    // takes a fresh one (BSCopyClientForOperation).
    MXPClientCancel(ref->client);
    // Set under the same lock that BSCopyClientForOperation holds when it tests the mark.
    ref->clientCancelled = true;
  }
}

MXPStatus BSCopyClientForOperation(BSRef ref, MXPClientRef* outClient) {
  if (!ref || !outClient) return kMXPStatus_MissingOrWrongType;
  *outClient = nullptr;
  std::lock_guard<std::mutex> lock(ref->ioLock);
  if (!ref->client) return kMXPStatus_BadArgument;
  if (ref->clientCancelled) {
    MXPClientRef fresh = nullptr;
    // The new client is made before the old one is released. If that fails, the cancelled client
    // and its mark stay in place, and the next operation tries again.
    const MXPStatus status = MXPClientCreate(kMXPClientKind, MXPClientGetOptions(ref->client), &fresh);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelError, "### no fresh client after a cancel: %d\n", status);
      return status;
    }
    // The handle is used by one worker at a time: the operation the cancel
    // ended has returned, so nothing uses the old client any more.
    MXPClientRelease(ref->client);
    ref->client = fresh;
    ref->clientCancelled = false;
  }
  *outClient = ref->client;
  return kMXPStatus_NoError;
}

void BSStopMonitoring(BSRef ref) {
  if (!ref) return;
  std::lock_guard<std::mutex> lock(ref->ioLock);
  _StopMonitoringLocked(ref);
}

MXPStatus BSStartMonitoring(BSRef ref, const wb::Dictionary* filter, MXPMonitoringCallback callback,
                            void* context) {
  if (!ref || !ref->model) return kMXPStatus_BadArgument;
  std::string address, password;
  MXPStatus status = BSGetConnectionTarget(ref->model, &address, &password);
  if (status != kMXPStatus_NoError) return status;
  // Stays 0 for a handle without a client.
  MXPClientOptions options = 0;
  {
    std::lock_guard<std::mutex> lock(ref->ioLock);
    // The old channel goes before the new one connects, so a failed start leaves the handle
    // without monitoring.
    _StopMonitoringLocked(ref);
    if (ref->client) options = MXPClientGetOptions(ref->client);
  }
  // The channel connects while no lock is held, so that BSCancelIO is never kept waiting.
  MXPMonitoringClientRef channel = nullptr;
  status = MXPMonitoringClient_Create(&channel, address.c_str(), password.c_str(), options, filter, callback, context);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### monitoring cannot start: %d\n", status);
    return status;
  }
  std::lock_guard<std::mutex> lock(ref->ioLock);
  // Another thread may have installed a channel while the lock was free; stopping it first keeps
  // the handle to one channel and loses none unstopped.
  _StopMonitoringLocked(ref);
  ref->monitor = channel;
  return kMXPStatus_NoError;
}

bool BSIsMonitoring(BSRef ref) {
  if (!ref) return false;
  std::lock_guard<std::mutex> lock(ref->ioLock);
  // Tells whether the handle holds a channel, not whether the device still answers on it.
  return ref->monitor != nullptr;
}
