#pragma once
// A monitoring channel: one connection kept open to a base station, on which
// the device pushes events (system-flag changes, watched properties, remote
// browse answers). A reader thread reads them and delivers each one
// synchronously on the main thread to the owner's callback. Stop may be
// called from any thread, also from inside the callback; the channel frees
// itself on the main thread once no delivery is under way.
#include "device/mxp/mxp_client.h"
#include "host/values/value.h"

#include <cstddef>

struct MXPMonitoringClient;
using MXPMonitoringClientRef = MXPMonitoringClient*;

// Called on the main thread with status 0 and the event, borrowed for the call.
using MXPMonitoringCallback = void (*)(MXPStatus status, const wb::Dictionary& event, void* context);

// The largest event body the channel accepts; device events are far smaller.
inline constexpr uint32_t kMXPMaxMonitoringEventSize = 4u << 20;

MXPStatus MXPMonitoringClient_Create(MXPMonitoringClientRef* outChannel, const char* host, const char* password,
                                     MXPClientOptions options, const wb::Dictionary* filter,
                                     MXPMonitoringCallback callback, void* context);
// kMXPStatus_BadArgument without a channel, kMXPStatus_BadReference for a
// wrong tag, kMXPStatus_AlreadyStopped the second time. The channel must not
// be used after this call.
MXPStatus MXPMonitoringClient_Stop(MXPMonitoringClientRef channel);
// How many channels are made and not yet freed (a stopped channel frees
// itself on a later turn of the main loop).
size_t MXPMonitoringClient_LiveCount();
