#pragma once
// Lock and unlock events of the Secret Service, which has no event callback
// of its own: the service signals CollectionChanged for every change of a
// collection, so the watch reads each changed collection's "Locked"
// property and reports the transitions it sees. Shared only with
// keychain_secret_service.cpp.
#include "host/keychain/keychain_backend.h"

namespace wb {

// Stops the running watch, if any, and starts one that reports through
// `sink` (none for an empty sink). The watch lives on the main thread; the
// call blocks until it is set up there. kKeychainStatus_NotAvailable when the
// session bus cannot be reached.
MXPStatus SecretServiceWatch_Replace(KeychainEventSink sink);

}  // namespace wb
