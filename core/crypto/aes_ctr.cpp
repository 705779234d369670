/*
 * Wraps the host's AES-128 counter-mode cipher in a caller-owned context: Init creates the stream,
 * Crypt passes bytes through it in order, and Free releases it. A null stream marks a context
 * without a cipher.
 */
#include "core/crypto/aes_ctr.h"

#include "core/log/log.h"
#include "host/crypto/aes_ctr_stream.h"
#include "host/crypto/secure_zero.h"

#include <cstring>

WB_LOG_CATEGORY_DEFINE(aes_ctr, "aes_ctr", kLogLevelNotice, 0);

MXPStatus AESCTRContext_Init(AESCTRContext* context, const uint8_t key[16],
                             const uint8_t counter[16]) {
  // Clears an old pointer without freeing it, so a context that is still live must go through
  // AESCTRContext_Free before a second Init.
  std::memset(context, 0, sizeof(*context));
  MXPStatus status = HostAES128CTR_Create(key, counter, &context->stream);
  if (status != kMXPStatus_NoError) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr init: cipher not created: %d\n", status);
    return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus AESCTRContext_Crypt(AESCTRContext* context, const void* input, size_t length,
                              void* output) {
  if (!context->stream) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr: context not initialized\n");
    return kMXPStatus_NotInitialized;
  }
  MXPStatus status = HostAES128CTR_Crypt(context->stream, static_cast<const uint8_t*>(input),
                                         length, static_cast<uint8_t*>(output));
  if (status != kMXPStatus_NoError) {
    WB_LOG(aes_ctr, kLogLevelError, "### aes-ctr: encryption of %zu bytes failed: %d\n", length,
           status);
  }
  return status;
}

void AESCTRContext_Free(AESCTRContext* context) {
  // Must come before the wipe, which erases the pointer to the cipher.
  HostAES128CTR_Free(context->stream);
  HostSecureZero(context, sizeof(*context));
}
