/*
 * Turns timer ticks and caller requests into Wi-Fi shim calls and keeps the scan results in a
 * shared table. An asynchronous start takes the busy semaphore through beginOperation, receives a
 * token and hands the blocking call to startWorker; the worker ends with finishOperation and posts
 * a completion only if its token was still current. A periodic scan builds a new table and swaps
 * it in whole, so look-ups walk a snapshot they hold without keeping m_lock. That lock covers
 * short state changes and is not held across shim calls. Destruction waits for the running
 * operation and then for leftover workers.
 */
#include "core/wifi/wifi_utils.h"

#include "core/log/log.h"
#include "core/platform/main_thread_notification.h"
#include "core/platform/named_thread.h"
#include "core/wifi/wifi_device_services.h"
#include "host/runtime/main_loop.h"

#include <algorithm>
#include <set>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

WB_LOG_CATEGORY_DEFINE(wifi_utils, "wifi_utils", kLogLevelOff, 0);

namespace {

// Counted from the tick that starts a scan, not from the end of that scan.
constexpr ClockDuration kScanInterval = std::chrono::seconds(15);
constexpr ClockDuration kDirectedScanPause = std::chrono::seconds(6);
// Misses an access point survives; the next one in a row removes it.
constexpr int kMissedScansBeforeGone = 2;

std::mutex gInstanceLock;
WiFiUtils* gInstance = nullptr;            // guarded by gInstanceLock
std::function<bool()> gApplicationActive;  // guarded by gInstanceLock

bool _ApplicationIsActive() {
  std::function<bool()> query;
  {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // The query is copied out and called after the lock is released. A query that calls
    // sharedInstance would otherwise deadlock, because that takes the same non-recursive mutex.
    query = gApplicationActive;
  }
  return !query || query();
}

Ref<Dictionary> _StatusInfo(MXPStatus status, const Ref<Array>& records) {
  auto info = Dictionary::create();
  info->set(kWiFiUtils_OSStatusKey, wb::MakeNumber(status));
  // Empty results are left out, so an observer has to expect the scan info key to be absent even
  // when the status is kMXPStatus_NoError.
  if (records && !records->empty()) info->set(kWiFiUtils_ScanInfoKey, records);
  return info;
}

// Look-ups walk the table through const pointers, while a reference needs a non-const one to
// count. The returned reference keeps the record alive after the table it came from has been
// replaced.
template <class T>
Ref<T> _Retain(const T* value) {
  return Ref<T>::retain(const_cast<T*>(value));
}

}  // namespace

WiFiUtils* WiFiUtils::sharedInstance() {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  if (!gInstance) gInstance = new WiFiUtils();
  return gInstance;
}

WiFiUtils* WiFiUtils::sharedInstanceRef() {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  return gInstance;
}

void WiFiUtils::sharedInstanceRelease() {
  WiFiUtils* instance;
  {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    // The pointer is cleared under the lock but the object is deleted outside it, because the
    // destructor can block for as long as a shim call runs. From here on sharedInstance makes a
    // new object instead of returning the dying one.
    instance = std::exchange(gInstance, nullptr);
  }
  if (!instance) return;
  // The timer callback captures the raw instance pointer, so the timer has to be cancelled before
  // the delete.
  DispatchTimer_Cancel(instance->m_scanTimer);
  instance->m_scanTimer.reset();
  delete instance;
}

void WiFiUtils::setApplicationActiveQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(gInstanceLock);
  gApplicationActive = std::move(query);
}

