#pragma once
// Waits of an engine's worker for outside events: a change of the host's
// Wi-Fi link, DNS-SD advertisements of base stations, and a device's system
// flags. Each wait runs on a question context that is not posted: the worker
// starts the wait, blocks in BSAssistant_Wait and reads the final result,
// which the end of the wait delivers exactly as an answer would. A time-out
// is a one-shot timer on the shared concurrent queue whose handler hops to
// the main thread. At most one timer-based wait runs on a question context.
//
// Threads: start on the worker; the link and TXT notifications are handled
// on the main thread, where they are posted; a stop may come from the
// worker, a notification or the timer, and only the first one ends the wait
// (it cancels the timer through DispatchTimer_Cancel and delivers the
// status). Stop every wait before releasing its question context.
#include "device/bsref/bsref.h"
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/status.h"

#include <cstdint>

// The names the browse wait's discovery session posts under.
inline constexpr char kBSAssistant_BrowseUpdatedNotification[] = "com.vanto.hailnet.txt.BaseAssistant.Updated";
inline constexpr char kBSAssistant_BrowseRemovedNotification[] = "com.vanto.hailnet.txt.BaseAssistant.Removed";

// Link-change wait. Parameters: kBSAssistantCallback_Number (seconds, at
// least 1) and optionally kBSAssistantCallback_String (the Wi-Fi network to
// wait for). It ends with 0 once the link is up on exactly that network (or,
// without a name, once the host is on no network), with -6722 when the
// seconds pass. Start failures are delivered as the final result at once and
// returned: -6718, -6705 without parameters, -6721 when the context has a
// wait already, -6710 below one second.
MXPStatus __BSAssistant_LinkChangeCallbackStart(AssistantCallbackContextRef question);
// Ends the wait: delivers the status unless it is -6723. -6718 for a bad
// context; -6724 when no link-change wait runs (it ended already).
MXPStatus _BSAssistant_LinkChangeCallbackStopWithResult(AssistantCallbackContextRef question, MXPStatus status);

// Browse wait. Parameters: kBSAssistantCallback_Number (seconds),
// kBSAssistantCallback_Boolean (every domain, else "local." only),
// kBSAssistantCallback_BrowseRecords (the mutable array that collects the
// records), optionally kBSAssistantCallback_String (the MAC address to stop
// at) and kBSAssistantCallback_HailnetSeed (a seed the stop record must not
// have). Without a stop MAC it ends with -6722 once five seconds pass without
// a change (or the limit does); with one, with 0 at that device, or with
// -6730 when it still advertises the old seed (it is then reconfirmed).
// Start failures are delivered as the final result and returned, as for the
// link-change wait (-6710 below one second; -6728 without a session).
MXPStatus _BSAssistant_HailnetBrowseCallbackStart(AssistantCallbackContextRef question);
MXPStatus _BSAssistant_HailnetBrowseCallbackStopWithResult(AssistantCallbackContextRef question, MXPStatus status);

// Polls the Wi-Fi link status once a second, for up to 10 seconds, until one
// IPv6 address is no longer tentative (flag 0x2); ends early when there is no
// status, no IPv6 state or no address flags, or the context is cancelled.
void _BSAssistant_WaitForIPv6Flags(AssistantContextRef context);

// System-flag monitor: answers the question context with 0 once the device's
// "syFl" has a bit of the mask set, checking once per monitoring event, one
// check at a time on its serial queue; events during a check are dropped.
struct AssistantMonitoringContext;
using AssistantMonitoringContextRef = AssistantMonitoringContext*;

// -6718 bad question context; -6705 without out, mask or device; -6735 when
// the device lacks "AMon" (no session is opened); -6728; else the status of
// opening the device's monitoring session. The caller stops the device's
// monitoring (BSStopMonitoring) and then releases the monitor.
MXPStatus BSAssistant_MonitorBaseForMXPSystemFlagTrue(AssistantCallbackContextRef question, BSRef device,
                                                     uint32_t mask, AssistantMonitoringContextRef* outMonitor);
// -6718 for a bad monitor. Waits for a check in progress, then frees it.
MXPStatus BSAssistant_AssistantMonitoringContext_Release(AssistantMonitoringContextRef monitor);
