/*
 * Initialises OpenSSL without its exit handler; a failure is logged and the program carries on.
 */
#include "host/crypto/crypto_process.h"

#include "host/hostlog/host_log.h"

#include <openssl/crypto.h>

void CryptoProcess_KeepStateUntilExit() {
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
    HostLog_Failure("crypto library: initialisation without its exit cleanup failed");
  }
}
