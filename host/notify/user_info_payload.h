#pragma once
// The bytes that carry a distributed notification's user-info dictionary
// between processes: an XML property list. Decoding takes outside input (any
// program of the user can post on the session bus): the payload size is
// bounded here, depth and contents by the XML reader. Any thread may call.
#include "host/status.h"
#include "host/values/value.h"

#include <QByteArray>

namespace wb {

// Payloads over this size are neither sent nor read.
inline constexpr qsizetype kUserInfoPayload_MaxBytes = 1 << 20;

// A null dictionary encodes to an empty payload.
MXPStatus UserInfoPayload_Encode(const Dictionary* userInfo, QByteArray* outBytes);
// An empty payload decodes to a null dictionary; otherwise an immutable one.
MXPStatus UserInfoPayload_Decode(const QByteArray& bytes, Ref<Dictionary>* outUserInfo);

}  // namespace wb
