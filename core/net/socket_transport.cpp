/*
 * Moves bytes through a non-blocking socket, with a time-out and a way for another thread to stop
 * the operation. A transport is created, given a connected socket, used and deleted; it owns the
 * socket and a pipe used for cancelling. Each transfer tries the system call first and waits in
 * poll when the kernel reports that it would block. The poll also watches the pipe, so a cancel
 * wakes a waiting transfer, and cancellation is permanent for that transport.
 */
#include "core/net/socket_transport.h"

#include "host/runtime/clock.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace {

// Must be called before anything else can change errno. A zero errno is replaced, since returning
// 0 would read as success.
MXPStatus _Errno() { return errno ? errno : kMXPStatus_ConversionFailed; }

bool _IsValid(SocketTransportRef t) { return t && t->tag == kSocketTransportTag; }

// The order decides what is reported: a cancelled transport that has no socket answers Cancelled,
// not NotReady.
MXPStatus _EntryCheck(SocketTransportRef t) {
  if (!_IsValid(t)) return kMXPStatus_BadReference;
  if (t->cancelled) return kMXPStatus_Cancelled;
  if (t->socket < 0) return kMXPStatus_NotReady;
  return kMXPStatus_NoError;
}

// Storing -1 makes a second call harmless; otherwise it could close a descriptor that has since
// been given the same number.
void _Close(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Drops `n` sent bytes from the front of a segment list.
void _Consume(iovec** segments, int* count, size_t n) {
  // With segments of 10, 20 and 5 bytes and n = 15, the first is dropped and the second keeps its
  // last 15 bytes. Because of >=, segments of length zero at the front are dropped too, even when
  // n is 0.
  while (*count > 0 && n >= (*segments)->iov_len) {
    n -= (*segments)->iov_len;
    ++*segments;
    --*count;
  }
  // Return before the lines below, which would otherwise write to an element past the end of the
  // list.
  if (*count == 0) {
    *segments = nullptr;
    return;
  }
  (*segments)->iov_base = static_cast<char*>((*segments)->iov_base) + n;
  (*segments)->iov_len -= n;
}

// MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal. Callers cap `count` at
// IOV_MAX, because the kernel refuses longer lists.
ssize_t _SendSegments(int socket, iovec* segments, int count, int flags) {
  msghdr message{};
  message.msg_iov = segments;
  message.msg_iovlen = static_cast<size_t>(count);
  return sendmsg(socket, &message, flags | MSG_NOSIGNAL);
}

// sendfile has no flag against SIGPIPE: hold the signal back for this thread
// and swallow one raised by the call.
ssize_t _SendFileNoSignal(int socket, int fileDescriptor, off_t* offset, size_t count) {
  sigset_t pipeSet, oldSet;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  // A SIGPIPE already pending belongs to someone else and must stay pending. This has to be known
  // before the call, because ordinary signals do not queue and a second one could not be told
  // apart.
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
  ssize_t n = sendfile(socket, fileDescriptor, offset, count);
  const int savedErrno = errno;
  if (n < 0 && savedErrno == EPIPE && !alreadyPending) {
    // A zero time-out takes the signal if it is there and returns at once if it is not.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // The old mask comes back after the signal has been taken; the other way round, it would be
  // delivered on unblocking. errno is then restored, because the caller chooses between retrying,
  // waiting and failing by it.
  pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
  errno = savedErrno;
  return n;
}

}  // namespace

MXPStatus SocketTransport_Create(SocketTransportRef* outTransport) {
  auto* t = new (std::nothrow) SocketTransport{};
  if (!t) return kMXPStatus_NoMemory;
  t->tag = kSocketTransportTag;
  // 0 is a valid descriptor, so -1 stands for none. All three are set before pipe2 so that the
  // failure path can call SocketTransport_Delete without closing anything.
  t->socket = -1;
  t->cancelPipeRead = -1;
  t->cancelPipeWrite = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Saved before the clean-up, which could change errno.
    MXPStatus status = _Errno();
    SocketTransport_Delete(t);
    return status;
  }
  t->cancelPipeRead = fds[0];
  t->cancelPipeWrite = fds[1];
  t->read = SocketTransport_Read;
  t->write = SocketTransport_Write;
  t->writev = SocketTransport_WriteV;
  t->sendfile = SocketTransport_SendFile;
  *outTransport = t;
  return kMXPStatus_NoError;
}

