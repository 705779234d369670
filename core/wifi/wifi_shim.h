#pragma once
// The only module that talks to the host's Wi-Fi service: open its default
// interface, power state, scans (all networks or one name), joins by scan
// record, disassociation, remembered networks, the current association and
// Wi-Fi password items. The WiFiUtils object owns the one context of the
// process; the password functions need no context. No lock: scans and joins
// block their caller for as long as the service takes, so run them on
// worker threads. Results named Copy are owned by the caller.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

struct WiFiShimContext;
using WiFiShimContextRef = WiFiShimContext*;

// Band selector of scans and filters; the shim scans every band whatever it is.
enum WiFiType : int {
  kWiFiType_None = 0,
  kWiFiType_2_4GHz = 1,
  kWiFiType_5GHz = 2,
  kWiFiType_Both = 3
};

// 2 asks the service to remember the joined network; any other value does not.
using JoinNetworkRememberChoice = int;
inline constexpr JoinNetworkRememberChoice kJoinNetworkRememberChoice_Remember = 2;

inline constexpr char kWiFiShim_LinkChangeNotification[] =
    "com.vanto.Wavebox.WiFiShim.Notification.LinkChange";
inline constexpr char kWiFiShim_PreferredNetwork_SSID[] = "WiFiShim_PreferredNetwork_SSID";
inline constexpr char kWiFiShim_PreferredNetwork_SecMode[] = "WiFiShim_PreferredNetwork_SecMode";
inline constexpr char kWiFiShim_PreferredNetwork_TimeAssociated[] =
    "WiFiShim_PreferredNetwork_TimeAssociated";
// Association info keys ("BSSID" and "SSID_STR" as in scan records).
inline constexpr char kWiFiShim_AssociationKey_APMode[] = "AP_MODE";
inline constexpr char kWiFiShim_AssociationKey_State[] = "STATE";
inline constexpr int kWiFiShim_AssociationState_Associated = 4;

// Opens the service's default interface and starts one link monitor per
// Wi-Fi interface. -6705 without an out-parameter; -6727 without a Wi-Fi
// service or interface; -6728 when a monitor cannot be made; a monitor's
// status when it cannot start. Nothing is returned on failure.
MXPStatus WiFiShim_Create(WiFiShimContextRef* outContext);
MXPStatus WiFiShim_Release(WiFiShimContextRef context);  // -6705 without a context

bool WiFiShim_WiFiIsOn(WiFiShimContextRef context);
MXPStatus WiFiShim_ClearScanCache(WiFiShimContextRef context);  // nothing to clear: -6718 or 0
MXPStatus WiFiShim_GetIfListCopy(WiFiShimContextRef context, wb::Ref<wb::Array>* outNames);
MXPStatus WiFiShim_CopyLinkStatus(WiFiShimContextRef context, wb::Ref<wb::Dictionary>* outStatus);

// Up to 20 attempts; a broad scan that finds nothing waits one second before
// the next. 0 with no array when nothing was found. -6718 without a context
// or interface; -6705 without an out-parameter; the service's error code.
MXPStatus WiFiShim_ScanInfo(WiFiShimContextRef context, const wb::String* networkName,
                            WiFiType type, wb::Ref<wb::Array>* outRecords);
// -6718; -6705 without a record; the service's code, with -25299 as 0 and
// -3900, -3912, -3924 as -16 (password needed or wrong).
MXPStatus WiFiShim_JoinNetwork(WiFiShimContextRef context, const wb::Dictionary* scanRecord,
                               const wb::String* password, JoinNetworkRememberChoice remember);
// Scans for the name and joins its first record; without a password a
// secured network takes the stored one (-16 when none is stored).
MXPStatus WiFiShim_JoinNetworkNamedAndCopyScanInfo(WiFiShimContextRef context,
                                                   const wb::String* networkName,
                                                   const wb::String* password, WiFiType type,
                                                   JoinNetworkRememberChoice remember,
                                                   wb::Ref<wb::Dictionary>* outScanRecord);
MXPStatus WiFiShim_Dissassociate(WiFiShimContextRef context);
// Remembered networks as preferred-network entries. -6718 without a context
// or interface (an empty array still goes to a given out-parameter); -6705.
MXPStatus WiFiShim_PreferredNetworksCopy(WiFiShimContextRef context, bool securedOnly,
                                         wb::Ref<wb::Array>* outEntries);
// -6727 without a name, a service or such an interface; -6705.
MXPStatus WiFiShim_CopyAssociationInfoForIfName(const wb::String* ifName,
                                                wb::Ref<wb::Dictionary>* outInfo);
MXPStatus WiFiShim_CopyCurrentAssociationInfo(WiFiShimContextRef context,
                                              wb::Ref<wb::Dictionary>* outInfo);
// The auto-join state is always off; setting it and cancelling have no effect.
MXPStatus WiFiShim_GetAutoJoinState(WiFiShimContextRef context, bool* outOn);
MXPStatus WiFiShim_SetAutoJoinState(WiFiShimContextRef context, bool on);
MXPStatus WiFiShim_Cancel(WiFiShimContextRef context);

// Wi-Fi password items of the user's domain, by network name. -6705 for
// missing arguments or an empty name; -6732 when the name is not UTF-8;
// -6727 when nothing is stored; otherwise the store's status.
MXPStatus WiFiShim_KeychainPasswordCopy(const wb::Dictionary* scanRecord,
                                        wb::Ref<wb::String>* outPassword);
MXPStatus WiFiShim_KeychainPasswordSet(const wb::String* networkName, const wb::String* password);
MXPStatus WiFiShim_KeychainPasswordDelete(const wb::String* networkName);
