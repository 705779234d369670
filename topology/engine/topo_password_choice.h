#pragma once
// The password discovery tries when it first reads a base station: the
// factory password for unconfigured devices and those still on it, else the
// keychain's, else one that worked on another base station of the network,
// else, for a streaming receiver, the factory password again. Passwords
// live in memory only: nothing here logs or stores one.
// Blocks on the keychain: the engine queue calls it, never the main thread.
#include "host/keychain/keychain.h"
#include "host/values/value.h"
#include "topology/nodes/topo_node.h"

#include <functional>
#include <optional>

// The keychain's password of a browse record's base station, or none.
using TopoKeychainLookup = std::function<std::optional<wb::KeychainSecret>(const wb::Dictionary* record)>;
// keychainPasswordForBaseStation: the program's keychain.
TopoKeychainLookup TopoPassword_ProgramKeychain();

// Where a chosen password came from, for log lines that name no password.
enum class TopoPasswordSource { None, Default, Keychain, Propagated };
const char* TopoPasswordSource_Name(TopoPasswordSource source);

// pickPasswordToTryForDevice: the password to try for the base station of
// `record`, taking a propagated one off `node`'s list when it comes to that;
// null when none is known (the user must give it). `outSource` may be null.
wb::Ref<wb::String> TopoPassword_PickForDevice(const wb::Dictionary* record, TopoDeviceNode& node,
                                               const TopoKeychainLookup& keychain, TopoPasswordSource* outSource);
// The same for a first read, which products this program does not configure
// (3 and 102) never get: for them null, without asking the keychain.
wb::Ref<wb::String> TopoPassword_ChooseForFirstRead(const wb::Dictionary* record, TopoDeviceNode& node,
                                                    const TopoKeychainLookup& keychain,
                                                    TopoPasswordSource* outSource);
