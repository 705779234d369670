#pragma once
// The request functions of the MXP client: read and write one property, send
// commands, call a device function, and the building blocks for property
// element streams that the device-access read and write paths use directly.
// Each request sets the connection up as needed and tears it down afterwards
// unless kMXPClientOption_KeepOpen keeps it and the reply was read to its end.
// All calls block their caller.
#include "device/mxp/mxp_client.h"
#include "device/mxp/mxp_element.h"

#include <cstdarg>

#include <vector>

// The reply to one element of a set request.
struct MXPSetReply {
  MXPPropertyCode code;
  uint32_t flags;
  uint32_t size;
  MXPStatus status;
};

// The value's bytes, descrambled when the device marked them. An error
// element's status is the result.
MXPStatus MXPClientGetProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                               const char* password, MXPPropertyCode code, std::vector<uint8_t>* outValue);
MXPStatus MXPClientSetProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                               const char* password, MXPPropertyCode code, const void* value, size_t size);
// As MXPClientSetProperty, for a value that may exceed kMXPMaxElementSize:
// a whole firmware image ("fuup"). Its size must fit the element header's
// 32 bits (else kMXPStatus_TooLarge); the value is sent as it is, never copied.
MXPStatus MXPClientSetImageProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                    const char* host, const char* password, MXPPropertyCode code, const void* value,
                                    size_t size);
// A set request of command elements (no values; a non-zero size is kMXPStatus_SizeOutOfRange).
MXPStatus MXPClientSendCommands(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                                const char* password, size_t count, const MXPPropertyElementHeader* commands);

// Calls `function` with the inputs that the builder format and its
// arguments make (CFSetWithFormat's language); the outputs are handed over
// when `outOutputs` is given, and must then be in the reply.
MXPStatus MXPClientCallRPC(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                           const char* password, wb::ValuePtr* outOutputs, const char* function,
                           const char* inputsFormat, ...);
MXPStatus MXPClientCallRPCWithDictionary(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                         const char* host, const char* password, wb::ValuePtr* outOutputs,
                                         const char* function, const char* inputsFormat, va_list args);
// Sends a ready request {"function", "inputs"} and returns the reply dictionary.
MXPStatus MXPClientSendRPC(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                           const char* password, const wb::Dictionary& request, wb::Ref<wb::Dictionary>* outReply);

// Building blocks.
MXPStatus MXPClientSendGetRequest(MXPClientRef client, MXPClientOptions options, const char* password, size_t count,
                                  const MXPPropertyElementHeader* entries);
// Reads and checks one element header (sizes checked against the cap).
MXPStatus MXPClientReceiveElementHeader(MXPClientRef client, MXPDuration timeout, MXPPropertyElementHeader* outHeader);
MXPStatus MXPClientSendElement(MXPClientRef client, MXPClientOptions options, const MXPPropertyElementHeader& header,
                               const void* value);
MXPStatus MXPClientSendElementTerminator(MXPClientRef client, MXPClientOptions options, MXPStatus status);
MXPStatus MXPClientReceiveSetReply(MXPClientRef client, MXPDuration timeout, MXPSetReply* outReply);

// Ends a request: tears the connection down unless it is kept open and
// healthy. `inStep`: the reply was read to its end (or was a header carrying
// the device's status), so the next request may follow on this connection;
// after any other failure unread or half-read bytes may remain, and the next
// call must connect and log in afresh.
void MXPClient_FinishRequest(MXPClientRef client, MXPClientOptions options, MXPStatus status, bool inStep);
