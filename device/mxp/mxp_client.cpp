/*
 * Sets up, uses and tears down the one connection of a client. MXPClientSetUpConnection connects
 * and tries the login, then ends encrypted, falls back to a plain connection or fails, depending
 * on the login's status and the options. Direct sends pass through _MXPClientSendSegments, which
 * picks the enciphered or the plain path, and MXPClientReceive deciphers in place. The transport
 * pointer is replaced under transportLock, because MXPClientCancel may use it from another thread.
 * Sends made with kMXPClientOption_BufferWrites reach the device only after MXPClientFlushWrites.
 */
#include "device/mxp/mxp_client.h"

#include "device/mxp/mxp_client_internal.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <new>
#include <vector>

WB_LOG_CATEGORY_DEFINE(mxp_client, "mxp_client", kLogLevelOff, 0x21);
// Connections that expose the password; on by default, unlike mxp_client.
WB_LOG_CATEGORY_DEFINE(mxp_security, "mxp_security", kLogLevelNotice, 0x21);

namespace {

// Turns milliseconds into whole seconds, rounded down: 1999 gives 1. A negative time-out becomes
// -1, and a quotient above INT32_MAX is held at that value so that it fits the result.
int32_t _Seconds(MXPDuration timeout) {
  if (timeout < 0) return -1;
  return static_cast<int32_t>(std::min<MXPDuration>(timeout / 1000, INT32_MAX));
}

// The numeric flags spare a name lookup, and brackets keep the port apart from the colons of an
// IPv6 address. A failure gives an empty string, which the connect step treats as an error.
std::string _PeerAddress(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char host[NI_MAXHOST], port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof(host), port, sizeof(port),
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return address.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

// The pointer is cleared before the lock is let go, so MXPClientCancel on another thread finds
// either a live transport or null.
void _DeleteTransport(MXPClientRef client) {
  std::lock_guard<std::mutex> lock(client->transportLock);
  if (client->transport) SocketTransport_Delete(client->transport);
  client->transport = nullptr;
}

// Starts from a torn-down client, so it serves a first connect and a reconnect alike. When the
// connect fails, the transport stays with the client, with `connected` false, until the next
// teardown.
MXPStatus __MXPClientSetUpConnection_Connect(MXPClientRef client, const char* host) {
  WB_LOG(mxp_client, kLogLevelNotice, "connecting to %s\n", host);
  MXPClientTearDownConnection(client);
  SocketTransportRef transport = nullptr;
  MXPStatus status = SocketTransport_Create(&transport);
  if (status != kMXPStatus_NoError) return status;
  {
    // MXPClientCancel sets its flag before it takes this lock, and here the transport is stored
    // before the flag is read. Whichever side gets the lock first, either the cancel finds the
    // transport or this code finds the flag.
    std::lock_guard<std::mutex> lock(client->transportLock);
    client->transport = transport;
    // A cancel that came before the transport existed still ends this connect.
    if (client->cancelled) SocketTransport_Cancel(transport);
  }
  status = SocketTransport_ConnectTCP(transport, host, kMXPDefaultPort, static_cast<int32_t>(client->connectTimeoutSecs));
  if (status == kMXPStatus_Cancelled) return status;
  if (status != kMXPStatus_NoError) {
    WB_LOG(mxp_client, kLogLevelNotice, "### failed to connect to %s: %d\n", host, status);
    return status;
  }
  client->connected = true;
  const int socket = SocketTransport_GetNativeSocket(transport);
  int one = 1;
  // Turns off Nagle's algorithm, so a small header is not held back until the device has
  // acknowledged earlier bytes.
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  client->peerAddress = _PeerAddress(socket);
  if (client->peerAddress.empty()) return errno ? errno : kMXPStatus_ConversionFailed;
  WB_LOG(mxp_client, kLogLevelNotice, "connected  to %s/%s\n", host, client->peerAddress.c_str());
  return kMXPStatus_NoError;
}

MXPStatus _MarkReady(MXPClientRef client, const char* host) {
  client->ready = true;
  if (!client->encrypted) {
    WB_LOG(mxp_security, kLogLevelWarning, "### unencrypted connection to %s/%s: the password travels in headers\n",
           host, client->peerAddress.c_str());
  }
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus MXPClientCreate(int kind, MXPClientOptions options, MXPClientRef* outClient) {
  if (kind != kMXPClientKind || !outClient) return kMXPStatus_BadArgument;
  auto* client = new (std::nothrow) MXPClient();
  if (!client) return kMXPStatus_NoMemory;
  client->options = options | kMXPClientOption_Default;
  DataBuffer_Init(&client->writeBuffer, nullptr, 0, SIZE_MAX);
  *outClient = client;
  return kMXPStatus_NoError;
}

MXPStatus MXPClientRelease(MXPClientRef client) {
  if (!client) return kMXPStatus_BadArgument;
  MXPClientTearDownConnection(client);
  DataBuffer_Free(&client->writeBuffer);
  delete client;
  return kMXPStatus_NoError;
}

// The flag is not cleared by a teardown, so later calls to MXPClientSetUpConnection return
// kMXPStatus_Cancelled as well. While there is no transport, the flag alone carries the request.
MXPStatus MXPClientCancel(MXPClientRef client) {
  if (!client) return kMXPStatus_BadArgument;
  client->cancelled = true;
  std::lock_guard<std::mutex> lock(client->transportLock);
  return client->transport ? SocketTransport_Cancel(client->transport) : kMXPStatus_NoError;
}

MXPClientOptions MXPClientGetOptions(MXPClientRef client) { return client ? client->options : 0; }

// Replaces the whole set: the kMXPClientOption_Default bit added by MXPClientCreate is lost unless
// `options` carries it, and MXPClientSetUpConnection tests that bit on an unencrypted connection.
void MXPClientSetOptions(MXPClientRef client, MXPClientOptions options) {
  if (client) client->options = options;
}

bool MXPClientIsEncrypted(MXPClientRef client) { return client && client->encrypted; }

// A bound of zero or less is ignored and the former one stays. Sends cut the bound to whole
// seconds, so 1500 acts as 1 s.
void MXPClientSetSendStallBound(MXPClientRef client, MXPDuration bound) {
  if (client && bound > 0) client->sendStallBound = bound;
}

MXPStatus MXPClientSetUpConnection(MXPClientRef client, const char* host, const char* password,
                                   MXPClientOptions options) {
  if (!client) return kMXPStatus_BadArgument;
  if (client->cancelled) return kMXPStatus_Cancelled;
  if (client->ready) return kMXPStatus_NoError;
  if (!host || !*host || !password || !*password) return kMXPStatus_BadArgument;
  // A call can add to the client's options but cannot switch any of them off.
  const MXPClientOptions effective = options | client->options;
  MXPStatus status;
  if (!client->connected) {
    status = __MXPClientSetUpConnection_Connect(client, host);
    if (status != kMXPStatus_NoError) return status;
  }
  if (!(effective & kMXPClientOption_SkipLogin) && !client->encrypted) {
    // Failures part here. A wrong password returns kMXPStatus_AuthRequired and never falls back, a
    // refused exchange may go on unencrypted, and other errors tear the connection down and
    // return.
    status = MXPClientAuthenticate(client, password);
    if (status == kMXPStatus_Cancelled) return status;
    if (status == kMXPStatus_LoginFailed) {
      WB_LOG(mxp_client, kLogLevelNotice, "### bad password for %s/%s\n", host, client->peerAddress.c_str());
      return kMXPStatus_AuthRequired;
    }
    if (status != kMXPStatus_NoError) {
      if (!MXPClient_IsLoginExchangeRefusal(status)) {
        // The device took part in the exchange and then failed it: a broken
        // reply must never push the password into the clear.
        WB_LOG(mxp_client, kLogLevelNotice, "### secure auth failed with %s/%s: %d\n", host,
               client->peerAddress.c_str(), status);
        MXPClientTearDownConnection(client);
        return status;
      }
      if (effective & kMXPClientOption_RequireLogin) {
        WB_LOG(mxp_client, kLogLevelNotice, "### secure auth required, but failed: %d\n", status);
        return kMXPStatus_SecureLoginUnavailable;
      }
      WB_LOG(mxp_client, kLogLevelNotice, "### secure auth failed with %s/%s: %d\n", host,
             client->peerAddress.c_str(), status);
      // The fallback does not continue on the connection that carried the refused exchange: the
      // helper tears it down and opens another.
      status = __MXPClientSetUpConnection_Connect(client, host);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  const MXPClientOptions securityMask =
      kMXPClientOption_Default | kMXPClientOption_RequireEncryption | kMXPClientOption_Mask200;
  // A client created with options 0 holds 0x20, which is in the mask. Unencrypted and without
  // kMXPClientOption_UseUnencrypted, it therefore goes on past this test:
  // kMXPClientOption_RequireEncryption ends the setup with an error, otherwise the client
  // reconnects and is marked ready.
  if (client->encrypted || (effective & kMXPClientOption_UseUnencrypted) || !(effective & securityMask)) {
    return _MarkReady(client, host);
  }
  if (effective & kMXPClientOption_RequireEncryption) {
    WB_LOG(mxp_client, kLogLevelNotice, "### security required, but not supported by the server\n");
    return kMXPStatus_SecureLoginUnavailable;
  }
  status = __MXPClientSetUpConnection_Connect(client, host);
  if (status != kMXPStatus_NoError) return status;
  return _MarkReady(client, host);
}

// Clears the flags together with both ciphers, so the next setup connects and logs in afresh
// instead of continuing an old keystream. The write buffer and the cancelled flag are left as they
// are.
MXPStatus MXPClientTearDownConnection(MXPClientRef client) {
  if (!client) return kMXPStatus_BadArgument;
  const bool wasConnected = client->connected;
  _DeleteTransport(client);
  client->connected = false;
  client->ready = false;
  client->encrypted = false;
  AESCTRContext_Free(&client->sendCipher);
  AESCTRContext_Free(&client->receiveCipher);
  if (wasConnected) WB_LOG(mxp_client, kLogLevelTrace, "connection torn down\n");
  return kMXPStatus_NoError;
}

// A write to the socket, bounded by the time-out and by the stall bound:
// each wait for the device to take more bytes ends after the shorter.
static MXPStatus _MXPClientWrite(MXPClientRef client, const void* bytes, size_t length, MXPDuration timeout) {
  // With kMXPNoTimeout and the default bound of 60000 this gives 60 s; a time-out of 5000 gives 5
  // s. The transport is read without the lock because only the thread using the client replaces
  // it.
  const int32_t seconds = _Seconds(std::min(timeout, client->sendStallBound));
  const MXPStatus status = client->transport->write(client->transport, bytes, length, seconds);
  if (status == kMXPStatus_TimedOut) {
    WB_LOG(mxp_client, kLogLevelError, "### %s accepted nothing for %d s: the send ends\n",
           client->peerAddress.c_str(), seconds);
  }
  return status;
}

MXPStatus MXPClient_SendPlain(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t length,
                              const void* bytes) {
  // Tested before the transport, so bytes can be collected while no connection is open;
  // MXPClientFlushWrites then reports kMXPStatus_NotReady if there is still none.
  if (options & kMXPClientOption_BufferWrites) {
    return DataBuffer_Append(&client->writeBuffer, bytes, static_cast<ptrdiff_t>(length));
  }
  if (!client->transport) return kMXPStatus_NotReady;
  return _MXPClientWrite(client, bytes, length, timeout);
}

// Sends the segments as one stream: plain ones as they are, enciphered ones
// packed together into pieces.
static MXPStatus _MXPClientSendSegments(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                        std::initializer_list<MXPSendSegment> segments) {
  if (client->encrypted) return MXPClient_SendEnciphered(client, options, timeout, segments.begin(), segments.size());
  MXPStatus status = kMXPStatus_NoError;
  for (const MXPSendSegment& segment : segments) {
    // After a failed segment the rest are skipped, so a body does not follow a header that failed
    // to go out. Empty segments cause no write.
    if (status == kMXPStatus_NoError && segment.length) {
      status = MXPClient_SendPlain(client, options, timeout, segment.length, segment.bytes);
    }
  }
  return status;
}

MXPStatus MXPClientSend(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t length,
                        const void* bytes) {
  if (!client || (!bytes && length)) return kMXPStatus_BadArgument;
  return _MXPClientSendSegments(client, options, timeout, {{static_cast<const uint8_t*>(bytes), length}});
}

MXPStatus MXPClientReceive(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t minimum,
                           size_t maximum, void* buffer, size_t* outCount) {
  if (!client || (!buffer && maximum)) return kMXPStatus_BadArgument;
  if (outCount) *outCount = 0;
  if (!client->transport) return kMXPStatus_NotReady;
  size_t count = 0;
  MXPStatus status =
      client->transport->read(client->transport, minimum, maximum, buffer, &count, 0, _Seconds(timeout));
  if (client->encrypted && count) {
    // Every byte received moves the keystream, also before a failure.
    MXPStatus cipherStatus = AESCTRContext_Crypt(&client->receiveCipher, buffer, count, buffer);
    if (status == kMXPStatus_NoError) status = cipherStatus;
  }
  // Set on failure too, so the caller learns how many bytes of a partial read are in the buffer.
  if (outCount) *outCount = count;
  return status;
}

MXPStatus MXPClientFlushWrites(MXPClientRef client, MXPDuration timeout) {
  if (!client) return kMXPStatus_BadArgument;
  DataBuffer& buffer = client->writeBuffer;
  if (buffer.length == 0) return kMXPStatus_NoError;
  if (!client->transport) return kMXPStatus_NotReady;
  MXPStatus status = _MXPClientWrite(client, buffer.data, buffer.length, timeout);
  // Freed even when the write failed, since part of the bytes may already have gone out and a
  // second flush would repeat them. The kMXPStatus_NotReady return above keeps them.
  DataBuffer_Free(&buffer);
  return status;
}

MXPStatus MXPClientSendHeader(MXPClientRef client, MXPClientOptions options, const char* password, uint32_t command,
                              uint32_t bodyLength, const void* body) {
  return MXPClient_SendHeaderWithBodyChecksum(client, options, password, command, bodyLength, body, nullptr);
}

MXPStatus MXPClient_SendHeaderWithBodyChecksum(MXPClientRef client, MXPClientOptions options, const char* password,
                                               uint32_t command, uint32_t bodyLength, const void* body,
                                               const uint32_t* bodyChecksum) {
  if (!client) return kMXPStatus_BadArgument;
  // A length of 0 or kMXPStreamedBodyLength is passed on to the header but sends no body here, so
  // `body` may then be null.
  const bool sendsBody = bodyLength != 0 && bodyLength != kMXPStreamedBodyLength;
  if (sendsBody && !body) return kMXPStatus_WrongSize;
  uint32_t flags = 0;
  if (options & kMXPClientOption_KeepOpen) flags |= kMXPHeaderFlag_KeepOpen;
  if (options & kMXPClientOption_HeaderFlag20) flags |= kMXPHeaderFlag_Option8;
  MXPMessageHeader header;
  // When the caller supplies the body's checksum, the header is built with a null body and the
  // given value is set afterwards.
  MXPMessageHeader_Init(flags, 0, command, bodyLength, sendsBody && !bodyChecksum ? body : nullptr,
                        client->encrypted ? "" : password, &header);
  if (sendsBody && bodyChecksum) MXPMessageHeader_SetBodyChecksum(&header, *bodyChecksum);
  // The header and the body's first bytes share a write.
  return _MXPClientSendSegments(client, options, kMXPNoTimeout,
                                {{header.bytes, sizeof(header.bytes)},
                                 {static_cast<const uint8_t*>(body), sendsBody ? bodyLength : 0}});
}

MXPStatus MXPClientReceiveHeader(MXPClientRef client, MXPDuration timeout, MXPMessageHeaderFields* outHeader,
                                 bool* outWhole) {
  if (outWhole) *outWhole = false;
  MXPMessageHeader header;
  // Minimum and maximum are both the header's size, so the read takes nothing of a body that may
  // follow.
  MXPStatus status = MXPClientReceive(client, 0, timeout, sizeof(header.bytes), sizeof(header.bytes), header.bytes,
                                      nullptr);
  if (status != kMXPStatus_NoError) return status;
  // kMXPStatus_DeviceChecksum can mean a damaged header or the device's own answer. The second
  // check below tells them apart: if the header's checksum holds, the status came from the device.
  status = MXPMessageHeader_Accept(header, outHeader);
  // A device may answer with the checksum status itself.
  if (outWhole) *outWhole = status != kMXPStatus_DeviceChecksum || MXPMessageHeader_Check(header);
  return status;
}
