#pragma once
// ReverseDNSQuery: asks a device on the local network for its own host name
// by sending a unicast PTR query for its IPv4 address to UDP port 5353 of
// that address, where its multicast-DNS responder answers. One socket for the
// process, read on the main thread; each answer that comes from an address
// queried, with that query's identifier, is handed to the one callback.
// Start and Stop on the main thread; SendPTRQuery from any thread.
#include "host/status.h"

#include <cstdint>

// Runs on the main thread; both texts are borrowed for the call.
using ReverseDNSQueryCallback = void (*)(void* context, const char* addressText, const char* hostName);

// -6719 when started already (the first socket and callback stay); the
// system's error (-6700 when it gives none) when the socket cannot be opened
// or bound.
MXPStatus ReverseDNSQuery_Start(ReverseDNSQueryCallback callback, void* context);
// Closes the socket; nothing when not started. Returns 0.
MXPStatus ReverseDNSQuery_Stop();
// Sends one query to `address` (network order). -6718 when not started; the
// system's error (-6700 when it gives none) for a failed or short send.
MXPStatus ReverseDNSQuery_SendPTRQuery(uint32_t address);
