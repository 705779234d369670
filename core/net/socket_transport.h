#pragma once
// SocketTransport: one connected TCP socket with its own cancel pipe. Every
// operation blocks its caller on a non-blocking socket, waiting (poll) only
// when the socket would block; time-outs are whole seconds per wait (negative:
// no limit). One thread does I/O at a time; SocketTransport_Cancel may be
// called from any thread and ends every current and later wait with
// kMXPStatus_Cancelled. Writes never raise SIGPIPE.
#include "host/status.h"

#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SocketTransport;
using SocketTransportRef = SocketTransport*;

enum SocketTransportWaitMode : int {
  kSocketTransportWait_Readable = 0,
  kSocketTransportWait_Writable = 1,
  kSocketTransportWait_Either = 2,
};

using SocketTransportReadFunc = MXPStatus (*)(SocketTransportRef, size_t minCount, size_t maxCount, void* buffer,
                                              size_t* outCount, int flags, int32_t timeoutSecs);
using SocketTransportWriteFunc = MXPStatus (*)(SocketTransportRef, const void* bytes, size_t length,
                                               int32_t timeoutSecs);
using SocketTransportWriteVFunc = MXPStatus (*)(SocketTransportRef, iovec** segments, int* segmentCount,
                                                int32_t timeoutSecs);
using SocketTransportSendFileFunc = MXPStatus (*)(SocketTransportRef, iovec** headers, int* headerCount,
                                                  iovec** trailers, int* trailerCount, int fileDescriptor,
                                                  off_t* offset, off_t* count, int32_t timeoutSecs);

struct SocketTransport {
  uint32_t tag = 0;  // kSocketTransportTag while the record is live
  int socket = -1;   // -1 until connected
  std::atomic<bool> cancelled{false};  // set once by SocketTransport_Cancel, from any thread
  int cancelPipeWrite;
  int cancelPipeRead;
  SocketTransportReadFunc read;
  SocketTransportWriteFunc write;
  SocketTransportWriteVFunc writev;
  SocketTransportSendFileFunc sendfile;
};

inline constexpr uint32_t kSocketTransportTag = 0x6E736F63;  // "nsoc"

MXPStatus SocketTransport_Create(SocketTransportRef* outTransport);
MXPStatus SocketTransport_Delete(SocketTransportRef transport);
int SocketTransport_GetNativeSocket(SocketTransportRef transport);
MXPStatus SocketTransport_Cancel(SocketTransportRef transport);
// Takes ownership of an already connected socket (made non-blocking here).
MXPStatus SocketTransport_SetSocket(SocketTransportRef transport, int socket);

MXPStatus SocketTransport_Read(SocketTransportRef transport, size_t minCount, size_t maxCount, void* buffer,
                               size_t* outCount, int flags, int32_t timeoutSecs);
MXPStatus SocketTransport_Write(SocketTransportRef transport, const void* bytes, size_t length, int32_t timeoutSecs);
// Consumes the caller's segment array in place.
MXPStatus SocketTransport_WriteV(SocketTransportRef transport, iovec** segments, int* segmentCount,
                                 int32_t timeoutSecs);
// Headers, then `*count` bytes of the file from `*offset`, then trailers; the
// arrays, offset and count are updated so that a failed call can resume.
MXPStatus SocketTransport_SendFile(SocketTransportRef transport, iovec** headers, int* headerCount, iovec** trailers,
                                   int* trailerCount, int fileDescriptor, off_t* offset, off_t* count,
                                   int32_t timeoutSecs);
MXPStatus SocketTransport_Wait(SocketTransportRef transport, int descriptor, int mode, int32_t timeoutSecs);

// Connects to `destination` (an address or name, optionally with ":port";
// `defaultPort` otherwise) within `timeoutSecs`. A connect that fails or
// times out is kMXPStatus_ConnectionFailed; a cancel kMXPStatus_Cancelled.
MXPStatus SocketTransport_ConnectTCP(SocketTransportRef transport, const char* destination, int defaultPort,
                                     int32_t timeoutSecs);
