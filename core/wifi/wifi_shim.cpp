/*
 * Turns calls on an opaque context into calls on the host's Wi-Fi service and maps the results to
 * MXPStatus codes. WiFiShim_Create takes the default interface and starts one link monitor per
 * interface name; the scan, join and association calls then work on that interface until
 * WiFiShim_Release frees it all. The password functions and the association lookup by name need no
 * context and ask the shared service each time. Joining by name ties the parts together: it scans,
 * derives the security mode, fetches a stored password where needed and then associates.
 */
#include "core/wifi/wifi_shim.h"

#include "core/log/log.h"
#include "core/net/network_link_manager.h"
#include "core/wifi/wifi_scan_info.h"
#include "host/runtime/clock.h"
#include "host/values/utf8.h"
#include "host/wifi/wifi_service.h"

#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::WiFiInterface;

WB_LOG_CATEGORY_DEFINE(wifi_wlanshim, "wifi_wlanshim", kLogLevelOff, 0);
WB_LOG_CATEGORY_DEFINE(wifi_comm_shim, "wifi_comm_shim", kLogLevelOff, 0);

#define WIFI_SHIM_ENTRY() WB_LOG(wifi_wlanshim, kLogLevelChatty, "%s\n", __func__)

// The sub-context: the service's default interface, or none on a host
// without one.
struct WiFiShimInterfaceCell {
  // Taken once by WiFiShim_Create and held for the life of the context, so a later change of the
  // service's default interface isn't picked up.
  std::shared_ptr<WiFiInterface> interface;
};

// The cell is a raw pointer that only WiFiShim_Release deletes, so a context must be freed through
// that function. The monitors go with the vector.
struct WiFiShimContext {
  std::vector<NetworkLinkManagerRef> linkMonitors;  // one per Wi-Fi interface name
  WiFiShimInterfaceCell* cell = nullptr;            // owned
};

