#pragma once
// The short device operations of the configuration engine: each entry point
// queues one worker on the context's serial queue and posts report 25; the
// worker calls the device and posts report 26 with its status, the
// operation's number and, for some, a result dictionary. None of them
// claims the task state: they run behind whatever the queue holds.
//
// Threads: entry points on the caller's thread (the main thread in
// practice), workers on the serial queue.
#include "engines/configuration/bs_configuration.h"

#include <cstdint>

// The numbers report 26 carries.
enum eBSConfigurationRPC : int64_t {
  eBSConfigurationRPC_RefreshClientListAndSystemInterfaces = 1,
  eBSConfigurationRPC_StartRemoteBrowse = 2,
  eBSConfigurationRPC_RefreshBSSetting = 3,
  eBSConfigurationRPC_DisconnectAllDiskUsers = 4,
  eBSConfigurationRPC_RenewDHCPLease = 5,
  eBSConfigurationRPC_WPSStart = 6,
  eBSConfigurationRPC_WPSStop = 7,
  eBSConfigurationRPC_WPSAllowClient = 8,
};

// Request keys.
inline constexpr char kAsyncParam_RemoteBrowse_Domain[] = "kAsyncParam_RemoteBrowse_Domain";
inline constexpr char kAsyncParam_RemoteBrowse_Service[] = "kAsyncParam_RemoteBrowse_Service";
inline constexpr char kAsyncParam_DisconnectMessage[] = "kAsyncParam_DisconnectMessage";
inline constexpr char kAsyncParam_WPSStart_UsePIN[] = "kAsyncParam_WPSStart_UsePIN";
inline constexpr char kAsyncParam_WPSStart_DayPass[] = "kAsyncParam_WPSStart_DayPass";
inline constexpr char kAsyncParam_WPSStart_Timeout[] = "kAsyncParam_WPSStart_Timeout";
inline constexpr char kAsyncParam_WPSAllowClient_PIN[] = "kAsyncParam_WPSAllowClient_PIN";

// The WPS window when a start names none, in seconds.
inline constexpr uint32_t kBSConfiguration_WPSDefaultTimeoutSecs = 300;
// The lifetime of an admitted client's ticket: a day with a day pass, else
// unlimited (all 32 bits set).
inline constexpr int32_t kBSConfiguration_WPSDayPassTTL = 86400;
inline constexpr int32_t kBSConfiguration_WPSUnlimitedTTL = -1;

// Every entry point: -6705 for a bad context, one without queue or group, or
// a missing required argument; a request that cannot be built gives its
// failure; else the worker is queued, report 25 posted and 0 returned.

// Re-reads the client list ("raSL"), then the system interfaces; report 26
// carries the interfaces' "data" (-6727 without).
MXPStatus BSConfiguration_RPCRefreshClientListAndSystemInterfacesAsync(BSConfigurationContextRef context);
// The device browses `domain` for `service`; report 26 carries the call's
// result (-6735 on a device without "rbjr").
MXPStatus BSConfiguration_RPCStartRemoteBrowseAsync(BSConfigurationContextRef context, const char* domain,
                                                    const char* service);
// Re-reads one setting (not 0); report 26 carries
// {"kBSConfigurationRefreshBSSettingKey_Value": its value now}.
MXPStatus BSConfiguration_RPCRefreshBSSettingAsync(BSConfigurationContextRef context, MXPPropertyCode setting);
// Without a message the device function is called without one.
MXPStatus BSConfiguration_RPCDisconnectAllDiskUsersWithMessageAsync(BSConfigurationContextRef context,
                                                                   const char* message);
MXPStatus BSConfiguration_RPCRenewDHCPLeaseAsync(BSConfigurationContextRef context);
// A time-out of 0 names none: the device is given 300 seconds. The day pass
// is kept for the admit-client requests that follow.
MXPStatus BSConfiguration_RPCWPSStartAsync(BSConfigurationContextRef context, bool usePIN, bool dayPass,
                                           uint32_t timeoutSecs);
// Stops WPS; then, when timed access is on, re-reads "tACL" and reports a
// changed list (32) before report 26.
MXPStatus BSConfiguration_RPCWPSStopAsync(BSConfigurationContextRef context);
// Admits the client of `pin` (required, not empty in the worker: -6728).
MXPStatus BSConfiguration_RPCWPSAllowClientAsync(BSConfigurationContextRef context, const char* pin);
