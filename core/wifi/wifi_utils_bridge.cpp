/*
 * Forwards plain calls to WiFiUtils and turns its empty results into status codes. Functions that
 * need the object's own state fetch it with sharedInstance(); those that only read a given record
 * call static members and fetch no object. The status-returning functions check their arguments
 * first, then the object where they use one, and pass the result through one shared helper, so an
 * out-parameter is written only on success.
 */
#include "core/wifi/wifi_utils_bridge.h"

#include "core/wifi/wifi_utils.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// The result of a look-up that answers nothing on failure.
template <class T>
MXPStatus _Hand(Ref<T> result, Ref<T>* out) {
  // On failure *out keeps whatever the caller had in it, so a caller must go by the status and not
  // by the pointer.
  if (!result) return kMXPStatus_NotFound;
  *out = std::move(result);
  return kMXPStatus_NoError;
}

}  // namespace

bool WiFiUtilsBridge_IsPowerOn() { return WiFiUtils::sharedInstance()->waveboxIsOn(); }

MXPStatus WiFiUtilsBridge_CopyIfList(Ref<Array>* outNames) {
  // Checked before the object is fetched, so a bad call does not create it.
  if (!outNames) return kMXPStatus_BadArgument;
  WiFiUtils* utils = WiFiUtils::sharedInstance();
  if (!utils) return kMXPStatus_NotInitialized;
  // Only a null result becomes kMXPStatus_NotFound; an array without entries still counts as an
  // answer.
  return _Hand(utils->getIfList(), outNames);
}

MXPStatus WiFiUtilsBridge_CopyLinkStatus(Ref<Dictionary>* outStatus) {
  if (!outStatus) return kMXPStatus_BadArgument;
  WiFiUtils* utils = WiFiUtils::sharedInstance();
  if (!utils) return kMXPStatus_NotInitialized;
  return _Hand(utils->getLinkStatus(), outStatus);
}

MXPStatus WiFiUtilsBridge_CopyAssociationInfoForIfName(const String* ifName,
                                                       Ref<Dictionary>* outInfo) {
  // A null name is refused here, so null cannot be used to ask for some default interface.
  if (!ifName || !outInfo) return kMXPStatus_BadArgument;
  WiFiUtils* utils = WiFiUtils::sharedInstance();
  if (!utils) return kMXPStatus_NotInitialized;
  return _Hand(utils->associationInfoForIfName(ifName), outInfo);
}

bool WiFiUtilsBridge_NetworkIsSecure(const Dictionary* record, int* outSecMode,
                                     bool* outIsEnterprise) {
  return WiFiUtils::networkIsSecureSecModeIsEnterprise(record, outSecMode, outIsEnterprise);
}

MXPStatus WiFiUtilsBridge_CopyNetworkPassword(const Dictionary* record, Ref<String>* outPassword) {
  if (!outPassword) return kMXPStatus_NotInitialized;
  return _Hand(WiFiUtils::getNetworkPassword(record), outPassword);
}

bool WiFiUtilsBridge_ScanInfoIsIBSS(const Dictionary* r) { return WiFiUtils::scanInfoIsIBSS(r); }
// A caller that lets go of the record must take its own reference to the name first.
const String* WiFiUtilsBridge_ScanInfoNetworkName(const Dictionary* r) {
  return WiFiUtils::scanInfoNetworkName(r);
}
const String* WiFiUtilsBridge_ScanInfoBSSIDStr(const Dictionary* r) {
  return WiFiUtils::scanInfoBSSIDStr(r);
}
bool WiFiUtilsBridge_ScanInfoIsUnconfigured(const Dictionary* r) {
  return WiFiUtils::scanInfoIsUnconfigured(r);
}
bool WiFiUtilsBridge_ScanInfoIsSTAOnly(const Dictionary* r) {
  return WiFiUtils::scanInfoIsSTAOnly(r);
}
bool WiFiUtilsBridge_ScanInfoIsGuestNetwork(const Dictionary* r) {
  return WiFiUtils::scanInfoIsGuestNetwork(r);
}
bool WiFiUtilsBridge_ScanInfoIsWPA3(const Dictionary* r) { return WiFiUtils::scanInfoIsWPA3(r); }
int WiFiUtilsBridge_ScanInfoDeviceKind(const Dictionary* r) {
  return WiFiUtils::scanInfoDeviceKind(r);
}
int WiFiUtilsBridge_ScanInfoVantoProductID(const Dictionary* r) {
  return WiFiUtils::scanInfoVantoProductID(r);
}
bool WiFiUtilsBridge_ScanInfoCanJoin5GHzNetworks(const Dictionary* r) {
  return WiFiUtils::scanInfoCanJoin5GHzNetworks(r);
}
bool WiFiUtilsBridge_ScanInfoCanJoinWPA3Networks(const Dictionary* r) {
  return WiFiUtils::scanInfoCanJoinWPA3Networks(r);
}
bool WiFiUtilsBridge_ScanInfoIs5GHz(const Dictionary* r) { return WiFiUtils::scanInfoIs5GHz(r); }
// Returns a Ref, unlike the borrowed strings above, so the data can outlive the record.
Ref<wb::Data> WiFiUtilsBridge_ScanInfoWaveboxUniqueIdentifier(const Dictionary* r) {
  return WiFiUtils::scanInfoWaveboxUniqueIdentifier(r);
}

// Needs the shared object because the search runs over the records it holds; a null Ref means no
// match.
Ref<Dictionary> WiFiUtilsBridge_ScanInfoForName(const String* name, WiFiType type) {
  return WiFiUtils::sharedInstance()->scanInfoForName(name, type);
}

Ref<Dictionary> WiFiUtilsBridge_ScanInfoForMACAddress(const String* address) {
  return WiFiUtils::sharedInstance()->scanInfoForMACAddress(address);
}

// Works on the caller's records alone, so the object's table plays no part.
Ref<Array> WiFiUtilsBridge_CopyFilteredNetworks(const Array* records, uint32_t ignoreOptions) {
  return WiFiUtils::copyFilteredNetworksIgnoreOptions(records, ignoreOptions);
}

bool WiFiUtilsBridge_NetworkShouldBeIgnored(const Dictionary* record, uint32_t ignoreOptions) {
  return WiFiUtils::networkShouldBeIgnored(record, ignoreOptions);
}