namespace {

// Together with the pause this bounds an unnamed scan that finds nothing: 20 scans and 19 pauses,
// so at least 19 seconds on the calling thread.
constexpr int kScanAttempts = 20;
constexpr ClockDuration kEmptyScanPause = std::chrono::seconds(1);
// Find, set and delete must pass the same domain, or a password stored here wouldn't be found
// again.
constexpr int kPasswordDomainUser = 1;

// Null for a missing context and for a host without a default interface; callers report both as
// not initialized.
WiFiInterface* _Interface(WiFiShimContextRef context) {
  return context && context->cell ? context->cell->interface.get() : nullptr;
}

// A view into the string's own bytes, valid only while the string lives. The text must not be
// null, so run _CheckNetworkName first.
std::span<const uint8_t> _Bytes(const String* text) {
  return {reinterpret_cast<const uint8_t*>(text->str().data()), text->size()};
}

MXPStatus _CheckNetworkName(const String* name) {
  if (!name || name->empty()) return kMXPStatus_BadArgument;
  if (!UTF8_IsValid(name->view())) return kMXPStatus_NotUTF8;
  return kMXPStatus_NoError;
}

// The three password failures become one status, the same one that
// WiFiShim_JoinNetworkNamedAndCopyScanInfo returns when no password is stored, so callers have a
// single cue to ask for one. A duplicate item counts as joined; other codes, 0 included, pass
// unchanged.
MXPStatus _MapJoinError(int code) {
  switch (code) {
    case wb::kWiFiServiceError_DuplicateItem:
      return kMXPStatus_NoError;
    case wb::kWiFiServiceError_PasswordNeeded:
    case wb::kWiFiServiceError_PasswordWrong:
    case wb::kWiFiServiceError_AuthTimeout:
      return kMXPStatus_AuthRequired;
    default:
      return code;
  }
}

// The security mode of a remembered profile's kind; 0 for a kind with none.
int _ProfileSecurityMode(int kind) {
  // The mapping is coarser than that of a scan record: kinds 2 to 5 all become mode 5. Open is 1,
  // which leaves 0 free to mean unknown.
  switch (kind) {
    case 0:
      return kWiFiSecurityMode_Open;
    case 1:
    case 6:
      return kWiFiSecurityMode_WEP;
    case 2:
    case 3:
    case 4:
    case 5:
      return kWiFiSecurityMode_WPAWPA2Personal;
    case 7:
    case 10:
      return kWiFiSecurityMode_WPAEnterprise;
    case 8:
    case 9:
      return kWiFiSecurityMode_WPAWPA2Enterprise;
    default:
      return 0;
  }
}

int _APMode(wb::WiFiInterfaceMode mode) {
  switch (mode) {
    case wb::WiFiInterfaceMode::Station:
      return kAPMode_Infrastructure;
    case wb::WiFiInterfaceMode::AdHoc:
      return kAPMode_AdHoc;
    case wb::WiFiInterfaceMode::HostAccessPoint:
      // A host access point reports the same mode as a station; modes not listed give 0.
      return kAPMode_Infrastructure;
    default:
      return 0;
  }
}

MXPStatus _CopyAssociationInfoForInterface(WiFiInterface* interface, Ref<Dictionary>* outInfo) {
  if (!interface || !outInfo) return kMXPStatus_BadArgument;
  auto info = Dictionary::create();
  auto bssid = interface->bssid();
  auto ssid = interface->ssid();
  if (bssid) info->set(kScanInfoKey_BSSID, wb::MakeString(*bssid));
  if (ssid) info->set(kScanInfoKey_SSID, wb::MakeString(*ssid));
  info->set(kWiFiShim_AssociationKey_APMode, wb::MakeNumber(_APMode(interface->mode())));
  // The state key is present only when a BSSID or a name is known. Without either, the result is
  // still a success and holds just the AP mode, so callers must test for the key.
  if (bssid || ssid)
    info->set(kWiFiShim_AssociationKey_State,
              wb::MakeNumber(kWiFiShim_AssociationState_Associated));
  WB_LOG(wifi_wlanshim, kLogLevelChatty, "association info: %@\n", info.get());
  *outInfo = info;
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus WiFiShim_Create(WiFiShimContextRef* outContext) {
  WB_LOG(wifi_comm_shim, kLogLevelTrace, "%s\n", __func__);
  if (!outContext) return kMXPStatus_BadArgument;
  auto service = wb::WiFiService_Shared();
  if (!service) {
    WB_LOG(wifi_comm_shim, kLogLevelError, "### WiFiShim_Create: no Wi-Fi service\n");
    return kMXPStatus_NotFound;
  }
  auto context = std::make_unique<WiFiShimContext>();
  // The cell is set before the steps that can fail, so the common failure path below can release
  // it. The interface in it may be null; the calls that need one then report that themselves.
  context->cell = new WiFiShimInterfaceCell{service->defaultInterface()};
  Ref<Array> names;
  // An empty interface list comes back as not found, so on success the context has at least one
  // monitor.
  MXPStatus status = WiFiShim_GetIfListCopy(context.get(), &names);
  // After a failed listing the loop runs over an empty span, and control falls through to the
  // shared failure check.
  for (const auto& name :
       status == kMXPStatus_NoError ? names->items() : std::span<const wb::ValuePtr>()) {
    NetworkLinkManagerRef monitor = _NetworkLinkManager_Create(name->asString()->str());
    if (!monitor) {
      status = kMXPStatus_NoMemory;
      break;
    }
    // A monitor joins the list only once it is running. One that fails to start is destroyed with
    // the loop variable, and those already stored go with the context.
    status = _NetworkLink_InitDynamicStoreMonitor(monitor.get(), kWiFiShim_LinkChangeNotification);
    if (status != kMXPStatus_NoError) break;
    context->linkMonitors.push_back(std::move(monitor));
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(wifi_comm_shim, kLogLevelError, "### WiFiShim_Create: %d\n", (int)status);
    // The context goes through WiFiShim_Release because the unique_ptr would delete only the
    // struct and leak the cell. The caller's output stays untouched.
    WiFiShim_Release(context.release());
    return status;
  }
  *outContext = context.release();
  return kMXPStatus_NoError;
}

// The handle is invalid afterwards. Deleting the context also drops the link monitors and this
// context's hold on the interface.
MXPStatus WiFiShim_Release(WiFiShimContextRef context) {
  WIFI_SHIM_ENTRY();
  if (!context) return kMXPStatus_BadArgument;
  delete context->cell;
  delete context;
  return kMXPStatus_NoError;
}

bool WiFiShim_WiFiIsOn(WiFiShimContextRef context) {
  WIFI_SHIM_ENTRY();
  // No interface reads as off, so false doesn't prove that the radio is switched off.
  WiFiInterface* interface = _Interface(context);
  return interface && interface->powerOn();
}

MXPStatus WiFiShim_ClearScanCache(WiFiShimContextRef context) {
  WIFI_SHIM_ENTRY();
  // The context stores no scan results, so there is nothing to drop; the call only checks its
  // argument.
  return context ? kMXPStatus_NoError : kMXPStatus_NotInitialized;
}

MXPStatus WiFiShim_GetIfListCopy(WiFiShimContextRef context, Ref<Array>* outNames) {
  WIFI_SHIM_ENTRY();
  if (!context) return kMXPStatus_NotInitialized;
  if (!outNames) return kMXPStatus_BadArgument;
  auto service = wb::WiFiService_Shared();
  auto names = Array::create();
  for (const auto& name : service ? service->interfaceNames() : std::vector<std::string>()) {
    names->append(wb::MakeString(name));
  }
  // No names is an error, not an empty success, and leaves the output as it was. A missing service
  // ends here too.
  if (names->empty()) return kMXPStatus_NotFound;
  *outNames = names;
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_CopyLinkStatus(WiFiShimContextRef context, Ref<Dictionary>* outStatus) {
  WIFI_SHIM_ENTRY();
  if (!context || !outStatus) return kMXPStatus_BadArgument;
  if (context->linkMonitors.empty()) return kMXPStatus_NotInitialized;
  // Only the first monitor is asked, the one for the first interface name the service listed.
  return NetworkLinkManager_CopyLinkStatusDictionary(context->linkMonitors.front().get(),
                                                     outStatus);
}

// The band type is accepted but not applied; callers that care have to filter, for instance with
// scanInfoMatchesType.
MXPStatus WiFiShim_ScanInfo(WiFiShimContextRef context, const String* networkName, WiFiType,
                            Ref<Array>* outRecords) {
  WIFI_SHIM_ENTRY();
  WiFiInterface* interface = _Interface(context);
  if (!interface) return kMXPStatus_NotInitialized;
  if (!outRecords) return kMXPStatus_BadArgument;
  // Lives outside the loop because each attempt passes its address. A null name stays null for the
  // service and means an unnamed scan.
  const std::string name = networkName ? networkName->str() : std::string();
  std::vector<Ref<Dictionary>> found;
  for (int attempt = 0; attempt < kScanAttempts; ++attempt) {
    outRecords->reset();
    int code = interface->scan(networkName ? &name : nullptr, &found);
    // An error ends the call at once; only an empty result is tried again.
    if (code != 0) {
      WB_LOG(wifi_wlanshim, kLogLevelError, "### Failed to Scan status: %d\n", code);
      return code;
    }
    // A named scan gets a single attempt, since an empty answer is a valid one there. An unnamed
    // scan goes on until something turns up or the attempts run out.
    if (networkName || !found.empty()) break;
    if (attempt + 1 < kScanAttempts) Clock_SleepFor(kEmptyScanPause);
  }
  // Success with a null output: an empty scan creates no array, so callers must check the
  // reference before use.
  if (found.empty()) return kMXPStatus_NoError;
  auto records = Array::create(true, found.size());
  for (auto& record : found) {
    if (record) records->append(record);
  }
  WB_LOG(wifi_wlanshim, kLogLevelChatty, "results: %d\n", (int)records->count());
  *outRecords = records;
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_JoinNetwork(WiFiShimContextRef context, const Dictionary* scanRecord,
                               const String* password, JoinNetworkRememberChoice remember) {
  WIFI_SHIM_ENTRY();
  WiFiInterface* interface = _Interface(context);
  if (!interface) return kMXPStatus_NotInitialized;
  if (!scanRecord) return kMXPStatus_BadArgument;
  const std::string secret = password ? password->str() : std::string();
  // A missing password goes on as null and an empty one as an empty string, so the service can
  // tell them apart. The local copy has to live until the call returns.
  int code = interface->associate(*scanRecord, password ? &secret : nullptr, nullptr,
                                  remember == kJoinNetworkRememberChoice_Remember);
  // A record the service can't use gets its own status here, ahead of the log line and the general
  // mapping.
  if (code == wb::kWiFiServiceError_BadRecord) return kMXPStatus_NoMemory;
  if (code != 0) WB_LOG(wifi_wlanshim, kLogLevelError, "### Failed to Join status: %d\n", code);
  return _MapJoinError(code);
}

MXPStatus WiFiShim_JoinNetworkNamedAndCopyScanInfo(WiFiShimContextRef context,
                                                   const String* networkName,
                                                   const String* password, WiFiType type,
                                                   JoinNetworkRememberChoice remember,
                                                   Ref<Dictionary>* outScanRecord) {
  WIFI_SHIM_ENTRY();
  Ref<Array> records;
  MXPStatus status = WiFiShim_ScanInfo(context, networkName, type, &records);
  if (status != kMXPStatus_NoError) return status;
  // An empty scan succeeds with a null array, so this check must come before the array is used.
  if (!records) return kMXPStatus_NoMemory;
  if (records->empty()) return kMXPStatus_NotFound;
  // Takes the first record as the scan returned it; neither signal strength nor band is compared.
  const Dictionary* record = records->at(0)->asDictionary();
  if (!record) return kMXPStatus_NotFound;
  // Declared outside the block below because password borrows its pointer until the join is done.
  Ref<String> stored;
  // An empty password counts as none. Open networks skip the lookup, while a WPA2 personal record
  // (mode 7) with nothing stored ends in AuthRequired without an attempt to join.
  if ((!password || password->empty()) &&
      WiFiShim_ScanInfoSecurityMode(record) != kWiFiSecurityMode_Open) {
    status = WiFiShim_KeychainPasswordCopy(record, &stored);
    if (status == kMXPStatus_NotFound) return kMXPStatus_AuthRequired;
    if (status != kMXPStatus_NoError) return status;
    password = stored.get();
  }
  status = WiFiShim_JoinNetwork(context, record, password, remember);
  // The record is handed out only after a successful join. It is retained because the array that
  // owns it dies with this function.
  if (status == kMXPStatus_NoError && outScanRecord)
    *outScanRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  return status;
}

MXPStatus WiFiShim_Dissassociate(WiFiShimContextRef context) {
  WIFI_SHIM_ENTRY();
  WiFiInterface* interface = _Interface(context);
  if (!interface) return kMXPStatus_NotInitialized;
  interface->disassociate();
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_PreferredNetworksCopy(WiFiShimContextRef context, bool securedOnly,
                                         Ref<Array>* outEntries) {
  WIFI_SHIM_ENTRY();
  WiFiInterface* interface = _Interface(context);
  if (!interface) {
    // Unlike the other calls, this one fills the output on failure too, with an empty array.
    if (outEntries) *outEntries = Array::create();
    return kMXPStatus_NotInitialized;
  }
  if (!outEntries) return kMXPStatus_BadArgument;
  auto entries = Array::create();
  for (const auto& profile : interface->networkProfiles()) {
    if (profile.ssid.empty()) continue;
    // Kind 0 is the open one, mapped to mode 1 by _ProfileSecurityMode.
    if (securedOnly && profile.securityKind == 0) continue;
    const int mode = _ProfileSecurityMode(profile.securityKind);
    // A profile of unknown kind is logged and left out; it doesn't fail the whole list.
    if (mode == 0) {
      WB_LOG(wifi_wlanshim, kLogLevelChatty, "unknown securityMode %d\n", profile.securityKind);
      continue;
    }
    auto entry = Dictionary::create();
    entry->set(kWiFiShim_PreferredNetwork_SSID, wb::MakeString(profile.ssid));
    // Uses the numbering of the scan records' security modes, so WiFiSecurityMode_IsEnterprise and
    // its sibling work on it.
    entry->set(kWiFiShim_PreferredNetwork_SecMode, wb::MakeNumber(mode));
    // A profile without a known time has no such key, so readers must expect it to be missing.
    if (profile.lastConnected)
      entry->set(kWiFiShim_PreferredNetwork_TimeAssociated,
                 wb::Date::create(*profile.lastConnected));
    entries->append(entry);
  }
  *outEntries = entries;
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_CopyAssociationInfoForIfName(const String* ifName, Ref<Dictionary>* outInfo) {
  WIFI_SHIM_ENTRY();
  if (!ifName || ifName->empty()) return kMXPStatus_NotFound;
  if (!outInfo) return kMXPStatus_BadArgument;
  auto service = wb::WiFiService_Shared();
  // Holds a reference of its own for the call, so the interface can't vanish while it is being
  // read.
  auto interface = service ? service->interfaceWithName(ifName->str()) : nullptr;
  if (!interface) return kMXPStatus_NotFound;
  return _CopyAssociationInfoForInterface(interface.get(), outInfo);
}

MXPStatus WiFiShim_CopyCurrentAssociationInfo(WiFiShimContextRef context,
                                              Ref<Dictionary>* outInfo) {
  WIFI_SHIM_ENTRY();
  WiFiInterface* interface = _Interface(context);
  if (!interface) return kMXPStatus_NotInitialized;
  if (!outInfo) return kMXPStatus_BadArgument;
  // Describes the default interface held by the context; the lookup by name above can describe
  // another one.
  return _CopyAssociationInfoForInterface(interface, outInfo);
}

MXPStatus WiFiShim_GetAutoJoinState(WiFiShimContextRef context, bool* outOn) {
  WIFI_SHIM_ENTRY();
  if (!context) return kMXPStatus_NotInitialized;
  if (!outOn) return kMXPStatus_BadArgument;
  *outOn = false;
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_SetAutoJoinState(WiFiShimContextRef, bool) {
  WIFI_SHIM_ENTRY();
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_Cancel(WiFiShimContextRef) {
  WIFI_SHIM_ENTRY();
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_KeychainPasswordCopy(const Dictionary* scanRecord, Ref<String>* outPassword) {
  WIFI_SHIM_ENTRY();
  if (!scanRecord || !outPassword) return kMXPStatus_BadArgument;
  const wb::Value* name = scanRecord->get(kScanInfoKey_SSID);
  const String* networkName = name ? name->asString() : nullptr;
  // Rejects a missing, empty or non-UTF-8 name before _Bytes dereferences it.
  MXPStatus status = _CheckNetworkName(networkName);
  if (status != kMXPStatus_NoError) return status;
  auto service = wb::WiFiService_Shared();
  if (!service) return kMXPStatus_NotFound;
  std::string password;
  int code = service->findPassword(_Bytes(networkName), kPasswordDomainUser, &password);
  // Only a missing item is translated; other service codes pass through unchanged.
  if (code == wb::kWiFiServiceError_ItemNotFound) return kMXPStatus_NotFound;
  if (code != 0) return code;
  // An empty stored password is treated as none, so a join by name asks for one instead of trying
  // an empty one.
  if (password.empty()) return kMXPStatus_NotFound;
  *outPassword = wb::MakeString(password);
  return kMXPStatus_NoError;
}

MXPStatus WiFiShim_KeychainPasswordSet(const String* networkName, const String* password) {
  WIFI_SHIM_ENTRY();
  // Only null is refused. An empty password may be stored, but WiFiShim_KeychainPasswordCopy will
  // then report it as not found.
  if (!password) return kMXPStatus_BadArgument;
  MXPStatus status = _CheckNetworkName(networkName);
  if (status != kMXPStatus_NoError) return status;
  auto service = wb::WiFiService_Shared();
  if (!service) return kMXPStatus_NotFound;
  return service->setPassword(_Bytes(networkName), kPasswordDomainUser, password->str());
}

MXPStatus WiFiShim_KeychainPasswordDelete(const String* networkName) {
  WIFI_SHIM_ENTRY();
  MXPStatus status = _CheckNetworkName(networkName);
  if (status != kMXPStatus_NoError) return status;
  auto service = wb::WiFiService_Shared();
  if (!service) return kMXPStatus_NotFound;
  // The service's code is returned as it is, so a missing item isn't mapped to kMXPStatus_NotFound
  // as it is when copying.
  return service->deletePassword(_Bytes(networkName), kPasswordDomainUser);
}
