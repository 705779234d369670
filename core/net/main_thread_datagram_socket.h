#pragma once
// A datagram socket that a process-wide service keeps open and reads on the
// main thread: non-blocking, watched by a read source whose handler is given
// every datagram waiting, one at a time, until none is left. The record
// belongs to the service, which guards it with its own lock; the handler runs
// without that lock.
#include "host/runtime/read_source.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#include <netinet/in.h>

struct MainThreadDatagramSocket {
  int fd = -1;
  ReadSourceRef source;
};

// `truncated`: the datagram was longer than the read buffer and is cut to it.
using MainThreadDatagramHandler =
    std::function<void(const uint8_t* datagram, size_t length, bool truncated, const sockaddr_in& from)>;

// Takes `fd` (closed again on failure) and reads it in `bufferSize` pieces.
// A status of Socket_SetNonBlocking, or -6728 when no read source is made.
MXPStatus MainThreadDatagramSocket_Attach(MainThreadDatagramSocket* socket, int fd, size_t bufferSize,
                                          MainThreadDatagramHandler handler);
// Cancels the read source, then closes the socket. `taken` is moved out of the
// service's record under its lock and closed after the lock is let go, since
// a handler still running may need it. Not from inside the handler.
void MainThreadDatagramSocket_Close(MainThreadDatagramSocket taken);
