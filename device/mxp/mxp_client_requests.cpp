/*
 * Carries out property reads, set requests, command lists and remote procedure calls, each as one
 * blocking round trip on the client's connection. A request passes through _Begin for connection
 * and login, sends its header, reads the reply header, then moves elements or a single body, and
 * ends in MXPClient_FinishRequest. What the steps share is the position in the byte stream:
 * `inStep` records whether the reply was consumed to its end, which decides if another request may
 * follow. The element functions do no set-up or finishing themselves, so code that calls them
 * directly must do both.
 */
#include "device/mxp/mxp_client_requests.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_client_internal.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/byte_order.h"

#include <cerrno>
#include <cstring>

namespace {

// Remote procedure call replies are settings-sized; a larger body is refused.
constexpr uint32_t kMaxRPCReplySize = 16u << 20;

// Every request starts the same way; the header password is empty once encrypted.
MXPStatus _Begin(MXPClientRef client, const char* host, const char* password, const char** outHeaderPassword) {
  if (!client || !host || !password) return kMXPStatus_BadArgument;
  // Must precede the encryption test below, because this call may itself perform the login. Tested
  // earlier, a new connection would still count as plain and the password would be put into the
  // header.
  MXPStatus status = MXPClientSetUpConnection(client, host, password, 0);
  *outHeaderPassword = MXPClientIsEncrypted(client) ? "" : password;
  return status;
}

// Reads a status sent as four big-endian bytes: 00 00 01 00 gives 256. When the read fails,
// `outStatus` keeps its old value, so callers check the returned status first.
MXPStatus _ReceiveStatusValue(MXPClientRef client, MXPDuration timeout, MXPStatus* outStatus) {
  uint8_t bytes[4];
  MXPStatus status = MXPClientReceive(client, 0, timeout, 4, 4, bytes, nullptr);
  if (status == kMXPStatus_NoError) *outStatus = static_cast<MXPStatus>(ByteOrder_ReadBig32(bytes));
  return status;
}

// Reads set replies until the end element; the first non-zero status wins.
// `stopAtFailure` ends the read at that status (commands), before the end
// element. `outInStep` tells that the end element was read.
MXPStatus _ReadSetReplies(MXPClientRef client, MXPDuration timeout, bool stopAtFailure, bool* outInStep) {
  // Two kinds of failure are kept apart: `status` is a failed read and returns at once, while
  // `result` is what the device reported and normally lets the reading go on.
  MXPStatus result = kMXPStatus_NoError;
  for (;;) {
    MXPSetReply reply;
    MXPStatus status = MXPClientReceiveSetReply(client, timeout, &reply);
    if (status != kMXPStatus_NoError) return status;
    if (reply.code == 0) {
      *outInStep = true;
      return result;
    }
    // Replies with statuses 0, 5, 7 and then the end element give 5, in step. With `stopAtFailure`
    // the function returns at the 5 and `outInStep` stays unset, since the 7 and the end element
    // are still unread.
    if (reply.status != kMXPStatus_NoError && result == kMXPStatus_NoError) {
      result = reply.status;
      if (stopAtFailure) return result;
    }
  }
}

}  // namespace

void MXPClient_FinishRequest(MXPClientRef client, MXPClientOptions options, MXPStatus status, bool inStep) {
  if (!client) return;
  // A device error alone doesn't close a kept-open connection, as long as the reply was read to
  // its end. The connection statuses force a tear-down even when `inStep` is true, because no
  // further request could succeed on that socket.
  if (!(options & kMXPClientOption_KeepOpen) || !inStep || status == kMXPStatus_ConnectionFailed ||
      status == EPIPE || status == ECONNRESET) {
    MXPClientTearDownConnection(client);
  }
}

