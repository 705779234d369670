/*
 * Uses OPENSSL_cleanse because a plain memset before a free may be optimised away.
 */
#include "host/crypto/secure_zero.h"

#include <openssl/crypto.h>

void HostSecureZero(void* bytes, size_t length) { OPENSSL_cleanse(bytes, length); }