WiFiUtils::WiFiUtils() {
  MXPStatus status = WiFiShim_Create(&m_wifiShim);
  if (status != kMXPStatus_NoError) {
    WB_LOG(wifi_utils, kLogLevelError, "### Could not init WIFi err: %ld\n", (long)status);
    // The object stays usable without a shim: waveboxIsOn then answers false, the operation starts
    // return kMXPStatus_Unsupported, and table look-ups still work.
    m_wifiShim = nullptr;
  }
  // One permit, so one operation at a time can hold it.
  m_wifiBusy = DispatchSemaphore_Create(1);
  m_unmergedScanInfoDict = Dictionary::create(false);
  // The timer starts out parked at kClockForever; triggerScan moves the next fire time forward
  // when scanning is switched on.
  m_scanTimer =
      MainLoop_CreateTimer(kClockForever, ClockDuration::zero(), [this] { scanTimerCallback(); });
  activateScanning(false);
}

WiFiUtils::~WiFiUtils() {
  // Taking the permit waits until the current operation has finished. A cancelled operation gave
  // its permit back early, so this wait alone does not show that its thread has left the object;
  // the worker count below does.
  DispatchSemaphore_Wait(m_wifiBusy, kClockForever);
  {
    // A worker whose operation was cancelled may still be inside the service.
    std::unique_lock<std::mutex> lock(m_lock);
    m_workersEnded.waitUntil(lock, kClockDistantFuture, [this] { return m_workers == 0; });
  }
  if (m_wifiShim) WiFiShim_Release(m_wifiShim);
  DispatchSemaphore_Signal(m_wifiBusy);
}

bool WiFiUtils::waveboxIsOn() { return m_wifiShim && WiFiShim_WiFiIsOn(m_wifiShim); }

void WiFiUtils::activateScanning(bool flag) {
  WB_LOG(wifi_utils, kLogLevelTrace, "flag: %d _scanningActive: %d\n", flag, m_scanningActive);
  if (flag == m_scanningActive) return;
  // Set before triggerScan, which does nothing while the flag is false. Switching off leaves the
  // timer alone: its next tick sees the flag and parks itself.
  m_scanningActive = flag;
  if (flag) triggerScan();
}

void WiFiUtils::setScanOnlyWhenAppActive(bool flag) {
  if (flag == m_scanOnlyWhenAppActive) return;
  m_scanOnlyWhenAppActive = flag;
  // Lifting the limit asks for a scan at once instead of waiting out the rest of the interval.
  if (!flag && m_scanningActive) triggerScan();
}

bool WiFiUtils::isScanningActive() { return m_scanningActive; }

// Synchronous directed scans take no permit and have no operation kind, so they are counted in
// m_syncScans. The directed scan worker goes through the same function, so after cancelAsync this
// can stay true until its shim call returns, whereas a cancelled periodic scan stops counting at
// once.
bool WiFiUtils::isScanInProgress() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_currentKind == Operation::Scan || m_currentKind == Operation::DirectedScan ||
         m_syncScans > 0;
}

bool WiFiUtils::isJoinInProgress() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_currentKind == Operation::Join;
}

void WiFiUtils::triggerScan() {
  WB_LOG(wifi_utils, kLogLevelTrace, "_scanningActive: %d\n", m_scanningActive);
  if (m_scanningActive && m_scanTimer)
    DispatchTimer_SetNextFire(m_scanTimer, ClockDuration::zero());
}

void WiFiUtils::scanTimerCallback() {
  const bool scanRightNow =
      m_scanningActive && (!m_scanOnlyWhenAppActive || _ApplicationIsActive());
  const bool on = waveboxIsOn();
  MXPStatus status = kMXPStatus_NoError;
  if (scanRightNow) {
    // A start refused because another operation is running waits for the next tick.
    if (on) status = asyncWiFiScan(true);
    // Rearmed even when Wi-Fi is off or the start was refused, so scanning resumes by itself
    // within one interval. With Wi-Fi off no start is attempted and the status stays
    // kMXPStatus_NoError.
    DispatchTimer_SetNextFire(m_scanTimer, kScanInterval);
  } else {
    DispatchTimer_SetNextFire(m_scanTimer, kClockForever);
    // When the application is inactive the flag may still be true here. It has to be cleared,
    // because activateScanning returns early when the flag does not change, and a later
    // activateScanning(true) could then not wake the parked timer.
    activateScanning(false);
  }
  WB_LOG(wifi_utils, kLogLevelTrace,
         "_scanOnlyWhenAppActive: %d scanRightNow: %d waveboxIsOn: %d asyncWiFiScan err: %d\n",
         m_scanOnlyWhenAppActive, scanRightNow, on, (int)status);
}

