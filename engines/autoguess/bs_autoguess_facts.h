#pragma once
// The facts the recommendation engine learns from base stations themselves:
// the settings cache of a guess (each base station read once through the
// device interface, its password from the keychain or the user), the tests
// on cached settings, the radio-mode takeover and the decision whether a new
// base station should replace an existing one. Everything here runs on the
// engine's worker: device reads, keychain look-ups and password prompts
// block it. Records are borrowed; settings handed out are the caller's.
//
// The cache maps MAC address text, normalised to lower-case colon form, to a
// settings dictionary; an empty dictionary marks a base station that could
// not be read, which is not read again during the guess. Statuses: -6705 a
// missing argument, -6727 cannot be read or not found, -6728 out of memory,
// -6743 a value of the wrong type; others of the device interface and the
// assistant pass through.
#include "device/bsref/bsref.h"
#include "engines/autoguess/bs_autoguess.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// The result of the replace decision.
enum eReplaceMode : int32_t {
  eReplaceMode_NotInferior = 0,     // keep the existing base station
  eReplaceMode_Inferior = 1,        // the existing one may be replaced
  eReplaceMode_Unconfigurable = 2,  // an old model that cannot be configured (products 3 and 102)
  eReplaceMode_OldFirmware = 3,     // firmware older than 7.3.1, without the secure login
};

// Network modes of a settings "WiFi" value (BSAssistant_CopyRadioSummary).
enum : uint32_t {
  kBSNetworkMode_Create = 0,
  kBSNetworkMode_Join = 1,
  kBSNetworkMode_WiFiOff = 3,
  kBSNetworkMode_WDS = 10,
  kBSNetworkMode_DWDS = 20,
};
inline constexpr uint32_t kBSRouterMode_Bridge = 3;

// Settings cache and device reads.

// Reads the record's device: a configured base station that is no 802.11g
// model only for the settings the engine uses, with its password from the
// keychain or, with `prompt`, from the user; any other every setting. -6727
// for a record with "connectionTypes" or without "name", and for any failed
// read; the secure-login error (-6768) also sets `*outSecurityError`
// (optional). A cancelled prompt and other assistant failures pass through.
MXPStatus _CopyAllNeededSettingsFromBaseStation(AutoGuessContextRef context,
                                                const wb::Dictionary* record, bool prompt,
                                                bool* outSecurityError,
                                                wb::Ref<wb::Dictionary>* outSettings);
// True when reading the record without prompt ends in the secure-login error.
bool _IsSecurityErrorWithBase(AutoGuessContextRef context, const wb::Dictionary* record);
// The cached settings of the record (by "raMA", else "raM2"), read and cached
// when absent; -6727 when they cannot be read, now or earlier in the guess.
MXPStatus _GetCachedSettingsForBaseStation(AutoGuessContextRef context,
                                           const wb::Dictionary* record, bool prompt,
                                           wb::Ref<wb::Dictionary>* outSettings);
// With settings: stores them for the record, replacing its entry. Without:
// fills the cache for the record as _GetCachedSettingsForBaseStation does.
MXPStatus _SetCachedSettingsForBaseStation(AutoGuessContextRef context,
                                           const wb::Dictionary* record,
                                           const wb::Dictionary* settings, bool prompt);
// For its lifetime the cache's look-ups go through an index of its keys by
// the six bytes they name, read once (again after an entry was replaced),
// instead of a pass over every key. Only for work in which the cache changes
// through the functions here alone: a guess on its worker.
class AutoGuessSettingsCacheScope {
 public:
  explicit AutoGuessSettingsCacheScope(AutoGuessContextRef context);
  ~AutoGuessSettingsCacheScope();
  AutoGuessSettingsCacheScope(const AutoGuessSettingsCacheScope&) = delete;
  AutoGuessSettingsCacheScope& operator=(const AutoGuessSettingsCacheScope&) = delete;

 private:
  AutoGuessContextRef m_context;
};
// Fills the cache for every record without prompt; -6727 of a record is
// passed over, any other failure ends the walk (-6728 for an entry that is
// no dictionary).
MXPStatus _CacheNeededSettingsForBaseStationList(AutoGuessContextRef context,
                                                 const wb::Array* records);

// The network mode, the first radio's network name and the guest flag of the
// settings' "WiFi" (each out optional).
MXPStatus _NetworkInfoFromSettingsDictionary(const wb::Dictionary* settings, uint32_t* outMode,
                                             wb::Ref<wb::String>* outName, bool* outGuest);
// The same of a device handle's current "WiFi", with its router mode
// ("bsRM"); -6743 when that is no 32-bit number.
MXPStatus _NetworkAndRouterInfoFromInstance(BSRef ref, uint32_t* outMode,
                                            wb::Ref<wb::String>* outName, uint32_t* outRouterMode);
// Whether the DHCP range of a handle's earlier configuration conflicts with
// the network the device is on now: false only when the device's WAN address
// could be read again and both ends of the range are valid.
bool _ConflictingDHCPRange(BSRef ref);

// Tests on cached settings. They read the cache without prompt (the machine
// fills it with a prompt first where it wants one); false, or -6727, when
// the settings cannot be read.

MXPStatus _BaseStationHasFeature(AutoGuessContextRef context, const wb::Dictionary* record,
                                 MXPPropertyCode feature, bool* outHasFeature);
// The LAN ports in use: non-zero words of "PHYS" after the first.
MXPStatus _BaseStationCountOfLANPortsInUse(AutoGuessContextRef context,
                                           const wb::Dictionary* record, uint32_t* outCount);
bool _BaseStationIsNATEnabled(AutoGuessContextRef context, const wb::Dictionary* record);
bool _BaseStationIsCreatingGuestNetwork(AutoGuessContextRef context, const wb::Dictionary* record);
// "waIP" is a global unicast IPv4 address.
bool _BaseStationHasPublicRoutableIP(AutoGuessContextRef context, const wb::Dictionary* record);
// Network mode 0; unreadable settings: TXT flag 16 clear.
bool _BaseStationIsInCreateMode(AutoGuessContextRef context, const wb::Dictionary* record);
// Whether the base station joins another network, and its name; unreadable
// settings are judged from the TXT record against the scanned networks.
bool _BaseStationIsInSTAMode(AutoGuessContextRef context, const wb::Dictionary* record,
                             const wb::Array* scanned, wb::Ref<wb::String>* outNetworkName);

// Whether the new base station can take over the existing one's radio mode;
// true when either cannot be read or a value is missing.
bool _NewBaseStationCanTakeOverRadioMode(AutoGuessContextRef context,
                                         const wb::Dictionary* newRecord,
                                         const wb::Dictionary* existingRecord);
// The replace decision. `*outMode` is set whatever the status (it starts at
// 0): the caller uses it even when a feature list could not be read.
MXPStatus _ShouldNewBaseStationReplaceExistingBaseStation(AutoGuessContextRef context,
                                                          const wb::Dictionary* newRecord,
                                                          const wb::Dictionary* existingRecord,
                                                          eReplaceMode* outMode);
