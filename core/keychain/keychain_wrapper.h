#pragma once
// KeychainWrapper: the program's passwords in the user's keychain. A
// base-station wrapper reads, stores and removes the generic password item
// of one base station (account: its MAC address); a shared-disk wrapper does
// the same for the four internet password items of a disk a base station
// shares. Once the user refuses keychain access, every wrapper stops asking
// (reads give nothing, stores return 0, removals do nothing) until the
// keychain is next unlocked. Wrappers are made per use; each serialises its
// own calls, and any thread may use one. Calls block on the keychain.
// Passwords are handed out in KeychainSecret buffers, which zero themselves.
#include "host/keychain/keychain.h"
#include "host/status.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every backslash doubled and every "." preceded by a backslash, as service
// instance names are written inside a DNS-SD name.
std::string KeychainWrapper_CreateEscapedName(std::string_view name);
// The keychain event callback: an unlock clears the access-refused state.
void KeychainWrapper_EventCallback(uint32_t event, void* context);

class KeychainWrapper {
 public:
  // One shared-disk item: its protocol (four-character code) and server.
  struct WavedriveDesc {
    uint32_t protocol;
    std::string server;
  };
  static constexpr uint32_t kProtocolVFP = 0x76667020;  // 'vfp '
  static constexpr uint32_t kProtocolSMB = 0x736d6220;  // 'smb '

  // Launch and exit, on the main thread: register and remove the keychain
  // event callback. A failure is only logged.
  static void keychainWrapperInitialize();
  static void keychainWrapperFinalize();

  // A base-station wrapper; nullptr for no address or one that is not a
  // 6-byte hardware address.
  static std::unique_ptr<KeychainWrapper> keychainWrapperWithMACAddress(const char* macAddress);
  // A shared-disk wrapper; nullptr when any name is missing.
  static std::unique_ptr<KeychainWrapper> keychainWrapperWithAccountNameServerNameDnsName(const char* accountName,
                                                                                        const char* serverName,
                                                                                        const char* dnsName);
  static std::optional<wb::KeychainSecret> keychainPasswordForMACAddress(const char* macAddress);
  // The status of removeGenericPassword; kMXPStatus_BadArgument for no
  // address or one that is not a hardware address.
  static MXPStatus removeKeychainPasswordForMACAddress(const char* macAddress);
  // Access objects trusting the group "Wavebox" or "WaveboxDisk".
  static std::optional<wb::KeychainAccess> createDefaultWaveboxGroupACL(const std::string& description);
  static std::optional<wb::KeychainAccess> createDefaultWavedriveGroupACL(const std::string& description);
  // The four shared-disk items of a server name and DNS name, in search order.
  static std::vector<WavedriveDesc> getWavedriveDescsForServerAndDNSName(const std::string& serverName,
                                                                         const std::string& dnsName);
  // Whether the user refused keychain access since the last unlock.
  static bool accessRefused();

  KeychainWrapper(std::string accountName, std::string serviceName);
  KeychainWrapper(std::string accountName, std::string serverName, std::string dnsName);

  const std::string& accountName() const { return m_accountName; }
  const std::string& serviceName() const { return m_serviceName; }

  // Base-station password.
  std::optional<wb::KeychainAttributes> genericPasswordQuery() const;
  std::optional<wb::KeychainSecret> genericPassword();
  // Adds the item or updates its password and label. Statuses: 0 also when
  // access was refused (nothing is saved; a warning says so) or the wrapper
  // has no service or account; kMXPStatus_BadArgument for a password that is
  // not UTF-8; else the keychain's status of the add or update, which is
  // wb::kKeychainStatus_NotAvailable (nothing saved) without a Secret Service.
  MXPStatus addGenericPasswordWithLabelAndDescription(std::string_view password, const std::string& label,
                                                      const std::string& description);
  // Removes the item. 0 also when there is none, when access was refused
  // (nothing is removed; a warning says so) or the wrapper has no account;
  // else the keychain's status of the search or delete, which is
  // wb::kKeychainStatus_NotAvailable without a Secret Service.
  MXPStatus removeGenericPassword();

  // Shared-disk passwords.
  std::optional<wb::KeychainAttributes> wavedrivePasswordQueryForServerProtocol(const std::string& server,
                                                                              uint32_t protocol) const;
  std::optional<wb::KeychainSecret> wavedrivePasswordForServerProtocol(const std::string& server, uint32_t protocol);
  std::optional<wb::KeychainSecret> wavedrivePassword();
  // Stores the password in the four items and, when both new names are
  // given, moves the items to them. Statuses as for the generic add; the
  // status is that of the last add or update made.
  MXPStatus addInternetPasswordWithNewServerNameAndNewDNSName(std::string_view password, const char* newServerName,
                                                              const char* newDNSName);
  void removeWavedrivePasswords();

 private:
  // Without the lock: the caller holds it.
  std::optional<wb::KeychainSecret> getPasswordFromQuery(const wb::KeychainAttributes& query,
                                                         MXPStatus* outStatus = nullptr);
  std::optional<wb::KeychainSecret> getGenericPassword();
  std::optional<MXPStatus> _storeWavedriveItem(size_t index, const WavedriveDesc& desc,
                                               const std::string* newServer,
                                               const std::string& newServerName,
                                               const wb::KeychainSecret& secret);
  void _deleteItemWithoutDescription(const wb::KeychainAttributes& query);
  // 0 also when nothing matches; else the search's or delete's status.
  MXPStatus _deleteFound(const wb::KeychainAttributes& query);
  bool _hasDiskNames() const { return !m_serverName.empty() && !m_dnsName.empty() && !m_accountName.empty(); }

  std::string m_accountName;
  std::string m_serviceName;
  std::string m_serverName;
  std::string m_dnsName;
  std::mutex m_lock;  // not recursive: the underscore helpers and getters above take none
};