WiFiUtils::OperationToken WiFiUtils::beginOperation(Operation kind) {
  if (!DispatchSemaphore_TryWait(m_wifiBusy)) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  // Incremented before use, so the first token is 1 and 0 stays free to mean refused or idle. A
  // token is not handed out again, which is how a late worker is told apart from the operation
  // that followed it.
  m_currentToken = ++m_lastToken;
  m_currentKind = kind;
  return m_currentToken;
}

bool WiFiUtils::finishOperation(OperationToken token) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (token == 0 || m_currentToken != token) return false;
    // The state is cleared before the semaphore is signalled. In the other order a new operation
    // could take the permit and store its token, only to have it wiped here.
    m_currentToken = 0;
    m_currentKind = Operation::None;
  }
  DispatchSemaphore_Signal(m_wifiBusy);
  return true;
}

void WiFiUtils::abandonStart(OperationToken token) { finishOperation(token); }

bool WiFiUtils::isCurrent(OperationToken token) {
  std::lock_guard<std::mutex> lock(m_lock);
  return token != 0 && m_currentToken == token;
}

bool WiFiUtils::startWorker(OperationToken token, const char* name,
                            std::function<void(OperationToken)> work) {
  // Counted before the thread exists. If the thread counted itself, the destructor could see zero
  // workers while one was about to start.
  workerStarted();
  MXPStatus status = NamedThread_Detach(name, [this, token, work = std::move(work)] {
    work(token);
    // Must be the worker's last use of this object, since the destructor may go on as soon as the
    // count reaches zero.
    workerEnded();
  });
  if (status == kMXPStatus_NoError) return true;
  WB_LOG(wifi_utils, kLogLevelError, "### %s: no thread (%d)\n", name, (int)status);
  // Without a thread nobody else would undo the count or return the permit, so both happen here.
  // The caller only has to report the failure.
  workerEnded();
  abandonStart(token);
  return false;
}

void WiFiUtils::workerStarted() {
  std::lock_guard<std::mutex> lock(m_lock);
  ++m_workers;
}

void WiFiUtils::workerEnded() {
  std::lock_guard<std::mutex> lock(m_lock);
  --m_workers;
  // Notified with the lock held, so the waiting destructor cannot get past its wait and destroy
  // the condition while this call is still using it.
  m_workersEnded.notifyAll();
}

int WiFiUtils::runningWorkerCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_workers;
}

void WiFiUtils::cancelAsync() {
  WB_LOG(wifi_utils, kLogLevelTrace, "cancel\n");
  activateScanning(false);
  OperationToken token;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Sync operations are left out: they run on their caller's thread and return the permit
    // themselves when the shim call ends.
    const bool cancellable = m_currentKind == Operation::Scan ||
                             m_currentKind == Operation::DirectedScan ||
                             m_currentKind == Operation::Join;
    token = cancellable ? m_currentToken : 0;
  }
  // The service call runs to its end; its worker then finds its token gone.
  if (token != 0) finishOperation(token);
}

void WiFiUtils::post(const char* name, Ref<Dictionary> userInfo) {
  postNotificationNameOnMainThread(wb::NotificationCenter::Default(), name, this,
                                   std::move(userInfo), false);
}

MXPStatus WiFiUtils::asyncWiFiScan(bool include5GHz) {
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::Scan);
  // Refused instead of queued; the periodic timer simply tries again at its next tick.
  if (token == 0) return kMXPStatus_InUse;
  auto work = [this, include5GHz](OperationToken token) {
    asyncWiFiScanThread(token, include5GHz);
  };
  if (!startWorker(token, "wifi.scan", std::move(work))) return kMXPStatus_NoMemory;
  return kMXPStatus_NoError;
}

