#pragma once
// MXPClientRef: the program's handle on one base station's management port.
// It owns one connection, logs in with SRP-6a and then enciphers both
// directions with AES-128-CTR; devices without the login exchange are
// reached unencrypted, with the password in each header. Every call blocks
// its caller; a client is used by one thread at a time, and MXPClientCancel
// may be called from any other thread to end a blocked call.
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>

struct MXPClient;
using MXPClientRef = MXPClient*;
using MXPClientOptions = uint32_t;

enum : MXPClientOptions {
  kMXPClientOption_RestartNotice = 0x0001,      // firmware upload: send "mxRN" after the image
  kMXPClientOption_Restart = 0x0002,            // firmware upload: send "mxRB" after the image
  kMXPClientOption_KeepOpen = 0x0004,           // keep the connection after the call
  kMXPClientOption_HeaderFlag20 = 0x0008,       // sent as header flag 0x20
  kMXPClientOption_BufferWrites = 0x0010,       // collect outgoing bytes until MXPClientFlushWrites
  kMXPClientOption_Default = 0x0020,            // always set by MXPClientCreate
  kMXPClientOption_RequireEncryption = 0x0040,  // fail with kMXPStatus_SecureLoginUnavailable without it
  kMXPClientOption_UseUnencrypted = 0x0080,     // use the current connection unencrypted
  kMXPClientOption_Mask200 = 0x0200,
  kMXPClientOption_RequireLogin = 0x0400,       // any login failure is final
  kMXPClientOption_SkipLogin = 0x0800,          // do not attempt the login
};

inline constexpr int kMXPClientKind = 2;
inline constexpr int kMXPDefaultPort = 5009;
// Time-out for sends: none in practice. A send still ends when the device
// accepts no byte for the client's stall bound (kMXPSendStallBound unless
// set otherwise), however long a slow device takes overall.
inline constexpr MXPDuration kMXPNoTimeout = 2147483647;
inline constexpr MXPDuration kMXPSendStallBound = 60000;

MXPStatus MXPClientCreate(int kind, MXPClientOptions options, MXPClientRef* outClient);
MXPStatus MXPClientRelease(MXPClientRef client);
MXPStatus MXPClientCancel(MXPClientRef client);
MXPClientOptions MXPClientGetOptions(MXPClientRef client);
void MXPClientSetOptions(MXPClientRef client, MXPClientOptions options);
bool MXPClientIsEncrypted(MXPClientRef client);
// How long a send waits for the device to accept its next byte before it
// ends with kMXPStatus_TimedOut (whole seconds); the failed call tears the
// connection down.
void MXPClientSetSendStallBound(MXPClientRef client, MXPDuration bound);

// Connects and logs in as needed; returns at once when already set up.
// `host` is the device's address, with ":port" when not 5009.
MXPStatus MXPClientSetUpConnection(MXPClientRef client, const char* host, const char* password,
                                   MXPClientOptions options);
MXPStatus MXPClientTearDownConnection(MXPClientRef client);
MXPStatus MXPClientAuthenticate(MXPClientRef client, const char* password);
MXPStatus MXPClientAuthExchange(MXPClientRef client, uint32_t command, const wb::Dictionary& request,
                                wb::Ref<wb::Dictionary>* outReply);

// The only paths to the connection: enciphered once logged in.
MXPStatus MXPClientSend(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t length,
                        const void* bytes);
MXPStatus MXPClientReceive(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, size_t minimum,
                           size_t maximum, void* buffer, size_t* outCount);
MXPStatus MXPClientFlushWrites(MXPClientRef client, MXPDuration timeout);

// A header (flags from the options; the empty password once encrypted) and
// then the body unless its length is 0 or streamed.
MXPStatus MXPClientSendHeader(MXPClientRef client, MXPClientOptions options, const char* password, uint32_t command,
                              uint32_t bodyLength, const void* body);
// The reply's status (kMXPStatus_DeviceChecksum for a damaged header).
// `outWhole`, when given, tells that the header arrived whole with a good
// checksum, so that a non-zero result is the device's own answer.
MXPStatus MXPClientReceiveHeader(MXPClientRef client, MXPDuration timeout, MXPMessageHeaderFields* outHeader,
                                 bool* outWhole = nullptr);
