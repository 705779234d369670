#pragma once
// The one Wi-Fi service object of the process. It owns the Wi-Fi shim
// context, scans periodically on a main-thread timer, keeps the newest scan
// record of every access point seen (merged across scans, aged out after
// three misses), answers look-ups by name, MAC address and band, runs
// directed scans and joins on threads of their own, and announces every
// start and completion by local notifications on the main thread. One busy
// semaphore lets one Wi-Fi operation run at a time: a second caller gets
// -6721 at once. Each operation carries a token, so only its own end (or a
// cancel) gives the semaphore back and a late worker never finishes another.
//
// The singleton functions, the timer, the starts and cancelAsync belong to
// the main thread; the look-ups and the class methods (record predicates)
// may run on any thread. Returned records are shared, immutable values.
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_shim.h"
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_semaphore.h"
#include "host/runtime/dispatch_timer.h"
#include "host/status.h"
#include "host/values/value.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

inline constexpr char kWiFiUtils_ScanCompleteNotification[] = "com.vanto.WiFiUtils.Scan.Complete";
inline constexpr char kWiFiUtils_DirectedScanStartNotification[] =
    "com.vanto.WiFiUtils.DirectedScan.Start";
inline constexpr char kWiFiUtils_DirectedScanCompleteNotification[] =
    "com.vanto.WiFiUtils.DirectedScan.Complete";
inline constexpr char kWiFiUtils_JoinStartNotification[] = "com.vanto.WiFiUtils.Join.Start";
inline constexpr char kWiFiUtils_JoinCompleteNotification[] = "com.vanto.WiFiUtils.Join.Complete";
inline constexpr char kWiFiUtils_OSStatusKey[] = "WiFiUtils_OSStatus";
inline constexpr char kWiFiUtils_ScanInfoKey[] = "WiFiUtils_ScanInfo";
inline constexpr char kWiFiUtils_NameKey[] = "WiFiUtils_Name";

class WiFiUtils {
 public:
  static WiFiUtils* sharedInstance();     // made on first use
  static WiFiUtils* sharedInstanceRef();  // null when not made
  static void sharedInstanceRelease();    // stops the timer and frees the object
  // Whether the application is the active one (periodic scans may be limited
  // to that time). The application installs it; without one it is active.
  static void setApplicationActiveQuery(std::function<bool()> query);

  bool waveboxIsOn();
  void activateScanning(bool flag);
  void setScanOnlyWhenAppActive(bool flag);
  bool isScanningActive();
  bool isScanInProgress();
  bool isJoinInProgress();
  void triggerScan();
  // Switches periodic scanning off and frees the busy semaphore of a running
  // scan, directed scan or join; that operation's worker then neither gives
  // it back nor posts its completion.
  void cancelAsync();
  MXPStatus asyncWiFiScan(bool include5GHz);
  // Worker threads still running, those of cancelled operations included.
  int runningWorkerCount();

  wb::Ref<wb::Dictionary> unmergedScanInfoDict();
  void setUnmergedScanInfoDict(wb::Ref<wb::Dictionary> table);
  wb::Ref<wb::Array> unmergedScanInfoArray();
  wb::Ref<wb::Array> mergedScanInfoArray();
  wb::Ref<wb::Array> unconfiguredScanInfosOfType(WiFiType type);
  wb::Ref<wb::Array> resetScanInfosOfType(WiFiType type);
  wb::Ref<wb::Dictionary> scanInfoForMACAddress(const wb::String* address);
  wb::Ref<wb::Dictionary> scanInfoForName(const wb::String* name, WiFiType type);