void WiFiUtils::asyncWiFiScanThread(OperationToken token, bool include5GHz) {
  Ref<Array> records;
  MXPStatus status = kMXPStatus_NotInitialized;
  if (m_wifiShim) {
    status = WiFiShim_ScanInfo(m_wifiShim, nullptr, include5GHz ? kWiFiType_Both : kWiFiType_2_4GHz,
                               &records);
  }
  WB_LOG(wifi_utils, kLogLevelTrace, "err: %d\n", (int)status);
  // A failed scan does not touch the table or the miss counts, so a run of errors ages nothing. A
  // successful scan with no records counts as a miss for every known access point.
  if (status == kMXPStatus_NoError && records) {
    // After a cancel, an old worker and a new one can get here together, so merging is serialized.
    // The token is checked inside the lock, which makes a worker that was cancelled earlier drop
    // its results.
    std::lock_guard<std::mutex> merge(m_mergeLock);
    if (isCurrent(token)) mergeScanResults(records.get());
  }
  if (finishOperation(token))
    post(kWiFiUtils_ScanCompleteNotification, _StatusInfo(status, records));
}

// Builds the next table from the previous one: old entries are copied and first assumed missing,
// then the new records overwrite them and clear the assumption. Two records with the same BSSID in
// one scan leave the later one. The caller must hold m_mergeLock because the miss counts are
// changed here.
void WiFiUtils::mergeScanResults(const Array* records) {
  auto table = Dictionary::create(true);
  std::set<std::string> missing;
  const Ref<Dictionary> previous = unmergedScanInfoDict();
  for (const auto& entry : *previous) {
    table->set(entry.key, entry.value);
    missing.insert(entry.key->asString()->str());
  }
  for (const auto& item : records->items()) {
    const String* bssid = scanInfoBSSIDStr(item->asDictionary());
    if (!bssid) continue;
    missing.erase(bssid->str());
    table->set(bssid->str(), item);
    // Being seen again resets the count, so only consecutive misses add up.
    m_missingBSSIDCounts.erase(bssid->str());
  }
  for (const auto& bssid : missing) {
    const String* name = scanInfoNetworkName(table->get(bssid)->asDictionary());
    int& count = m_missingBSSIDCounts[bssid];
    // An access point last seen in scan 1 gets count 1 in scan 2 and count 2 in scan 3. Scan 4
    // finds 2 >= 2 and removes it, along with its counter.
    if (count >= kMissedScansBeforeGone) {
      WB_LOG(wifi_utils, kLogLevelTrace, "Network: %@ is GONE\n", name);
      table->remove(bssid);
      m_missingBSSIDCounts.erase(bssid);
    } else {
      ++count;
      WB_LOG(wifi_utils, kLogLevelTrace, "Network: %@ is %ld scan(s) old\n", name, (long)count);
    }
  }
  // Frozen before it is published, so the setter can store this table without a deep copy and
  // readers on other threads never see it change.
  table->freeze();
  setUnmergedScanInfoDict(table);
}

Ref<Dictionary> WiFiUtils::unmergedScanInfoDict() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_unmergedScanInfoDict;
}

void WiFiUtils::setUnmergedScanInfoDict(Ref<Dictionary> table) {
  // A mutable table could still be changed by its owner while readers walk it, so an immutable
  // deep copy is stored instead. The copy is made before m_lock is taken, which keeps the lock
  // short.
  if (table && table->isMutable()) {
    table = Ref<Dictionary>::retain(
        wb::ValueDeepCopy(table.get(), wb::Mutability::Immutable)->asDictionary());
  }
  std::lock_guard<std::mutex> lock(m_lock);
  // Null becomes an empty dictionary, since readers dereference the table without checking it.
  m_unmergedScanInfoDict = table ? table : Dictionary::create(false);
}

