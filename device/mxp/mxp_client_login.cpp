// The management login: two CFB0 exchanges over SRP-6a, then both directions
// switch to AES-128-CTR with keys derived from the SRP session key. No
// password, SRP value or key is ever logged.
#include "core/text/adler32.h"
#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_client.h"
#include "device/mxp/mxp_client_internal.h"
#include "device/mxp/mxp_login_constants.h"
#include "host/crypto/sha1.h"
#include "host/crypto/secure_zero.h"
#include "host/srp/srp6a.h"

#include <cstring>
#include <vector>

namespace {

constexpr MXPDuration kLoginReplyHeaderTimeout = 30000;
constexpr MXPDuration kLoginReplyBodyTimeout = 15000;

// A data value under `key`: kMXPStatus_MissingKey when absent, kMXPStatus_WrongKind when not data.
MXPStatus _GetData(const wb::Dictionary& reply, const char* key, const wb::Data** out) {
  // `*out` stays unwritten for a missing key and becomes null for a wrong kind, so a caller may
  // use it only after kMXPStatus_NoError. No reference is taken: the pointer is borrowed from
  // `reply`.
  const wb::Value* value = reply.get(key);
  if (!value) return kMXPStatus_MissingKey;
  *out = value->asData();
  return *out ? kMXPStatus_NoError : kMXPStatus_WrongKind;
}

std::span<const uint8_t> _Span(const wb::Data* data) { return data->span(); }

wb::Ref<wb::Data> _Data(const std::vector<uint8_t>& bytes) { return wb::Data::create(bytes.data(), bytes.size()); }

// Runs PBKDF2 over the SRP session key. The login calls it once per direction with that
// direction's salt and iteration count, so one shared secret yields both cipher keys.
MXPStatus _DeriveKey(const wb::Bytes& sessionKey, const uint8_t salt[16], uint32_t iterations,
                     uint8_t key[kMXPLoginKeySize]) {
  return HostPBKDF2HMACSHA1(sessionKey.data(), sessionKey.size(), salt, 16, iterations, key, kMXPLoginKeySize);
}

}  // namespace

// Sends `request` as a CFL binary body and waits for one reply, which must decode to a dictionary;
// `outReply` is written on success alone. Nothing is torn down here, and a failure can leave reply
// bytes unread, for instance when a body is refused for its size.
MXPStatus MXPClientAuthExchange(MXPClientRef client, uint32_t command, const wb::Dictionary& request,
                                wb::Ref<wb::Dictionary>* outReply) {
  if (!client || !outReply) return kMXPStatus_BadArgument;
  wb::ValuePtr body;
  MXPStatus status = CFLBinary_CreateData(request, &body);
  if (status != kMXPStatus_NoError) return status;
  const wb::Data* bytes = body->asData();
  // The header password is empty because the password enters the login through the SRP
  // computation, not through the message. The connection has to stay open for the reply and the
  // next exchange.
  status = MXPClientSendHeader(client, kMXPClientOption_KeepOpen, "", command, static_cast<uint32_t>(bytes->size()),
                               bytes->bytes());
  if (status != kMXPStatus_NoError) return status;
  MXPMessageHeaderFields header;
  status = MXPClientReceiveHeader(client, kLoginReplyHeaderTimeout, &header);
  if (status != kMXPStatus_NoError) return status;
  if (header.bodyLength == 0) return kMXPStatus_WrongSize;
  // Tested before the buffer is allocated, so the length field of a reply can't demand more than
  // the cap: 65536 bytes pass, 65537 don't.
  if (header.bodyLength > kMXPMaxLoginReplySize) return kMXPStatus_TooLarge;
  std::vector<uint8_t> reply(header.bodyLength);
  status = MXPClientReceive(client, 0, kLoginReplyBodyTimeout, reply.size(), reply.size(), reply.data(), nullptr);
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr decoded;
  status = CFLBinary_CreateObject(reply.data(), reply.size(), &decoded);
  if (status != kMXPStatus_NoError) return status;
  // `outReply` takes a reference of its own, since `decoded` gives up its reference on return.
  if (!decoded->isDictionary()) return kMXPStatus_WrongKind;
  *outReply = wb::Ref<wb::Dictionary>::retain(decoded->asDictionary());
  return kMXPStatus_NoError;
}