  MXPStatus scanInfoViaDirectedScanAsyncWifiTypeRetries(const wb::String* name, WiFiType type,
                                                        int retries);
  // Blocks; refuses the main thread (-6703).
  MXPStatus scanInfoViaDirectedScanSyncWifiTypeScanInfo(const wb::String* name, WiFiType type,
                                                        wb::Ref<wb::Array>* outRecords);
  MXPStatus joinNetworkWithScanInfoAsyncPasswordRememberChoice(const wb::Dictionary* scanRecord,
                                                               const wb::String* password,
                                                               JoinNetworkRememberChoice remember);
  MXPStatus joinNetworkWithNameAsyncPasswordRememberChoice(const wb::String* name,
                                                           const wb::String* password,
                                                           JoinNetworkRememberChoice remember);
  // Blocks; does not take the busy semaphore.
  MXPStatus joinNetworkWithScanInfoPasswordRememberChoice(const wb::Dictionary* scanRecord,
                                                          const wb::String* password,
                                                          JoinNetworkRememberChoice remember);
  MXPStatus dissassociateSync();
  MXPStatus clearScanCacheSync();

  wb::Ref<wb::Dictionary> associationInfoForIfName(const wb::String* ifName);
  wb::Ref<wb::Dictionary> getCurrentAssociationInfo();
  wb::Ref<wb::Dictionary> getCurrentAssociationInfoOrNil();
  wb::Ref<wb::Dictionary> getCurrentAssociationScanInfo();
  bool isCurrentlyAssociatedToAnInfrastructureNetwork(bool* outIsVanto);
  wb::Ref<wb::Array> getIfList();
  wb::Ref<wb::Dictionary> getLinkStatus();
  MXPStatus setAutoJoinState(bool on);
  bool getAutoJoinState();
  wb::Ref<wb::Array> getPreferredNetworks(bool securedOnly);
  wb::Ref<wb::String> getNetworkPasswordForNetworkNamed(const wb::String* name);

  // Record predicates; each answers false, 0 or null for a missing record,
  // a record without "IE" or a missing element unless it says otherwise.
  static const wb::String* scanInfoNetworkName(const wb::Dictionary* record);
  static const wb::String* scanInfoBSSIDStr(const wb::Dictionary* record);
  static wb::Ref<wb::String> scanInfoFriendlyName(const wb::Dictionary* record);
  static wb::Ref<wb::String> scanInfoManufacturerName(const wb::Dictionary* record);
  static wb::Ref<wb::String> scanInfoModelName(const wb::Dictionary* record);
  static wb::Ref<wb::String> scanInfoStringFromVantoDeviceIEForType(const wb::Dictionary* record,
                                                                    int type);
  static wb::Ref<wb::Data> scanInfoWaveboxUniqueIdentifier(const wb::Dictionary* record);
  static int scanInfoSubVantoProductID(const wb::Dictionary* record);
  static int scanInfoVantoProductID(const wb::Dictionary* record);
  static int scanInfoDeviceKind(const wb::Dictionary* record);
  static bool scanInfoIsUnconfigured(const wb::Dictionary* record);
  static bool scanInfoIsGuestNetwork(const wb::Dictionary* record);
  static bool scanInfoIsAudioDevice(const wb::Dictionary* record);
  static bool scanInfoIsSTAOnly(const wb::Dictionary* record);
  static bool scanInfoIsInSoftReset(const wb::Dictionary* record);
  static bool scanInfoSupportsPaxConfigV1(const wb::Dictionary* record);
  static bool scanInfoSupportsKestrel(const wb::Dictionary* record);
  static bool scanInfoSupportsMXPConfigV1(const wb::Dictionary* record);
  static bool scanInfoSupportsSecureTessel(const wb::Dictionary* record);
  static bool scanInfoSupportsSoftwareTokenAuth(const wb::Dictionary* record);
  static bool scanInfoIsAcclinkOverWiFiDevice(const wb::Dictionary* record);
  static bool scanInfoCanJoin2_4GHzNetworks(const wb::Dictionary* record);
  static bool scanInfoCanJoin5GHzNetworks(const wb::Dictionary* record);
  static bool scanInfoCanJoinWPA3Networks(const wb::Dictionary* record);
  static bool scanInfoTestBitFromVantoDeviceIEForType(const wb::Dictionary* record, int bit);
  static bool scanInfoIsPaxSonacastDevice(const wb::Dictionary* record);
  static bool scanInfoIsSonacastDevice(const wb::Dictionary* record);
  static bool scanInfoIsDomokitSecureTessel(const wb::Dictionary* record);
  static bool scanInfoIsWPA3(const wb::Dictionary* record);
  static bool scanInfoIs5GHz(const wb::Dictionary* record);
  static bool scanInfoIsIBSS(const wb::Dictionary* record);
  static bool scanInfoIsDWDSCapableIsDWDSEnabled(const wb::Dictionary* record, bool* outEnabled);
  static bool networkIsSecureSecModeIsEnterprise(const wb::Dictionary* record, int* outMode,
                                                 bool* outEnterprise);
  static bool networkIsVantoProductID(const wb::Dictionary* record, int* outProductID);
  static wb::Ref<wb::String> getNetworkPassword(const wb::Dictionary* record);
  static wb::Ref<wb::Array> copyFilteredNetworksIgnoreOptions(const wb::Array* records,
                                                              uint32_t options);
  static bool networkShouldBeIgnored(const wb::Dictionary* record, uint32_t options);
  static int barsForRSSI(int rssi);
  static bool stringArrayContainsBSSID(const wb::Array* strings, const wb::String* bssid);
  // Whether a record's band matches `type` (type 0 matches nothing).
  static bool scanInfoMatchesType(const wb::Dictionary* record, WiFiType type);

