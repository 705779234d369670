#pragma once
// The user's keychain: generic and internet password items, each with its
// attributes, its secret and an access object naming the application groups
// trusted with it, plus the keychain's lock and unlock events. One back end
// serves the process: the Secret Service (through libsecret) by default, or
// the in-memory KeychainFake a test or a machine without the service
// installs. Item calls block on the keychain and may be made from any thread;
// event callbacks run on the main thread. Secrets travel only in
// KeychainSecret buffers, which zero themselves.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// The keychain's own statuses, passed through unchanged.
inline constexpr MXPStatus kKeychainStatus_UserCanceled = -128;     // the user dismissed the prompt
inline constexpr MXPStatus kKeychainStatus_Param = -50;             // a malformed query or item
inline constexpr MXPStatus kKeychainStatus_NotAvailable = -25291;   // no keychain service
inline constexpr MXPStatus kKeychainStatus_AuthFailed = -25293;     // the keychain stays locked
inline constexpr MXPStatus kKeychainStatus_DuplicateCallback = -25297;
inline constexpr MXPStatus kKeychainStatus_InvalidCallback = -25298;
inline constexpr MXPStatus kKeychainStatus_DuplicateItem = -25299;
inline constexpr MXPStatus kKeychainStatus_ItemNotFound = -25300;
inline constexpr MXPStatus kKeychainStatus_Internal = -26276;       // the service failed otherwise

// Bytes of a password. Move-only; the bytes are zeroed when the buffer dies
// or is moved from, and never leave it but through bytes() and text().
class KeychainSecret {
 public:
  KeychainSecret() = default;
  KeychainSecret(const void* bytes, size_t size);
  static KeychainSecret fromText(std::string_view utf8) { return KeychainSecret(utf8.data(), utf8.size()); }
  KeychainSecret(KeychainSecret&& other) noexcept;
  KeychainSecret& operator=(KeychainSecret&& other) noexcept;
  KeychainSecret(const KeychainSecret&) = delete;
  KeychainSecret& operator=(const KeychainSecret&) = delete;
  ~KeychainSecret();

  KeychainSecret copy() const { return KeychainSecret(m_bytes.data(), m_bytes.size()); }
  std::span<const uint8_t> bytes() const { return m_bytes; }
  std::string_view text() const { return {reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size()}; }
  size_t size() const { return m_bytes.size(); }
  bool empty() const { return m_bytes.empty(); }
  bool equals(const KeychainSecret& other) const { return m_bytes == other.m_bytes; }
  void clear();

 private:
  std::vector<uint8_t> m_bytes;  // sized once; never grows, so no stale copy is left behind
};

enum class KeychainItemClass : uint8_t { GenericPassword, InternetPassword };

// The attributes of an item, and of a query: a query matches the items of its
// class whose attributes equal every attribute it sets. Nothing here is secret.
struct KeychainAttributes {
  KeychainItemClass itemClass = KeychainItemClass::GenericPassword;
  std::optional<std::string> account;
  std::optional<std::string> service;      // generic passwords
  std::optional<std::string> server;       // internet passwords
  std::optional<uint32_t> protocol;        // internet passwords: four-character code
  std::optional<std::string> label;
  std::optional<std::string> description;
};

// The access object of an item: a description and the application groups
// trusted to use the item without asking.
struct KeychainAccess {
  std::string description;
  std::vector<std::string> trustedGroups;
};

// A found item, as a back end knows it; passed back to update and delete.
class KeychainItemHandle {
 public:
  virtual ~KeychainItemHandle() = default;
};
using KeychainItemRef = std::shared_ptr<KeychainItemHandle>;

enum : uint32_t {
  kKeychainReturn_Data = 0x1,
  kKeychainReturn_Attributes = 0x2,  // attributes and access
  kKeychainReturn_Ref = 0x4,
};

// What a search hands back; the parts asked for are filled.
struct KeychainMatch {
  KeychainAttributes attributes;
  KeychainAccess access;
  KeychainSecret data;
  KeychainItemRef item;
};

// The first item that matches `query`. kKeychainStatus_ItemNotFound when none
// does; kKeychainStatus_UserCanceled or kKeychainStatus_AuthFailed when the
// keychain is locked and stays locked.
MXPStatus Keychain_Search(const KeychainAttributes& query, uint32_t returnFlags, KeychainMatch* outMatch);
// Adds an item. kKeychainStatus_DuplicateItem when one with the same class,
// account, service, server and protocol exists; kKeychainStatus_Param without
// an account.
MXPStatus Keychain_Add(const KeychainAttributes& attributes, const KeychainSecret& data,
                       const KeychainAccess* access);
// Changes the attributes `changes` sets (its class is ignored) and, when
// given, the secret of a found item.
MXPStatus Keychain_Update(const KeychainItemRef& item, const KeychainAttributes& changes, const KeychainSecret* data);
MXPStatus Keychain_Delete(const KeychainItemRef& item);

// Keychain events and the mask bit of each.
enum : uint32_t {
  kKeychainEvent_Lock = 1,
  kKeychainEvent_Unlock = 2,
  kKeychainEventMask_Lock = 1u << kKeychainEvent_Lock,
  kKeychainEventMask_Unlock = 1u << kKeychainEvent_Unlock,
};
using KeychainEventCallback = void (*)(uint32_t event, void* context);

// Calls `callback` on the main thread for each event in `mask`. Register and
// remove from one thread at a time (the main thread at launch and exit).
// kKeychainStatus_DuplicateCallback when it is registered already,
// kKeychainStatus_Param without a callback or mask.
MXPStatus Keychain_AddCallback(KeychainEventCallback callback, uint32_t mask, void* context);
// kKeychainStatus_InvalidCallback when it is not registered. Once this has
// returned on the main thread, the callback does not run again.
MXPStatus Keychain_RemoveCallback(KeychainEventCallback callback);

// One line describing the attributes, for log lines (names and codes only).
std::string KeychainAttributes_Describe(const KeychainAttributes& attributes);

}  // namespace wb
