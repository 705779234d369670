#pragma once
// The stored password of a base station seen in a browse record: the first
// one kept under the record's MAC addresses, tried in the order of
// BSUtilities_CopyAllKeychainAccountKeysFromBaseStation ("waMA", "raMA",
// "laMA", "raM2"). Blocks on the keychain; any thread but the main one
// should call it. Nothing while keychain access is refused.
#include "host/keychain/keychain.h"
#include "host/values/value.h"

#include <optional>

std::optional<wb::KeychainSecret> keychainPasswordForBaseStation(const wb::Dictionary* browseRecord);