// Exchange 1's own status comes back unchanged, so that the caller can tell a
// device that does not know the login (kMXPStatus_LoginExchangeRefused or
// kMXPStatus_AuthRequired) from one that failed it.
MXPStatus MXPClientAuthenticate(MXPClientRef client, const char* password) {
  // The first round trip fetches the SRP group, salt and device public value; the second trades
  // evidence and starting counters. The cipher contexts and `encrypted` are not touched until the
  // device's evidence has been verified.
  if (!client || !password) return kMXPStatus_BadArgument;
  auto request = wb::Dictionary::create();
  request->set("state", wb::MakeNumber(kMXPLoginStateStart));
  request->set("username", wb::MakeString(kMXPLoginUserName));
  wb::Ref<wb::Dictionary> reply;
  MXPStatus status = MXPClientAuthExchange(client, kMXPCommand_Login, *request, &reply);
  if (status != kMXPStatus_NoError) return status;

  // These point into `reply`, which the second exchange replaces, so they must be used up before
  // that call.
  const wb::Data *modulus, *generator, *salt, *serverPublic;
  for (auto [key, out] : {std::pair{"modulus", &modulus}, std::pair{"generator", &generator},
                          std::pair{"salt", &salt}, std::pair{"publicKey", &serverPublic}}) {
    status = _GetData(*reply, key, out);
    if (status != kMXPStatus_NoError) return status;
  }
  auto srp = wb::SRPClient::create();
  if (!srp) return kMXPStatus_SRPFailed;
  srp->setUserName(kMXPLoginUserName);
  if (srp->setParameters(_Span(modulus), _Span(generator), _Span(salt)) != kMXPStatus_NoError) {
    return kMXPStatus_UnusableValue;
  }
  wb::Bytes clientPublic, clientEvidence;
  if (srp->generatePublicValue(&clientPublic) != kMXPStatus_NoError) return kMXPStatus_SRPFailed;
  srp->setPassword(password);
  // An unusable public value from the device keeps its own status; other failures of the
  // computation are folded into kMXPStatus_SRPFailed.
  status = srp->computeKey(_Span(serverPublic));
  if (status == kMXPStatus_UnusableValue) return status;
  if (status != kMXPStatus_NoError || srp->respond(&clientEvidence) != kMXPStatus_NoError) {
    return kMXPStatus_SRPFailed;
  }

  // The starting counter of the sending direction. It is drawn afresh for each login and sent as
  // "iv", because the device needs the same counter to decipher what the client sends.
  uint8_t clientCounter[16];
  status = RandomBytes(clientCounter, sizeof(clientCounter));
  if (status != kMXPStatus_NoError) return status;
  request = wb::Dictionary::create();
  request->set("state", wb::MakeNumber(kMXPLoginStateResponse));
  request->set("publicKey", _Data(clientPublic));
  request->set("response", _Data(clientEvidence));
  request->set("iv", wb::MakeData(clientCounter, sizeof(clientCounter)));
  status = MXPClientAuthExchange(client, kMXPCommand_Login, *request, &reply);
  // Past the first exchange the device has taken part: its refusal is a failed login.
  if (MXPClient_IsLoginExchangeRefusal(status)) return kMXPStatus_LoginFailed;
  if (status != kMXPStatus_NoError) return status;
  const wb::Data *serverEvidence, *serverCounter;
  if ((status = _GetData(*reply, "response", &serverEvidence)) != kMXPStatus_NoError) return status;
  if ((status = _GetData(*reply, "iv", &serverCounter)) != kMXPStatus_NoError) return status;
  // AESCTRContext_Init gets this counter as a bare pointer with no length, so the size of one AES
  // block must be established first.
  if (serverCounter->size() != 16) return kMXPStatus_WrongSize;
  // This is the device's proof that it reached the same session key. It must come before the key
  // derivation, or the client would go on to encrypt towards a peer that has proved nothing.
  if (srp->verify(_Span(serverEvidence)) != kMXPStatus_NoError) return kMXPStatus_LoginFailed;

  uint8_t sendKey[kMXPLoginKeySize], receiveKey[kMXPLoginKeySize];
  status = _DeriveKey(srp->sessionKey(), kMXPLoginSendKeySalt, kMXPLoginSendKeyIterations, sendKey);
  if (status == kMXPStatus_NoError) {
    status = _DeriveKey(srp->sessionKey(), kMXPLoginReceiveKeySalt, kMXPLoginReceiveKeyIterations, receiveKey);
  }
  if (status == kMXPStatus_NoError) status = AESCTRContext_Init(&client->sendCipher, sendKey, clientCounter);
  if (status == kMXPStatus_NoError) status = AESCTRContext_Init(&client->receiveCipher, receiveKey, serverCounter->bytes());
  // Both keys are wiped before the status is looked at, so the success and failure paths alike
  // leave no copy on the stack.
  HostSecureZero(sendKey, sizeof(sendKey));
  HostSecureZero(receiveKey, sizeof(receiveKey));
  if (status != kMXPStatus_NoError) {
    AESCTRContext_Free(&client->sendCipher);
    AESCTRContext_Free(&client->receiveCipher);
    return status;
  }
  // Set last, when both directions have a working context; a failure above returns without raising
  // it.
  client->encrypted = true;
  WB_LOG(mxp_client, kLogLevelNotice, "*** authenticated server %s\n", client->peerAddress.c_str());
  return kMXPStatus_NoError;
}