Ref<Array> WiFiUtils::unmergedScanInfoArray() {
  auto array = Array::create();
  const Ref<Dictionary> table = unmergedScanInfoDict();  // held while walked
  for (const auto& entry : *table) array->append(entry.value);
  return array;
}

// Reduces the table to one record per network name and skips records without a name. When two
// share a name, WiFiDeviceServices_ShouldPreferScanRecord picks the winner, which takes over the
// slot of the first one, so the order follows the first appearance of each name. The kept pointers
// are borrowed from the held table and retained only on output.
Ref<Array> WiFiUtils::mergedScanInfoArray() {
  std::vector<const Dictionary*> kept;
  const Ref<Dictionary> table = unmergedScanInfoDict();  // held while walked
  for (const auto& entry : *table) {
    const Dictionary* record = entry.value->asDictionary();
    const String* name = scanInfoNetworkName(record);
    if (!name) continue;
    auto same = std::find_if(kept.begin(), kept.end(), [&](const Dictionary* k) {
      return scanInfoNetworkName(k)->str() == name->str();
    });
    if (same == kept.end()) {
      kept.push_back(record);
    } else if (WiFiDeviceServices_ShouldPreferScanRecord(record, *same)) {
      *same = record;
    }
  }
  auto array = Array::create();
  for (const Dictionary* record : kept) array->append(_Retain(record));
  return array;
}

Ref<Array> WiFiUtils::devicesOfType(WiFiType type, bool (*predicate)(const Dictionary*),
                                    const char* kind) {
  auto array = Array::create();
  // Returns an empty array, not null, so callers can walk the result directly.
  if (type == kWiFiType_None) return array;
  const Ref<Dictionary> table = unmergedScanInfoDict();  // held while walked
  for (const auto& entry : *table) {
    const Dictionary* record = entry.value->asDictionary();
    if (!predicate(record)) continue;
    const bool matches = scanInfoMatchesType(record, type);
    WB_LOG(wifi_utils, kLogLevelTrace,
           matches ? "Adding %s %@ for Channel %@\n" : "Skipping %s %@ for Channel %@\n", kind,
           scanInfoNetworkName(record), record->get(kScanInfoKey_Channel));
    if (matches) array->append(entry.value);
  }
  return array;
}

Ref<Array> WiFiUtils::unconfiguredScanInfosOfType(WiFiType type) {
  return devicesOfType(type, &WiFiUtils::scanInfoIsUnconfigured, "Unconfigured");
}

Ref<Array> WiFiUtils::resetScanInfosOfType(WiFiType type) {
  return devicesOfType(type, &WiFiUtils::scanInfoIsInSoftReset, "reset");
}

Ref<Dictionary> WiFiUtils::scanInfoForMACAddress(const String* address) {
  auto zero = wb::MakeString("00:00:00:00:00:00");
  // An all-zero address finds nothing, even if a record should carry it.
  if (!address || WiFiDeviceServices_MACAddressStringsEqual(address, zero.get())) return nullptr;
  const Ref<Dictionary> table = unmergedScanInfoDict();  // held while walked
  for (const auto& entry : *table) {
    const Dictionary* record = entry.value->asDictionary();
    if (WiFiDeviceServices_MACAddressStringsEqual(scanInfoBSSIDStr(record), address))
      return _Retain(record);
  }
  return nullptr;
}

// Several access points can share a name; this returns the first match in table order, without the
// preference mergedScanInfoArray applies.
Ref<Dictionary> WiFiUtils::scanInfoForName(const String* name, WiFiType type) {
  if (!name || type == kWiFiType_None) return nullptr;
  const Ref<Dictionary> table = unmergedScanInfoDict();  // held while walked
  for (const auto& entry : *table) {
    const Dictionary* record = entry.value->asDictionary();
    const String* found = scanInfoNetworkName(record);
    if (found && found->str() == name->str() && scanInfoMatchesType(record, type))
      return _Retain(record);
  }
  return nullptr;
}

