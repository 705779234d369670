#pragma once
// The client record, shared by the client's own files and its tests.
#include "core/crypto/aes_ctr.h"
#include "core/log/log.h"
#include "core/net/socket_transport.h"
#include "core/values/data_buffer.h"
#include "device/mxp/mxp_client.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

WB_LOG_CATEGORY_EXTERN(mxp_client);

struct MXPClient {
  std::mutex transportLock;                // guards `transport` against a cancel from another thread
  SocketTransportRef transport = nullptr;  // owned; none before a connect and after a tear-down
  std::atomic<bool> cancelled{false};
  uint32_t connectTimeoutSecs = 10;
  bool connected = false;
  bool ready = false;
  std::string peerAddress;  // as connected, for log lines
  DataBuffer writeBuffer;
  MXPClientOptions options = 0;
  MXPDuration sendStallBound = kMXPSendStallBound;
  std::vector<uint8_t> sendChunk;  // enciphered bytes on their way to the socket (a short stream's)
  AESCTRContext sendCipher{};
  AESCTRContext receiveCipher{};
  bool encrypted = false;
};

// One run of bytes of an outgoing stream.
struct MXPSendSegment {
  const uint8_t* bytes;
  size_t length;
};

// Writes bytes as they are: to the socket, or collected with kMXPClientOption_BufferWrites.
MXPStatus MXPClient_SendPlain(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t length,
                              const void* bytes);
// Enciphers the segments as one stream and writes it (mxp_client_send.cpp).
// The chunks of a long stream are taken in turn by the caller and a second
// thread, one enciphering while the other writes; that thread has ended when
// this returns, also after a failure or a cancel.
MXPStatus MXPClient_SendEnciphered(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                   const MXPSendSegment* segments, size_t count);

// MXPClientSendHeader with the body's checksum taken beforehand (null: taken here).
MXPStatus MXPClient_SendHeaderWithBodyChecksum(MXPClientRef client, MXPClientOptions options, const char* password,
                                               uint32_t command, uint32_t bodyLength, const void* body,
                                               const uint32_t* bodyChecksum);

// Login statuses with which a device says it does not know the exchange.
inline bool MXPClient_IsLoginExchangeRefusal(MXPStatus status) {
  return status == kMXPStatus_LoginExchangeRefused || status == kMXPStatus_AuthRequired;
}

// Replies of the login exchange are small; a larger body is refused.
inline constexpr uint32_t kMXPMaxLoginReplySize = 64 * 1024;