MXPStatus MXPClientSendGetRequest(MXPClientRef client, MXPClientOptions options, const char* password, size_t count,
                                  const MXPPropertyElementHeader* entries) {
  if (!client || (!entries && count)) return kMXPStatus_BadArgument;
  // Dividing the limit avoids a product that could wrap before it is compared. It also ensures
  // that the body size fits the 32-bit length passed to MXPClientSendHeader.
  if (count > UINT32_MAX / kMXPElementHeaderSize) return kMXPStatus_TooLarge;
  std::vector<uint8_t> body(count * kMXPElementHeaderSize);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = body.data() + i * kMXPElementHeaderSize;
    // An entry is three big-endian 32-bit fields at offsets 0, 4 and 8; no value bytes follow it
    // in a get request.
    ByteOrder_WriteBig32(p, entries[i].code);
    ByteOrder_WriteBig32(p + 4, entries[i].flags);
    ByteOrder_WriteBig32(p + 8, entries[i].size);
  }
  return MXPClientSendHeader(client, options, password, kMXPCommand_GetProperties, static_cast<uint32_t>(body.size()),
                             body.data());
}

MXPStatus MXPClientReceiveElementHeader(MXPClientRef client, MXPDuration timeout, MXPPropertyElementHeader* outHeader) {
  uint8_t bytes[kMXPElementHeaderSize];
  MXPStatus status = MXPClientReceive(client, 0, timeout, sizeof(bytes), sizeof(bytes), bytes, nullptr);
  if (status != kMXPStatus_NoError) return status;
  // `outHeader` is filled before the check, so after a refusal it holds the refused fields, which
  // the log lines below use. Callers must not size a buffer from it unless the status is
  // kMXPStatus_NoError.
  MXPPropertyElementHeader_Decode(bytes, outHeader);
  status = MXPPropertyElementHeader_CheckReceived(*outHeader);
  if (status == kMXPStatus_WrongSize) {
    WB_LOG(mxp_client, kLogLevelError, "bad property size (code='%C', expected=%u, actual=%u)\n", outHeader->code, 4u,
           outHeader->size);
  } else if (status != kMXPStatus_NoError) {
    WB_LOG(mxp_client, kLogLevelError, "### property '%C' claims %u bytes: refused\n", outHeader->code,
           outHeader->size);
  }
  // After a refusal the element's value is still unread, so the stream can't be continued from
  // here and the request has to end with a tear-down.
  return status;
}

// Header and value go out as two sends, which lets the value be passed straight from the caller's
// memory instead of being copied behind the header. An element of size 0 is complete after the
// first send, and a null `value` is accepted for it alone.
MXPStatus MXPClientSendElement(MXPClientRef client, MXPClientOptions options, const MXPPropertyElementHeader& header,
                               const void* value) {
  if (!value && header.size) return kMXPStatus_BadArgument;
  uint8_t bytes[kMXPElementHeaderSize];
  MXPPropertyElementHeader_Encode(header, bytes);
  MXPStatus status = MXPClientSend(client, options, kMXPNoTimeout, sizeof(bytes), bytes);
  if (status == kMXPStatus_NoError && header.size) status = MXPClientSend(client, options, kMXPNoTimeout, header.size, value);
  return status;
}

// The end element is an element header followed by a four-byte status, hence the four extra bytes
// in the buffer. A streamed request has no length in its header, so this element is what tells the
// device that the stream is over.
MXPStatus MXPClientSendElementTerminator(MXPClientRef client, MXPClientOptions options, MXPStatus status) {
  uint8_t bytes[kMXPElementHeaderSize + 4];
  MXPPropertyElement_EncodeTerminator(status, bytes);
  return MXPClientSend(client, options, kMXPNoTimeout, sizeof(bytes), bytes);
}

MXPStatus MXPClientReceiveSetReply(MXPClientRef client, MXPDuration timeout, MXPSetReply* outReply) {
  uint8_t bytes[kMXPElementHeaderSize + 4];
  MXPStatus status = MXPClientReceive(client, 0, timeout, kMXPElementHeaderSize, kMXPElementHeaderSize, bytes, nullptr);
  if (status != kMXPStatus_NoError) return status;
  MXPPropertyElementHeader header;
  MXPPropertyElementHeader_Decode(bytes, &header);
  // Header and status are read separately so that the size can be checked in between. The buffer
  // has room for exactly four value bytes, and any other size would shift the start of the next
  // element. The end element passes this check too.
  if (header.size != 4) {
    WB_LOG(mxp_client, kLogLevelError, "bad property size (code='%C', expected=%u, actual=%u)\n", header.code, 4u,
           header.size);
    return kMXPStatus_WrongSize;
  }
  status = MXPClientReceive(client, 0, timeout, 4, 4, bytes + kMXPElementHeaderSize, nullptr);
  if (status != kMXPStatus_NoError) return status;
  *outReply = {header.code, header.flags, header.size, static_cast<MXPStatus>(ByteOrder_ReadBig32(bytes + kMXPElementHeaderSize))};
  return kMXPStatus_NoError;
}

