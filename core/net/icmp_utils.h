#pragma once
// ICMPUtils: ICMP echo ("ping") of IPv4 hosts over one socket for the
// process: an unprivileged ICMP datagram socket where the system allows it,
// else a raw ICMP socket (which needs privilege). Every echo reply to a
// request of ours calls the one callback on the main thread with status 0 and
// the replying address. CreateSocket on the main thread; PingIPv4Host from
// any thread. Both go through a replaceable back end: the socket one unless
// a test installed its own.
#include "host/status.h"

#include <cstdint>

// Runs on the main thread; `address` is IPv4 in network order.
using ICMPUtilsCallback = void (*)(MXPStatus status, uint32_t address);

// -6719 when the socket is open already; the system's error (-6700 when it
// gives none) when neither socket kind may be opened: ping is unavailable.
// The socket stays open for the life of the process.
MXPStatus ICMPUtils_CreateSocket(ICMPUtilsCallback callback);
// Sends one echo request to `address` (network order). -6718 without a
// socket; the system's error (-6700 when it gives none) for a failed or short
// send.
MXPStatus ICMPUtils_PingIPv4Host(uint32_t address);

// What the two calls above do. The socket back end serves the program; a
// test installs another (testing/icmp_recording records each request and
// scripts the replies) so that it sends nothing.
class ICMPUtilsBackend {
 public:
  virtual ~ICMPUtilsBackend() = default;
  virtual MXPStatus createSocket(ICMPUtilsCallback callback) = 0;
  virtual MXPStatus pingIPv4Host(uint32_t address) = 0;
};

// Installs `backend` (not owned; it stays valid until it is uninstalled);
// nullptr restores the socket back end. Install while no call is running.
void ICMPUtils_InstallBackend(ICMPUtilsBackend* backend);