MXPStatus WiFiUtils::scanInfoViaDirectedScanAsyncWifiTypeRetries(const String* name, WiFiType type,
                                                                 int retries) {
  if (!name) return kMXPStatus_BadArgument;
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::DirectedScan);
  if (token == 0) return kMXPStatus_InUse;
  auto networkName = wb::MakeString(name->view());
  // Values below 2, negative ones included, give a single attempt. With 3 there are up to three
  // attempts and two pauses, so 12 seconds of waiting besides the scans.
  const int attempts = retries < 2 ? 1 : retries;
  auto work = [this, networkName, type, attempts](OperationToken token) {
    scanInfoViaDirectedScanThread(token, networkName, type, attempts);
  };
  if (!startWorker(token, "wifi.directed", std::move(work))) return kMXPStatus_NoMemory;
  WB_LOG(wifi_utils, kLogLevelTrace, "starting Direct Scan thread for: %@\n", networkName.get());
  auto info = Dictionary::create();
  info->set(kWiFiUtils_NameKey, networkName);
  post(kWiFiUtils_DirectedScanStartNotification, info);
  return kMXPStatus_NoError;
}

void WiFiUtils::scanInfoViaDirectedScanThread(OperationToken token, Ref<String> name, WiFiType type,
                                              int retries) {
  // No band would match nothing, so it is widened to both bands.
  if (type == kWiFiType_None) type = kWiFiType_Both;
  Ref<Array> records;
  MXPStatus status = kMXPStatus_NotFound;
  for (int attempt = 1; attempt <= retries; ++attempt) {
    // The records are set only on success, so after failed attempts the completion carries just
    // the last status. They are not merged into the table; observers get them from the
    // notification alone.
    status = scanInfoViaDirectedScanSyncWifiTypeScanInfo(name.get(), type, &records);
    if (status == kMXPStatus_NoError) break;
    // A cancelled scan stops trying; its last attempt has ended by itself.
    if (attempt == retries || !isCurrent(token)) break;
    WB_LOG(wifi_utils, kLogLevelTrace, "retries remaining: %d err = %d\n", retries - attempt,
           (int)status);
    Clock_SleepFor(kDirectedScanPause);
  }
  if (finishOperation(token))
    post(kWiFiUtils_DirectedScanCompleteNotification, _StatusInfo(status, records));
}

MXPStatus WiFiUtils::scanInfoViaDirectedScanSyncWifiTypeScanInfo(const String* name, WiFiType type,
                                                                 Ref<Array>* outRecords) {
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  // The shim call blocks until the scan ends, which would stall the main loop and the timer
  // running on it.
  if (MainLoop_IsMainThread()) {
    WB_LOG(wifi_utils, kLogLevelError, "### directed scan: called on the main thread\n");
    return kMXPStatus_OnMainThread;
  }
  if (!outRecords) return kMXPStatus_BadArgument;
  if (!m_wifiShim) return kMXPStatus_NotInitialized;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The count brackets the shim call and the lock is dropped in between, so isScanInProgress can
    // answer while the scan runs.
    ++m_syncScans;
  }
  Ref<Array> records;
  MXPStatus status = WiFiShim_ScanInfo(m_wifiShim, name, type, &records);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    --m_syncScans;
  }
  if (status != kMXPStatus_NoError) return status;
  // An empty result is reported as not found, which lets the retry loop treat it as a failed
  // attempt. The caller's outRecords is written only on success.
  if (!records || records->empty()) return kMXPStatus_NotFound;
  *outRecords = records;
  return kMXPStatus_NoError;
}