// Asks for one property and reads the element stream that answers. `outValue` may be null, in
// which case the value is still read from the stream and then dropped; if several value elements
// arrive, the last one stays.
MXPStatus MXPClientGetProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                               const char* password, MXPPropertyCode code, std::vector<uint8_t>* outValue) {
  const char* headerPassword = nullptr;
  MXPStatus status = _Begin(client, host, password, &headerPassword);
  if (status != kMXPStatus_NoError) return status;
  // Options set on the client count as if they were passed with this call, both for the sends and
  // for the decision in MXPClient_FinishRequest.
  options |= client->options;
  const MXPPropertyElementHeader request = {code, 0, 0};
  status = MXPClientSendGetRequest(client, options, headerPassword, 1, &request);
  MXPMessageHeaderFields reply{};
  bool headerWhole = false;
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, timeout, &reply, &headerWhole);
  // In step: a device status in a whole header, or the stream read to its end element.
  bool inStep = status != kMXPStatus_NoError && headerWhole;
  MXPStatus result = kMXPStatus_NoError;
  while (status == kMXPStatus_NoError) {
    MXPPropertyElementHeader element;
    status = MXPClientReceiveElementHeader(client, timeout, &element);
    if (status != kMXPStatus_NoError) break;
    // Ordinary elements carry a value. Error elements and the end element carry a four-byte status
    // instead and take the path below.
    if (element.code != 0 && !(element.flags & kMXPElementFlag_Error)) {
      // The allocation relies on MXPClientReceiveElementHeader having already refused sizes above
      // the cap.
      std::vector<uint8_t> value(element.size);
      status = MXPClientReceive(client, 0, timeout, value.size(), value.size(), value.data(), nullptr);
      if (status != kMXPStatus_NoError) break;
      if (element.flags & kMXPElementFlag_Scrambled) MXPMessageHeader_DescrambleValue(value.size(), value.data());
      if (outValue) *outValue = std::move(value);
      continue;
    }
    MXPStatus elementStatus = 0;
    status = _ReceiveStatusValue(client, timeout, &elementStatus);
    if (status != kMXPStatus_NoError) break;
    // The device's error goes into `result`, not `status`, so that the loop carries on to the end
    // element. For an error element with status 5 followed by the end element, the call returns 5
    // with `inStep` true, and KeepOpen can still keep the connection.
    if (element.flags & kMXPElementFlag_Error) result = elementStatus;
    if (element.code == 0) {
      inStep = true;
      break;
    }
  }
  // A failed read takes precedence over an error the device reported earlier.
  if (status == kMXPStatus_NoError) status = result;
  MXPClient_FinishRequest(client, options, status, inStep);
  return status;
}

