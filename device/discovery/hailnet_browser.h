#pragma once
// HailnetBrowser turns DNS-SD browsing of one service type into a list of
// devices: it follows the TXT record of every instance, derives a device
// identity from it (or from the instance name), groups the instances of one
// device (seen once per interface and domain) and reports each device as one
// record: added or changed, removed, and a last event when browsing stops.
// All browser state lives on the browser's own serial queue; events run on
// the event queue (the main thread by default) with a record of their own.
// Every function may be called from any thread.
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <functional>

enum : uint32_t {
  kHailnetEvent_AddedOrChanged = 1,
  kHailnetEvent_Removed = 2,
  kHailnetEvent_Stopped = 3,  // no record
};

// The record is null for kHailnetEvent_Stopped.
using HailnetEventHandler = std::function<void(uint32_t eventType, const wb::Ref<wb::Dictionary>& record)>;

struct HailnetBrowser;
using HailnetBrowserRef = HailnetBrowser*;  // owned by its creator until HailnetBrowser_Delete

// The queue is labelled with `label` or "HailnetBrowser". -6705 without an out pointer.
MXPStatus HailnetBrowser_Create(HailnetBrowserRef* outBrowser, const char* label);
// Where events run; null: the main thread.
void HailnetBrowser_SetDispatchQueue(HailnetBrowserRef browser, DispatchQueueRef queue);
void HailnetBrowser_SetEventHandler(HailnetBrowserRef browser, HailnetEventHandler handler);
// Copies the texts and queues the start; a DNS-SD failure is logged on the
// browser queue. A null domain browses the default browse domains; a null
// interface name, every interface. -6705 without browser or type.
MXPStatus HailnetBrowser_Start(HailnetBrowserRef browser, const char* serviceType, const char* domain,
                               const char* interfaceName, uint32_t browseFlags);
// Queues a stop: every device and service is forgotten; when browsing had
// started, kHailnetEvent_Stopped follows.
void HailnetBrowser_Stop(HailnetBrowserRef browser);
// Stops (waiting for the stop unless called on the browser queue), then frees
// the browser on its queue. The handle is invalid once this returns.
void HailnetBrowser_Delete(HailnetBrowserRef browser);
// Queues a reconfirmation of the PTR records of the record's device
// ("deviceID"); services on no particular interface are skipped when
// `boundServicesOnly`.
void HailnetBrowser_ReconfirmDevice(HailnetBrowserRef browser, const wb::Dictionary* record, bool boundServicesOnly);