 private:
  enum class Operation { None, Scan, DirectedScan, Join, Sync };
  using OperationToken = uint64_t;

  WiFiUtils();
  ~WiFiUtils();
  WiFiUtils(const WiFiUtils&) = delete;
  WiFiUtils& operator=(const WiFiUtils&) = delete;

  void scanTimerCallback();
  // Takes the busy semaphore without waiting; 0 when it is taken already.
  OperationToken beginOperation(Operation kind);
  // Ends the operation when it is still the running one: true when it was.
  bool finishOperation(OperationToken token);
  void abandonStart(OperationToken token);
  bool isCurrent(OperationToken token);
  void asyncWiFiScanThread(OperationToken token, bool include5GHz);
  void scanInfoViaDirectedScanThread(OperationToken token, wb::Ref<wb::String> name, WiFiType type,
                                     int retries);
  void joinThread(OperationToken token, wb::Ref<wb::Dictionary> record, wb::Ref<wb::String> name,
                  wb::Ref<wb::String> password, JoinNetworkRememberChoice remember);
  void mergeScanResults(const wb::Array* records);
  wb::Ref<wb::Array> devicesOfType(WiFiType type, bool (*predicate)(const wb::Dictionary*),
                                   const char* kind);
  void post(const char* name, wb::Ref<wb::Dictionary> userInfo);

  // Runs `work` on a thread of its own; on failure gives the operation up.
  bool startWorker(OperationToken token, const char* name,
                   std::function<void(OperationToken)> work);
  void workerStarted();
  void workerEnded();

  std::mutex m_lock;
  wb::Ref<wb::Dictionary> m_unmergedScanInfoDict;   // guarded by m_lock; immutable, replaced whole
  std::mutex m_mergeLock;                           // held by the periodic scan that merges
  std::map<std::string, int> m_missingBSSIDCounts;  // guarded by m_mergeLock
  int m_workers = 0;  // guarded by m_lock; threads still using this object
  ClockCondition m_workersEnded;
  WiFiShimContextRef m_wifiShim = nullptr;  // owned; null when the shim could not open
  DispatchSemaphoreRef m_wifiBusy;
  OperationToken m_currentToken = 0;          // guarded by m_lock; 0 while idle
  Operation m_currentKind = Operation::None;  // guarded by m_lock
  OperationToken m_lastToken = 0;             // guarded by m_lock
  int m_syncScans = 0;                        // guarded by m_lock; directed scans run by callers
  bool m_scanningActive = false;              // main thread
  bool m_scanOnlyWhenAppActive = false;       // main thread
  DispatchTimerRef m_scanTimer;
};