// A set request (command 21, streamed): the header, the device's reply
// header, the elements with their values, the end element, then the replies.
// `stopAtFailure` ends reading the replies at the first failure (commands).
static MXPStatus _MXPClientSendSetRequest(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                          const char* host, const char* password, size_t count,
                                          const MXPPropertyElementHeader* elements, const void* const* values,
                                          bool stopAtFailure) {
  const char* headerPassword = nullptr;
  MXPStatus status = _Begin(client, host, password, &headerPassword);
  if (status != kMXPStatus_NoError) return status;
  // The body length is the streaming marker because the elements follow one by one; no total is
  // computed or announced.
  status = MXPClientSendHeader(client, options, headerPassword, kMXPCommand_SetProperties, kMXPStreamedBodyLength,
                               nullptr);
  MXPMessageHeaderFields reply{};
  bool headerWhole = false;
  // The device answers the header before any element is sent, so a refusal at this point costs no
  // transfer of the values, which matters for a large image.
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, timeout, &reply, &headerWhole);
  // In step: a device status in a whole header, or the replies read to their end element.
  bool inStep = status != kMXPStatus_NoError && headerWhole;
  // The first failed send ends the loop and skips both the end element and the replies. `inStep`
  // then remains false, so MXPClient_FinishRequest closes the half-sent stream even with KeepOpen.
  for (size_t i = 0; status == kMXPStatus_NoError && i < count; ++i) {
    status = MXPClientSendElement(client, options, elements[i], values ? values[i] : nullptr);
  }
  if (status == kMXPStatus_NoError) status = MXPClientSendElementTerminator(client, options, 0);
  // `inStep` turns true only if the end element of the replies is reached.
  if (status == kMXPStatus_NoError) status = _ReadSetReplies(client, timeout, stopAtFailure, &inStep);
  MXPClient_FinishRequest(client, options, status, inStep);
  return status;
}

MXPStatus MXPClientSetProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                               const char* password, MXPPropertyCode code, const void* value, size_t size) {
  // Compared as size_t before the cast below, which would otherwise cut a large size down to its
  // low 32 bits. A size equal to the cap is accepted.
  if (size > kMXPMaxElementSize) return kMXPStatus_TooLarge;
  const MXPPropertyElementHeader element = {code, 0, static_cast<uint32_t>(size)};
  return _MXPClientSendSetRequest(client, options, timeout, host, password, 1, &element, &value, false);
}

MXPStatus MXPClientSetImageProperty(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                    const char* host, const char* password, MXPPropertyCode code, const void* value,
                                    size_t size) {
  // The marker value itself is excluded along with larger sizes, and the test must come before the
  // narrowing cast.
  if (size >= kMXPStreamedBodyLength) return kMXPStatus_TooLarge;
  const MXPPropertyElementHeader element = {code, 0, static_cast<uint32_t>(size)};
  return _MXPClientSendSetRequest(client, options, timeout, host, password, 1, &element, &value, false);
}

MXPStatus MXPClientSendCommands(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                                const char* password, size_t count, const MXPPropertyElementHeader* commands) {
  if (!commands && count) return kMXPStatus_BadArgument;
  // The whole list is checked before the connection is touched, so one bad command means that none
  // is sent.
  for (size_t i = 0; i < count; ++i) {
    if (commands[i].size != 0) return kMXPStatus_SizeOutOfRange;
  }
  // Stopping at the first failure leaves later replies unread, so a failed command closes the
  // connection even with KeepOpen.
  return _MXPClientSendSetRequest(client, options, timeout, host, password, count, commands, nullptr, true);
}

MXPStatus MXPClientSendRPC(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                           const char* password, const wb::Dictionary& request, wb::Ref<wb::Dictionary>* outReply) {
  // The request is encoded before _Begin, so one that can't be encoded neither opens a connection
  // nor disturbs an existing one.
  wb::ValuePtr body;
  MXPStatus status = CFLBinary_CreateData(request, &body);
  if (status != kMXPStatus_NoError) return status;
  const char* headerPassword = nullptr;
  status = _Begin(client, host, password, &headerPassword);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* bytes = body->asData();
  status = MXPClientSendHeader(client, options, headerPassword, kMXPCommand_RemoteProcedureCall,
                               static_cast<uint32_t>(bytes->size()), bytes->bytes());
  MXPMessageHeaderFields header{};
  bool headerWhole = false;
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, timeout, &header, &headerWhole);
  // In step: a device status in a whole header, an empty body, or the body read whole.
  bool inStep = headerWhole && (status != kMXPStatus_NoError || header.bodyLength == 0);
  // The reply has to be a body of known length. An empty one is an error but leaves the stream in
  // step; a streamed one leaves it out of step, as its bytes are not read.
  if (status == kMXPStatus_NoError && (header.bodyLength == 0 || header.bodyLength == kMXPStreamedBodyLength)) {
    status = kMXPStatus_WrongSize;
  }
  // Exactly 16777216 bytes are still accepted. A larger body is neither allocated nor read, so
  // `inStep` stays false and the connection is closed.
  if (status == kMXPStatus_NoError && header.bodyLength > kMaxRPCReplySize) status = kMXPStatus_TooLarge;
  wb::ValuePtr decoded;
  if (status == kMXPStatus_NoError) {
    std::vector<uint8_t> reply(header.bodyLength);
    status = MXPClientReceive(client, 0, timeout, reply.size(), reply.size(), reply.data(), nullptr);
    // Set from the read alone, before decoding. A body that was read whole but doesn't decode, or
    // isn't a dictionary, is an error of content and needn't cost the connection.
    inStep = status == kMXPStatus_NoError;
    if (status == kMXPStatus_NoError) status = CFLBinary_CreateObject(reply.data(), reply.size(), &decoded);
    if (status == kMXPStatus_NoError && !decoded->isDictionary()) status = kMXPStatus_WrongKind;
  }
  MXPClient_FinishRequest(client, options, status, inStep);
  if (status != kMXPStatus_NoError) return status;
  *outReply = wb::Ref<wb::Dictionary>::retain(decoded->asDictionary());
  return kMXPStatus_NoError;
}

