#pragma once
// Plain functions over the shared WiFiUtils object for the modules that do
// not use the object interface (the link monitor, the engines, the device
// model). The ones that take no record make the object on first use; record
// results are borrowed from the record or shared, owned results say Copy.
// Any thread may call, as for the object's look-ups.
#include "core/wifi/wifi_shim.h"
#include "host/status.h"
#include "host/values/value.h"

bool WiFiUtilsBridge_IsPowerOn();
// -6705 without an out-parameter, -6718 without the object, -6727 when there is nothing.
MXPStatus WiFiUtilsBridge_CopyIfList(wb::Ref<wb::Array>* outNames);
MXPStatus WiFiUtilsBridge_CopyLinkStatus(wb::Ref<wb::Dictionary>* outStatus);
MXPStatus WiFiUtilsBridge_CopyAssociationInfoForIfName(const wb::String* ifName,
                                                       wb::Ref<wb::Dictionary>* outInfo);
bool WiFiUtilsBridge_NetworkIsSecure(const wb::Dictionary* record, int* outSecMode,
                                     bool* outIsEnterprise);
// -6718 without an out-parameter, -6727 when nothing is stored.
MXPStatus WiFiUtilsBridge_CopyNetworkPassword(const wb::Dictionary* record,
                                              wb::Ref<wb::String>* outPassword);

bool WiFiUtilsBridge_ScanInfoIsIBSS(const wb::Dictionary* record);
const wb::String* WiFiUtilsBridge_ScanInfoNetworkName(const wb::Dictionary* record);
const wb::String* WiFiUtilsBridge_ScanInfoBSSIDStr(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoIsUnconfigured(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoIsSTAOnly(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoIsGuestNetwork(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoIsWPA3(const wb::Dictionary* record);
int WiFiUtilsBridge_ScanInfoDeviceKind(const wb::Dictionary* record);
int WiFiUtilsBridge_ScanInfoVantoProductID(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoCanJoin5GHzNetworks(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoCanJoinWPA3Networks(const wb::Dictionary* record);
bool WiFiUtilsBridge_ScanInfoIs5GHz(const wb::Dictionary* record);
wb::Ref<wb::Data> WiFiUtilsBridge_ScanInfoWaveboxUniqueIdentifier(const wb::Dictionary* record);

wb::Ref<wb::Dictionary> WiFiUtilsBridge_ScanInfoForName(const wb::String* name, WiFiType type);
wb::Ref<wb::Dictionary> WiFiUtilsBridge_ScanInfoForMACAddress(const wb::String* address);
wb::Ref<wb::Array> WiFiUtilsBridge_CopyFilteredNetworks(const wb::Array* records,
                                                        uint32_t ignoreOptions);
bool WiFiUtilsBridge_NetworkShouldBeIgnored(const wb::Dictionary* record, uint32_t ignoreOptions);
