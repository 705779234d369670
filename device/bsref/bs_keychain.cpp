/*
 * Looks up a base station's password by trying the accounts of its browse record one by one until
 * the keychain has one.
 */
#include "device/bsref/bs_keychain.h"

#include "core/keychain/keychain_wrapper.h"
#include "device/discovery/bs_utilities.h"

std::optional<wb::KeychainSecret> keychainPasswordForBaseStation(const wb::Dictionary* browseRecord) {
  wb::Ref<wb::Array> accounts;
  if (BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(browseRecord, &accounts) != kMXPStatus_NoError) {
    return std::nullopt;
  }
  for (const wb::ValuePtr& account : *accounts) {
    const wb::String* address = account->asString();
    if (!address) continue;
    if (std::optional<wb::KeychainSecret> password = KeychainWrapper::keychainPasswordForMACAddress(address->str().c_str())) {
      return password;
    }
    // The refusal isn't tied to one address, so the walk ends instead of asking again.
    if (KeychainWrapper::accessRefused()) break;
  }
  return std::nullopt;
}