// Builds {"function", "inputs"}, sends it and unwraps the reply. Failures to build, send or decode
// and the status reported by the called function all come back through the one return value.
MXPStatus MXPClientCallRPCWithDictionary(MXPClientRef client, MXPClientOptions options, MXPDuration timeout,
                                         const char* host, const char* password, wb::ValuePtr* outOutputs,
                                         const char* function, const char* inputsFormat, va_list args) {
  if (!function) return kMXPStatus_BadArgument;
  wb::ValuePtr request;
  wb::Value* inputs = nullptr;
  // The builder receives bare pointers, so these locals hold the key and name objects while it
  // runs.
  const wb::ValuePtr functionKey = wb::MakeString("function"), functionName = wb::MakeString(function),
                     inputsKey = wb::MakeString("inputs");
  // The builder stores the address of the inner, still empty dictionary in `inputs`. The caller's
  // format then fills that dictionary in place, inside `request`; a null or empty format leaves it
  // empty.
  MXPStatus status = CFCreateWithFormat(&request, "{%kO=%O%kO={%@}}", functionKey.get(), functionName.get(),
                                        inputsKey.get(), &inputs);
  if (status == kMXPStatus_NoError && inputsFormat && *inputsFormat) status = CFSetWithFormatV(inputs, inputsFormat, args);
  if (status != kMXPStatus_NoError) {
    WB_LOG(mxp_client, kLogLevelError, "### rpc %s: inputs not built: %#m\n", function, status);
    return status;
  }
  wb::Ref<wb::Dictionary> reply;
  status = MXPClientSendRPC(client, options, timeout, host, password, *request->asDictionary(), &reply);
  if (status != kMXPStatus_NoError) return status;
  int32_t callStatus = 0;
  // The reply must contain a status of its own; without one the call fails before the outputs are
  // considered.
  status = CFDictionaryGetTypedValue(reply.get(), &callStatus, "status:err");
  if (status != kMXPStatus_NoError) return status;
  if (callStatus != kMXPStatus_NoError) return callStatus;
  if (outOutputs) {
    // Missing outputs matter only to a caller that asked for them: a reply with status 0 and no
    // "outputs" succeeds when `outOutputs` is null and is kMXPStatus_Malformed otherwise. The
    // value is retained because `reply` is released on return.
    wb::Value* outputs = reply->get("outputs");
    if (!outputs) return kMXPStatus_Malformed;
    *outOutputs = wb::ValuePtr::retain(outputs);
  }
  return kMXPStatus_NoError;
}

MXPStatus MXPClientCallRPC(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                           const char* password, wb::ValuePtr* outOutputs, const char* function,
                           const char* inputsFormat, ...) {
  va_list args;
  va_start(args, inputsFormat);
  // The result is held in a local so that va_end runs whether or not the call succeeded.
  MXPStatus status = MXPClientCallRPCWithDictionary(client, options, timeout, host, password, outOutputs, function,
                                                    inputsFormat, args);
  va_end(args);
  return status;
}
