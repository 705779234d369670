/*
 * Falls through the password sources in a fixed order and reports which one answered. The
 * first-read function filters out some products and leaves the rest to the general pick. The
 * keychain comes in as a callable, so a caller can supply its own.
 */
#include "topology/engine/topo_password_choice.h"

#include "device/bsref/bs_keychain.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "topology/nodes/topo_wavebox_device_node.h"

TopoKeychainLookup TopoPassword_ProgramKeychain() {
  return [](const wb::Dictionary* record) { return keychainPasswordForBaseStation(record); };
}

const char* TopoPasswordSource_Name(TopoPasswordSource source) {
  switch (source) {
    case TopoPasswordSource::Default: return "the default device password";
    case TopoPasswordSource::Keychain: return "the keychain's password";
    case TopoPasswordSource::Propagated: return "a password of another base station";
    // Leaves the switch for the shared return, which also covers values outside the enumeration.
    case TopoPasswordSource::None: break;
  }
  return "no password";
}

wb::Ref<wb::String> TopoPassword_PickForDevice(const wb::Dictionary* record, TopoDeviceNode& node,
                                               const TopoKeychainLookup& keychain, TopoPasswordSource* outSource) {
  TopoPasswordSource ignored = TopoPasswordSource::None;
  TopoPasswordSource& source = outSource ? *outSource : ignored;
  // Set up front for both returns of the factory password; the other paths overwrite it before
  // they return.
  source = TopoPasswordSource::Default;
  if (BSUtilities_IsUnconfigured(record) || BSUtilities_UsesDefaultPassword(record)) {
    return wb::String::create(MXPDefaultDevicePassword());
  }
  if (keychain) {
    // An empty stored password counts as none, and the search goes on.
    if (std::optional<wb::KeychainSecret> stored = keychain(record); stored && !stored->empty()) {
      source = TopoPasswordSource::Keychain;
      return wb::String::create(stored->text());
    }
  }
  // While the node has candidates they come before the receiver fallback, so a receiver gets the
  // factory password only once its list is used up.
  if (node.possiblePasswordCount() > 0) {
    wb::Ref<wb::String> next = node.getNextPossiblePassword();
    source = next ? TopoPasswordSource::Propagated : TopoPasswordSource::None;
    return next;
  }
  if (BSUtilities_IsSonacastProductRecord(record)) return wb::String::create(MXPDefaultDevicePassword());
  source = TopoPasswordSource::None;
  return nullptr;
}

wb::Ref<wb::String> TopoPassword_ChooseForFirstRead(const wb::Dictionary* record, TopoDeviceNode& node,
                                                    const TopoKeychainLookup& keychain,
                                                    TopoPasswordSource* outSource) {
  // Set before the product check, so the early return also reports no source.
  if (outSource) *outSource = TopoPasswordSource::None;
  if (IsUnsupportedProductID(static_cast<int32_t>(BSUtilities_GetProductIDFromBaseStation(record)))) return nullptr;
  return TopoPassword_PickForDevice(record, node, keychain, outSource);
}