// Closes the socket as well, so whoever handed it over must not close it again. No other thread
// may still be inside a call on this transport, since its memory is freed here.
MXPStatus SocketTransport_Delete(SocketTransportRef t) {
  if (!_IsValid(t)) return kMXPStatus_BadReference;
  _Close(&t->socket);
  _Close(&t->cancelPipeRead);
  _Close(&t->cancelPipeWrite);
  t->tag = 0;
  delete t;
  return kMXPStatus_NoError;
}

int SocketTransport_GetNativeSocket(SocketTransportRef t) { return _IsValid(t) ? t->socket : -1; }

MXPStatus SocketTransport_Cancel(SocketTransportRef t) {
  if (!_IsValid(t)) return kMXPStatus_BadReference;
  // The exchange lets just the first caller write; later calls succeed without doing anything. The
  // flag is set before the byte, so a thread woken by the pipe already sees it.
  if (t->cancelled.exchange(true)) return kMXPStatus_NoError;
  const char byte = 'Q';
  ssize_t n;
  do {
    // Nothing here reads the byte back, so the pipe stays readable and later polls wake at once as
    // well.
    n = write(t->cancelPipeWrite, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? kMXPStatus_NoError : _Errno();
}

// Takes ownership on success alone; after any error the caller still has to close `socket`.
// Non-blocking mode is forced because the transfer loops rely on EAGAIN to reach their cancellable
// wait. The previous socket is closed once the new one has been accepted.
MXPStatus SocketTransport_SetSocket(SocketTransportRef t, int socket) {
  if (!_IsValid(t)) return kMXPStatus_BadReference;
  if (t->cancelled) return kMXPStatus_Cancelled;
  if (socket < 0) return kMXPStatus_BadArgument;
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return _Errno();
  _Close(&t->socket);
  t->socket = socket;
  return kMXPStatus_NoError;
}

MXPStatus SocketTransport_Wait(SocketTransportRef t, int descriptor, int mode, int32_t timeoutSecs) {
  if (!_IsValid(t)) return kMXPStatus_BadReference;
  if (t->cancelled) return kMXPStatus_Cancelled;
  if (descriptor < 0) return kMXPStatus_NotReady;
  short events;
  switch (mode) {
    case kSocketTransportWait_Readable: events = POLLIN; break;
    case kSocketTransportWait_Writable: events = POLLOUT; break;
    case kSocketTransportWait_Either: events = POLLIN | POLLOUT; break;
    default: return kMXPStatus_BadArgument;
  }
  pollfd fds[2] = {{t->cancelPipeRead, POLLIN, 0}, {descriptor, events, 0}};
  // Fixed once, before the loop, so that interrupting signals do not extend the wait. A negative
  // time-out means no limit.
  const MonotonicTime deadline =
      timeoutSecs < 0 ? kClockDistantFuture : Clock_DeadlineAfter(std::chrono::seconds(timeoutSecs));
  int n;
  do {
    n = Clock_Poll(fds, 2, deadline);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return _Errno();
  if (n == 0) return kMXPStatus_TimedOut;
  // Checked first, so a cancel wins when the descriptor is ready too. An error or hang-up on the
  // descriptor counts as ready, and the caller's next system call on it finds the actual error.
  if (fds[0].revents) return kMXPStatus_Cancelled;
  return kMXPStatus_NoError;
}

// Takes what is available up to `maxCount` and waits while fewer than `minCount` bytes have come.
// With 4 and 100, a first arrival of 10 bytes is returned as 10 once the socket runs dry. The
// time-out starts afresh at each wait, so it bounds a silence and not the whole call.
MXPStatus SocketTransport_Read(SocketTransportRef t, size_t minCount, size_t maxCount, void* buffer,
                               size_t* outCount, int flags, int32_t timeoutSecs) {
  size_t count = 0;
  if (outCount) *outCount = 0;
  MXPStatus status = _EntryCheck(t);
  if (status != kMXPStatus_NoError) return status;
  auto* bytes = static_cast<uint8_t*>(buffer);
  status = kMXPStatus_NoError;
  while (count < maxCount) {
    errno = 0;
    ssize_t n = recv(t->socket, bytes + count, maxCount - count, flags);
    if (n > 0) {
      count += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      // The peer has closed its side. That is a failure when the minimum was not reached; with a
      // minimum of 0, an end of stream returns success and a count of 0.
      status = count >= minCount ? kMXPStatus_NoError : kMXPStatus_ConnectionFailed;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      status = _Errno();
      break;
    }
    if (count >= minCount) break;
    status = SocketTransport_Wait(t, t->socket, kSocketTransportWait_Readable, timeoutSecs);
    if (status != kMXPStatus_NoError) break;
  }
  // Set on failure too, so the caller learns how many bytes arrived before the error or time-out.
  if (outCount) *outCount = count;
  return status;
}

MXPStatus SocketTransport_Write(SocketTransportRef t, const void* bytes, size_t length, int32_t timeoutSecs) {
  MXPStatus status = _EntryCheck(t);
  if (status != kMXPStatus_NoError) return status;
  const auto* p = static_cast<const uint8_t*>(bytes);
  while (length > 0) {
    // Cleared so that a send returning 0 does not report an errno left by an earlier call.
    errno = 0;
    ssize_t n = send(t->socket, p, length, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      status = SocketTransport_Wait(t, t->socket, kSocketTransportWait_Writable, timeoutSecs);
      if (status != kMXPStatus_NoError) return status;
      continue;
    }
    return _Errno();
  }
  return kMXPStatus_NoError;
}

// The caller's list and count are advanced in place as bytes leave, so after a time-out the same
// arguments describe what is still unsent.
MXPStatus SocketTransport_WriteV(SocketTransportRef t, iovec** segments, int* segmentCount, int32_t timeoutSecs) {
  MXPStatus status = _EntryCheck(t);
  if (status != kMXPStatus_NoError) return status;
  while (*segmentCount > 0) {
    errno = 0;
    ssize_t n = _SendSegments(t->socket, *segments, std::min(*segmentCount, IOV_MAX), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return _Errno();
    } else {
      _Consume(segments, segmentCount, static_cast<size_t>(n));
      if (*segmentCount == 0) return kMXPStatus_NoError;
    }
    // Reached after a partial send as well as after EAGAIN. When a list longer than IOV_MAX was
    // cut, the socket may still be writable, and the wait then returns at once.
    status = SocketTransport_Wait(t, t->socket, kSocketTransportWait_Writable, timeoutSecs);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// One step: headers first, then the file range, then the trailers. Returns
// 0 when everything is sent, EAGAIN when the socket is full, or an error.
static MXPStatus _SocketTransport_SendFileStep(int socket, iovec** headers, int* headerCount, iovec** trailers,
                                               int* trailerCount, int fileDescriptor, off_t* offset, off_t* count) {
  // Each turn serves the first part that is not empty, which keeps the order on the wire. All
  // progress lives in the caller's arguments, so a step that stopped with EAGAIN can simply be run
  // again.
  for (;;) {
    errno = 0;
    ssize_t n;
    if (*headerCount > 0) {
      // MSG_MORE tells the kernel that more follows, so it can put headers and file data into the
      // same packet.
      n = _SendSegments(socket, *headers, std::min(*headerCount, IOV_MAX), MSG_MORE);
      if (n >= 0) _Consume(headers, headerCount, static_cast<size_t>(n));
    } else if (*count > 0) {
      // sendfile moves `*offset` forward itself; just the remaining count has to be adjusted here.
      n = _SendFileNoSignal(socket, fileDescriptor, offset, static_cast<size_t>(*count));
      if (n == 0) return EINVAL;  // the file is shorter than the range asked for
      if (n > 0) *count -= n;
    } else if (*trailerCount > 0) {
      n = _SendSegments(socket, *trailers, std::min(*trailerCount, IOV_MAX), 0);
      if (n >= 0) _Consume(trailers, trailerCount, static_cast<size_t>(n));
    } else {
      return kMXPStatus_NoError;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno ? errno : kMXPStatus_ConversionFailed;
    }
  }
}

MXPStatus SocketTransport_SendFile(SocketTransportRef t, iovec** headers, int* headerCount, iovec** trailers,
                                   int* trailerCount, int fileDescriptor, off_t* offset, off_t* count,
                                   int32_t timeoutSecs) {
  MXPStatus status = _EntryCheck(t);
  if (status != kMXPStatus_NoError) return status;
  for (;;) {
    status = _SocketTransport_SendFileStep(t->socket, headers, headerCount, trailers, trailerCount, fileDescriptor,
                                           offset, count);
    // If 60000 of 100000 bytes went out before the socket filled up, the offset has moved by 60000
    // and the count is 40000, so the next step continues from there.
    if (status == EAGAIN || status == EWOULDBLOCK) {
      status = SocketTransport_Wait(t, t->socket, kSocketTransportWait_Writable, timeoutSecs);
      if (status != kMXPStatus_NoError) return status;
      continue;
    }
    // Both mean that the connection is gone, and callers get one code for it.
    if (status == EPIPE || status == ENOTCONN) return EPIPE;
    return status;
  }
}