MXPStatus WiFiUtils::joinNetworkWithScanInfoAsyncPasswordRememberChoice(
    const Dictionary* scanRecord, const String* password, JoinNetworkRememberChoice remember) {
  if (!scanRecord) return kMXPStatus_BadArgument;
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::Join);
  if (token == 0) return kMXPStatus_InUse;
  // An empty password is treated as none, so it meets the same check below.
  if (password && password->empty()) password = nullptr;
  bool enterprise = false;
  // Only a secured, non-enterprise network is refused without a password; open and enterprise
  // networks go on with a null one.
  if (!password && networkIsSecureSecModeIsEnterprise(scanRecord, nullptr, &enterprise) &&
      !enterprise) {
    // The permit was already taken, so it has to go back on this early return. Otherwise later
    // starts would keep getting kMXPStatus_InUse.
    abandonStart(token);
    WB_LOG(wifi_utils, kLogLevelError, "### join: a password is needed\n");
    return kMXPStatus_AuthRequired;
  }
  Ref<Dictionary> record = _Retain(scanRecord);
  Ref<String> secret = password ? _Retain(password) : nullptr;
  auto work = [this, record, secret, remember](OperationToken token) {
    joinThread(token, record, nullptr, secret, remember);
  };
  if (!startWorker(token, "wifi.join", std::move(work))) return kMXPStatus_NoMemory;
  WB_LOG(wifi_utils, kLogLevelTrace, "starting Join thread\n");
  post(kWiFiUtils_JoinStartNotification, record);
  return kMXPStatus_NoError;
}

// With only a name there is no record to inspect, so a missing password is not refused here; the
// outcome arrives in the completion status. For the same reason the start notification carries no
// user info.
MXPStatus WiFiUtils::joinNetworkWithNameAsyncPasswordRememberChoice(
    const String* name, const String* password, JoinNetworkRememberChoice remember) {
  if (!name) return kMXPStatus_BadArgument;
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::Join);
  if (token == 0) return kMXPStatus_InUse;
  Ref<String> networkName = _Retain(name);
  Ref<String> secret = password ? _Retain(password) : nullptr;
  auto work = [this, networkName, secret, remember](OperationToken token) {
    joinThread(token, nullptr, networkName, secret, remember);
  };
  if (!startWorker(token, "wifi.join", std::move(work))) return kMXPStatus_NoMemory;
  WB_LOG(wifi_utils, kLogLevelTrace, "starting Join (with name) thread\n");
  post(kWiFiUtils_JoinStartNotification, nullptr);
  return kMXPStatus_NoError;
}

void WiFiUtils::joinThread(OperationToken token, Ref<Dictionary> record, Ref<String> name,
                           Ref<String> password, JoinNetworkRememberChoice remember) {
  MXPStatus status;
  // Exactly one of record and name is set by the two starts. The record path checks the Wi-Fi
  // state again on the worker, so switching Wi-Fi off after the start shows up as
  // kMXPStatus_Unsupported in the completion.
  if (record) {
    status = joinNetworkWithScanInfoPasswordRememberChoice(record.get(), password.get(), remember);
  } else {
    status = WiFiShim_JoinNetworkNamedAndCopyScanInfo(m_wifiShim, name.get(), password.get(),
                                                      kWiFiType_Both, remember, nullptr);
  }
  if (finishOperation(token)) {
    auto info = Dictionary::create();
    info->set(kWiFiUtils_OSStatusKey, wb::MakeNumber(status));
    post(kWiFiUtils_JoinCompleteNotification, info);
  }
}

MXPStatus WiFiUtils::joinNetworkWithScanInfoPasswordRememberChoice(
    const Dictionary* scanRecord, const String* password, JoinNetworkRememberChoice remember) {
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  if (!scanRecord) return kMXPStatus_BadArgument;
  if (!m_wifiShim) return kMXPStatus_NotInitialized;
  return WiFiShim_JoinNetwork(m_wifiShim, scanRecord, password, remember);
}

// Blocks the caller during the shim call but does not wait for its turn: a running operation gives
// kMXPStatus_InUse at once.
MXPStatus WiFiUtils::dissassociateSync() {
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::Sync);
  if (token == 0) return kMXPStatus_InUse;
  MXPStatus status = m_wifiShim ? WiFiShim_Dissassociate(m_wifiShim) : kMXPStatus_NotInitialized;
  finishOperation(token);
  return status;
}

