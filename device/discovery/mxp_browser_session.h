#pragma once
// MXPBrowserSession finds base stations ("_wavebox._tcp") on the local
// network, and on request in wide-area DNS-SD domains, and tells its owner
// about each one as a browse record (a dictionary: the device's name and
// identity, the services it was seen through with the Wi-Fi network of each
// interface, and its TXT record decoded into typed property values), posted
// on the default local notification center under the owner's "added" or
// "removed" name, from the client queue (the main thread by default). All
// session work runs on its own serial queue; every function may be called
// from any thread.
#include "core/net/network_link_manager.h"
#include "core/wifi/wifi_shim.h"
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"
#include "host/values/value.h"

inline constexpr char kMXPBrowserSession_ServiceType[] = "_wavebox._tcp";

struct MXPBrowserSession;
using MXPBrowserSessionRef = MXPBrowserSession*;  // valid until MXPBrowserSession_Release

// -6705 when a name or the out pointer is missing. Learns the Wi-Fi network
// of each Wi-Fi interface and, when the host has one, follows link changes.
MXPStatus MXPBrowserSession_Create(const char* addedName, const char* removedName, const char* queueLabel,
                                   MXPBrowserSessionRef* outSession);
// Where notifications are posted from; null: the main thread.
void MXPBrowserSession_SetDispatchQueue(MXPBrowserSessionRef session, DispatchQueueRef queue);
// Queue the start of browsing "local." (or every default browse domain) on
// one interface (null: all). A start while browsing does nothing.
MXPStatus MXPBrowserSession_StartBrowse(MXPBrowserSessionRef session, const char* interfaceName);
MXPStatus MXPBrowserSession_StartBrowseEx(MXPBrowserSessionRef session, const char* interfaceName, bool allDomains);
MXPStatus MXPBrowserSession_StopBrowse(MXPBrowserSessionRef session);
// Asks DNS-SD to reconfirm the services of the record's device that are
// bound to an interface. -6705 without session, record or browser; waits for
// the work queued on the session before it (-6709 on the session's queue).
MXPStatus MXPBrowserSession_ReconfirmDevice(MXPBrowserSessionRef session, const wb::Dictionary* record);
// Stops browsing and frees the session once its queue drains; 0 when already released.
MXPStatus MXPBrowserSession_Release(MXPBrowserSessionRef session);
// How many sessions are made and not yet freed (a released session goes once
// its queue has stopped its browse).
size_t MXPBrowserSession_LiveCount();
