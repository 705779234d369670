/*
 * Delivers the datagrams of a socket to a handler on the main thread. Attaching makes the
 * descriptor non-blocking and creates a read source, whose every wake-up reads until the queue is
 * empty; closing undoes both.
 */
#include "core/net/main_thread_datagram_socket.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"

#include <cerrno>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(main_thread_datagram_socket, "main_thread_datagram_socket", kLogLevelOff, 0);

// An interrupted read is repeated; an error other than "none left" ends the pass.
static void __MainThreadDatagramSocket_Readable(int fd, size_t bufferSize, const MainThreadDatagramHandler& handler) {
  // One buffer serves the whole pass, so a handler must copy what it wants to keep.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bufferSize]);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // `MSG_TRUNC` returns the datagram's full length: 300 bytes read into 256 give 300, and the
    // handler gets 256 with the truncated flag.
    const ssize_t n = recvfrom(fd, buffer.get(), bufferSize, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        WB_LOG(main_thread_datagram_socket, kLogLevelNotice, "### datagram read failed: %#m\n", errno);
      }
      return;
    }
    const bool truncated = static_cast<size_t>(n) > bufferSize;
    handler(buffer.get(), truncated ? bufferSize : static_cast<size_t>(n), truncated, from);
  }
}

// Takes over `fd`: it is closed on failure, and stored only on success.
MXPStatus MainThreadDatagramSocket_Attach(MainThreadDatagramSocket* socket, int fd, size_t bufferSize,
                                          MainThreadDatagramHandler handler) {
  // Must succeed first, or the read that finds the queue empty would block the main thread.
  MXPStatus status = Socket_SetNonBlocking(fd, true);
  if (status == kMXPStatus_NoError) {
    socket->source = ReadSource_CreateOnMainThread(fd, [fd, bufferSize, handler = std::move(handler)] {
      __MainThreadDatagramSocket_Readable(fd, bufferSize, handler);
    });
    if (!socket->source) status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(main_thread_datagram_socket, kLogLevelError, "### datagram socket set-up: %#m\n", status);
    close(fd);
    return status;
  }
  socket->fd = fd;
  return kMXPStatus_NoError;
}

void MainThreadDatagramSocket_Close(MainThreadDatagramSocket taken) {
  // Cancelled before the close, so the source never watches a descriptor number that may have been
  // reused.
  if (taken.source) ReadSource_Cancel(taken.source);
  if (taken.fd >= 0) close(taken.fd);
}