MXPStatus WiFiUtils::clearScanCacheSync() {
  if (!waveboxIsOn()) return kMXPStatus_Unsupported;
  OperationToken token = beginOperation(Operation::Sync);
  if (token == 0) return kMXPStatus_InUse;
  MXPStatus status = m_wifiShim ? WiFiShim_ClearScanCache(m_wifiShim) : kMXPStatus_NotInitialized;
  finishOperation(token);
  return status;
}

Ref<Dictionary> WiFiUtils::associationInfoForIfName(const String* ifName) {
  Ref<Dictionary> info;
  if (WiFiShim_CopyAssociationInfoForIfName(ifName, &info) != kMXPStatus_NoError) return nullptr;
  return info;
}

Ref<Dictionary> WiFiUtils::getCurrentAssociationInfo() {
  Ref<Dictionary> info;
  if (WiFiShim_CopyCurrentAssociationInfo(m_wifiShim, &info) != kMXPStatus_NoError) return nullptr;
  return info;
}

Ref<Dictionary> WiFiUtils::getCurrentAssociationInfoOrNil() {
  return waveboxIsOn() ? getCurrentAssociationInfo() : nullptr;
}

// Joins the association with the scan table by BSSID. Null can therefore also mean that the
// associated access point has not been scanned yet or has aged out.
Ref<Dictionary> WiFiUtils::getCurrentAssociationScanInfo() {
  Ref<Dictionary> info = getCurrentAssociationInfo();
  const Value* bssid = info ? info->get(kScanInfoKey_BSSID) : nullptr;
  return bssid ? scanInfoForMACAddress(bssid->asString()) : nullptr;
}

bool WiFiUtils::isCurrentlyAssociatedToAnInfrastructureNetwork(bool* outIsVanto) {
  Ref<Dictionary> info = getCurrentAssociationInfo();
  int64_t state = 0;
  int64_t mode = 0;
  const bool associated = ScanInfo_GetInteger(info.get(), kWiFiShim_AssociationKey_State, &state) &&
                          state == kWiFiShim_AssociationState_Associated &&
                          ScanInfo_GetInteger(info.get(), kWiFiShim_AssociationKey_APMode, &mode) &&
                          mode == kAPMode_Infrastructure;
  // Answered independently of the return value and taken from the scan table, so it is false while
  // the associated access point has no record there.
  if (outIsVanto) *outIsVanto = scanInfoVantoProductID(getCurrentAssociationScanInfo().get()) != 0;
  return associated;
}

Ref<Array> WiFiUtils::getIfList() {
  Ref<Array> names;
  if (WiFiShim_GetIfListCopy(m_wifiShim, &names) != kMXPStatus_NoError) return nullptr;
  return names;
}

Ref<Dictionary> WiFiUtils::getLinkStatus() {
  Ref<Dictionary> status;
  if (WiFiShim_CopyLinkStatus(m_wifiShim, &status) != kMXPStatus_NoError) return nullptr;
  return status;
}

MXPStatus WiFiUtils::setAutoJoinState(bool) {
  return m_wifiShim ? kMXPStatus_NoError : kMXPStatus_NotInitialized;
}

bool WiFiUtils::getAutoJoinState() { return false; }

Ref<Array> WiFiUtils::getPreferredNetworks(bool securedOnly) {
  Ref<Array> entries;
  if (WiFiShim_PreferredNetworksCopy(m_wifiShim, securedOnly, &entries) != kMXPStatus_NoError)
    return nullptr;
  return entries;
}

Ref<String> WiFiUtils::getNetworkPasswordForNetworkNamed(const String* name) {
  // The password look-up needs a scan record, so a network that is not in the table gives null, as
  // does a null name.
  Ref<Dictionary> record = scanInfoForName(name, kWiFiType_Both);
  return record ? getNetworkPassword(record.get()) : nullptr;
}
