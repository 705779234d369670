#pragma once
// The device model: everything the program knows about the settings of one
// base station, kept as property-list values in three dictionaries keyed by
// code text (original values, pending changes, computed defaults). Reads and
// writes go by four-character code or by key path, under a value choice
// (eWhichValue). Owned by its device handle.
//
// Threads: every operation takes the model's recursive lock for its whole
// run, so the worker queue and the main thread may share one model. Get forms
// hand out borrowed pointers that stay valid only while no other thread can
// replace the same entry; callers on other threads use the Copy and Locked
// forms, which retain under the lock.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

// The value choice of every read and write.
enum eWhichValue : int {
  eWhichValue_Current = 0,   // read: pending, else original, else default; write: a pending change
  eWhichValue_New = 1,       // read: pending only (-5 without); write: a pending change
  eWhichValue_Original = 2,  // read: original, else default; write: replaces the original
};

// One row of the supported-code list: a copy of a protocol table row.
struct BSSupportedCode {
  MXPPropertyCode code;
  uint32_t type;   // MXPPropertyType
  uint32_t flags;  // protocol flags
};

class BaseStation {
 public:
  // A getter or setter of a derived setting: key path, value, value choice.
  using DerivedGetter = MXPStatus (BaseStation::*)(const char* path, wb::Value** outValue, int which);
  using DerivedSetter = MXPStatus (BaseStation::*)(const char* path, wb::Value* value, int which);
  struct DerivedAccessor {
    MXPPropertyCode code;
    DerivedGetter getter;  // nullptr: reads give -4
    DerivedSetter setter;  // nullptr: writes give -4, or 0 with writesIgnored
    bool writesIgnored;
  };

  // Holds the model's lock for its scope.
  class Locker {
   public:
    explicit Locker(const BaseStation& model) : m_model(model) { m_model.Lock(); }
    ~Locker() { m_model.Unlock(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

   private:
    const BaseStation& m_model;
  };

  // Sets the raw-access flag for its scope: the key-path layer then treats
  // every code as a stored value and routes nothing to the accessors.
  class RawAccess {
   public:
    explicit RawAccess(BaseStation& model);
    ~RawAccess();
    RawAccess(const RawAccess&) = delete;
    RawAccess& operator=(const RawAccess&) = delete;

   private:
    BaseStation& m_model;
    bool m_previous;
  };

  BaseStation();
  virtual ~BaseStation();
  BaseStation(const BaseStation&) = delete;
  BaseStation& operator=(const BaseStation&) = delete;

  void Lock() const;
  void Unlock() const;

  // Empties the dictionaries and the snapshot stack and loads the defaults
  // as original values. Keeps the password, addresses, records, the
  // supported-code list, the product family and the modem version.
  void Reset();
  void ClearSnapshots();

  void SetBrowseRecord(const wb::Dictionary* record);
  void SetRetiredFirmwareInfo(const wb::Dictionary* info);
  wb::Ref<wb::Dictionary> CopyRetiredFirmwareInfo() const;
  void SetHostAddress(const std::string& address);
  // The explicit address, else the browse record's DNS name for the selector.
  std::string GetHostAddress(uint32_t connectionSelector) const;

  // Whether the device's own form of the code could be read. A code whose
  // device form has a version this program does not know is not stored, and
  // stays marked until a later read of it succeeds, so that a write never
  // sends a computed default in its place.
  bool IsDeviceFormUnderstood(MXPPropertyCode code) const;

  // By code (top-level properties).
  MXPStatus GetPropertyForCode(MXPPropertyCode code, wb::Value** outValue, int which);
  MXPStatus GetPropertyForCodeLocked(MXPPropertyCode code, wb::ValuePtr* outValue, int which);
  MXPStatus SetPropertyForCode(MXPPropertyCode code, wb::Value* value, int which);
  MXPStatus SetPropertyFromDevice(MXPPropertyCode code, wb::Value* deviceValue, int which);
  // The value in the device's form (retained).
  MXPStatus CopyPropertyForDevice(MXPPropertyCode code, wb::ValuePtr* outValue, int which);
  MXPStatus CopyPropertyForCodeLocked(MXPPropertyCode code, wb::ValuePtr* outValue);
  MXPStatus ConvertFromDevice(MXPPropertyCode code, wb::Value* deviceValue, wb::ValuePtr* outValue);
  MXPStatus ConvertToDevice(MXPPropertyCode code, wb::Value* value, wb::ValuePtr* outValue);
  static bool HasDeviceForm(MXPPropertyCode code);

  // By key path.
  MXPStatus GetPropertyCFInternal(const char* path, wb::Value** outValue, int which);
  MXPStatus GetPropertyCF(const char* path, wb::ValuePtr* outValue, int which);
  MXPStatus SetPropertyCF(const char* path, wb::Value* value, int which);
  // Reads the radio path of the index (-1: the default radio) and the code;
  // an absent value reads as the empty string.
  MXPStatus CopyRadioPropertyForCode(const char* codeText, int radioIndex, wb::ValuePtr* outValue, int which);
  // The value as the property's type takes it (a Boolean for a 16-bit
  // number becomes 0 or 1, a zero address the empty string); -4 for a value
  // of the wrong kind, -10 for a type without values.
  MXPStatus ConformValueType(const char* path, wb::Value* value, wb::ValuePtr* outValue);
  // Whether every value inside `value` under a four-character key of the
  // property table has that property's type (or the device's own form of
  // it): -4 for the first that has not. Values equal to those `held` at the
  // same place (the model's value before the edit) are not looked at. An
  // edit of "WiFi", whole or in part, is checked with it, as a top-level
  // value is by ConformValueType, so that no radio value is stored that a
  // typed read would refuse.
  MXPStatus CheckContainedValueTypes(const wb::Value* value, const wb::Value* held);
  MXPStatus NormalizeValueForCode(MXPPropertyCode code, wb::Value* value, wb::ValuePtr* outValue);

  // Path texts.
  static std::string ReplaceLastPathComponent(const std::string& path, const std::string& component);
  static std::string ReplaceLastPathCode(const std::string& path, MXPPropertyCode code);
  static std::string RadioPathForIndex(int index);
  static MXPPropertyCode ParsePathCode(const char* path, std::string* outLastComponent);
  static MXPPropertyCode CodeFromPath(const char* path);
  static MXPPropertyCode CodeFromKey(const wb::Value* key);
  static bool IsRadioCode(MXPPropertyCode code);         // kept in each radio of "WiFi"
  static bool IsRadioSettingCode(MXPPropertyCode code);  // stored in or derived from a radio
  bool IsDerivedCode(MXPPropertyCode code) const;
  bool IsDerivedPath(const char* path) const;

  // Radios.
  int GetRadioCount(const wb::Array* radios = nullptr);
  int Get24GHzRadioIndex(const wb::Array* radios = nullptr);
  int Get5GHzRadioIndex(const wb::Array* radios = nullptr);
  static char* BuildRadioKeyPath(char* buffer, size_t size, int radioIndex, MXPPropertyCode code);

  // Derived settings.
  MXPStatus GetDerivedProperty(const char* path, wb::Value** outValue, int which);
  MXPStatus SetDerivedProperty(const char* path, wb::Value* value, int which);
  static std::span<const DerivedAccessor> DerivedAccessors();

  // Typed access.
  MXPStatus GetPropertyInt(const char* path, int32_t* outValue, int which);
  MXPStatus GetPropertyInt16(const char* path, int16_t* outValue, int which);
  MXPStatus GetPropertyBool(const char* path, bool* outValue, int which);
  MXPStatus GetPropertyString(const char* path, std::string* outValue, int which);
  MXPStatus SetPropertyInt(const char* path, int32_t value, int which);
  MXPStatus SetPropertyInt16(const char* path, int16_t value, int which);
  MXPStatus SetPropertyBool(const char* path, bool value, int which);
  MXPStatus SetPropertyString(const char* path, const char* utf8, int which);
  MXPStatus GetPropertyIntForCode(MXPPropertyCode code, int32_t* outValue, int which);
  MXPStatus GetPropertyInt16ForCode(MXPPropertyCode code, int16_t* outValue, int which);
  MXPStatus GetPropertyBoolForCode(MXPPropertyCode code, bool* outValue, int which);
  MXPStatus GetPropertyStringForCode(MXPPropertyCode code, std::string* outValue, int which);
  MXPStatus SetPropertyIntForCode(MXPPropertyCode code, int32_t value, int which);
  MXPStatus SetPropertyBoolForCode(MXPPropertyCode code, bool value, int which);
  MXPStatus SetPropertyStringForCode(MXPPropertyCode code, const char* utf8, int which);
  static MXPStatus GetPropertyTypeInfo(const char* path, uint32_t* outType, uint32_t* outUIType);

  // Wireless keys: the bytes a radio stores for a Wi-Fi password
  // (basestation_wireless_keys.cpp). `kind` is the radio's "raWM": WEP40 and
  // WEP104 build WEP keys, any other kind a WPA pre-shared key. Each returns
  // whether a key was produced; `outKey` is resized to the key.
  enum : int { kWirelessKeyKind_WEP40 = 1, kWirelessKeyKind_WEP104 = 2 };
  // A WEP key (hashing allowed) or the WPA key of the radio at the path.
  bool CreateWirelessKey(const char* radioKeyPath, std::string_view text, int kind, std::vector<uint8_t>* outKey);
  // 13 bytes for WEP104, else 5: the text in one of the raw forms (N
  // characters, 2N hex digits, N characters in double quotes, "$" or "0x"
  // and 2N hex digits), else the hash of the text as a passphrase. With
  // `noHash` a passphrase gives false and an empty key.
  static bool CreateWEPKey(std::string_view text, int kind, std::vector<uint8_t>* outKey, bool noHash);
  // CreateWPAKey with the current "raNm" of the path's radio (empty when it
  // cannot be read).
  bool CreateWPAKeyForPath(const char* radioKeyPath, std::string_view passphrase, std::vector<uint8_t>* outKey,
                           bool* outDerived);
  // 8 to 63 printable ASCII characters: the 32-byte key derived with the
  // network name's first 32 bytes, `outDerived` set. 64 hex digits: the key
  // itself. Anything else: false, `outKey` untouched. `outDerived` may be null.
  static bool CreateWPAKey(std::string_view passphrase, std::string_view networkName, std::vector<uint8_t>* outKey,
                           bool* outDerived);

  // Defaults.
  MXPStatus CopyDefaultValueForPath(const char* path, wb::ValuePtr* outValue);
  MXPStatus CopyDefaultValueForCode(MXPPropertyCode code, wb::ValuePtr* outValue);
  static MXPStatus CreateDefaultContainer(MXPPropertyCode code, wb::ValuePtr* outValue);
  MXPStatus LoadDefaultsAsOriginal();

  // Preparation and capabilities.
  MXPStatus Prepare(bool full);
  bool HasFeature(MXPPropertyCode capability);
  void AddFeature(MXPPropertyCode capability);
  void RemoveFeature(MXPPropertyCode capability);
  void UpdateSupportedCodes(bool force);
  bool IsCapabilitySupported(MXPPropertyCode code);
  std::span<const BSSupportedCode> GetCapabilityList();
  static bool FeatureDataContains(const wb::Data* feat, MXPPropertyCode code);
  bool IsFeatureAvailableForCode(MXPPropertyCode code);
  wb::Ref<wb::Array> CopyFeatureList();
  uint32_t GetProductFamily() const;
  int32_t GetModemVersionNumber() const;
  MXPStatus LoadProfiles();

  // Queries over the settings.
  MXPStatus GetWDSRadioState(bool* outFound, uint32_t* outFlagBit, int which);
  bool IsGuestNetworkEnabled();
  bool HasManualChannel(int which);
  bool IsWirelessClientMode();
  wb::ValuePtr CopyRegionLimit(const char* key);
  bool IsAllowedInRegion(const char* key);
  MXPStatus GetDefaultIntForPath(const char* path, int32_t* outValue);
  bool HasRestoreProfile();
  int32_t MapModemCountryIndex(int32_t moCI);
  // Whether the setting at the path (a bare code or a radio path) applies to
  // the current configuration (effective values, read afresh each call).
  bool SettingApplies(const char* path);

  // Radio settings on import and export (basestation_radio_merge.cpp).
  // Moves the per-radio settings of the imported radios onto this device's
  // radio layout (one or two radios each; larger layouts merge nothing).
  MXPStatus MergeRadiosArraySettings(const wb::Dictionary* settings, const wb::Dictionary* reference,
                                     const wb::Array* radios);
  // Checks every radio's mode, multicast rate, channel and security mode
  // against what this device allows, replacing what it cannot run.
  MXPStatus PostImportValidateWiFiPlistSettings();
  // Keeps a pop-up setting's value when allowed, else writes a replacement
  // that means the same to the user (handed out when `outReplacement` is
  // given); kMXPStatus_UnusableValue when there is none and the value is
  // left as it is.
  MXPStatus ConformValueToAllowed(const char* path, const wb::Value* value, int which, wb::ValuePtr* outReplacement);
  // The same for the current value at the path; a value kept for want of a
  // replacement is no failure here.
  MXPStatus ConformPathToAllowedValues(const char* path);
  bool IsValueAllowed(const char* path, int32_t value, bool includeAll);
  // Band 0 is 2.4 GHz, 1 is 5 GHz; -4 for any code but "raMu".
  static MXPStatus MapMulticastRate(MXPPropertyCode code, bool sourceModeFlag, int band, int32_t sourceValue,
                                    int32_t* outValue);
  // Removes the radio secrets from the radios of an exported "WiFi" (in place).
  MXPStatus ConvertVAPs(wb::Dictionary* wifi);
  static bool IsRadioSettingMergedSimply(MXPPropertyCode code);
  static bool IsRadioIdentityCode(MXPPropertyCode code);
  static bool IsRadioSecretKey(MXPPropertyCode code);
  static wb::ValuePtr CopyRegionEntryValue(const wb::Array* regions, int64_t region, const char* key);

  // Configuration files (basestation_config_file.cpp, basestation_config_import.cpp):
  // an XML property list with the 32-byte "VANTO-CONFIG" header and, when
  // asked for, the secure settings encrypted under "secureProperties".
  enum eExportChoice : int { eExportChoice_Changed = 1, eExportChoice_Original = 2 };  // else current
  enum eImportChoice : int { eImportChoice_Filtered = 1 };                              // else every code
  // Without `includeSecure` no secure setting is written and the radio
  // secrets leave "WiFi"; with it they travel only in the encrypted part.
  MXPStatus ExportXML(std::vector<uint8_t>* outBytes, int choice, bool includeSecure);
  MXPStatus ExportToDictionary(wb::Dictionary* outFile, int choice, bool includeSecure);
  // Parses file bytes (any property-list format); -6742 when they are none,
  // -6727 without the header key. Either out may be null.
  static MXPStatus ParseConfigExport(std::span<const uint8_t> bytes, wb::Ref<wb::Dictionary>* outFile,
                                     bool* outHasSecure);
  // Replaces the model's contents by the file's settings as original values.
  // No password (nullptr) ignores the secure part; an empty one gives -16
  // when the file has one, as does a wrong one.
  MXPStatus ImportConfigData(std::span<const uint8_t> bytes, bool fromFile, const char* password);
  MXPStatus ImportConfig(const wb::Dictionary* file, bool fromFile, const char* password);
  static MXPStatus EncryptSecureProperties(const char* password, const wb::Dictionary* secure,
                                           wb::Ref<wb::Data>* outData);
  static MXPStatus DecryptSecureProperties(const char* password, const wb::Data* data,
                                           wb::Ref<wb::Dictionary>* outSecure);
  // Imports settings (code or key path -> value) as pending changes,
  // filtered and validated; `reference` serves the radio merge.
  MXPStatus ImportFromDictionary(const wb::Dictionary* settings, const wb::Dictionary* reference, int choice);
  // The 21 codes that hold passwords and keys; the codes a file never holds.
  static bool IsSecureProperty(MXPPropertyCode code);
  static bool IsExportable(MXPPropertyCode code);
  static bool HasValidatedDefault(MXPPropertyCode code);
  bool IsImportable(MXPPropertyCode code);
  bool IsLoadableFromFile(MXPPropertyCode code);
  static bool IsValueUsable(const char* path, const wb::Value* value);

  // The settings blob (the device form of "Prof").
  MXPStatus CopySettingsFromBlob(const wb::Data* blob, wb::Ref<wb::Dictionary>* outSettings);
  MXPStatus CreateSettingsBlob(const wb::Value* value, wb::ValuePtr* outBlob);

  // Flags.
  bool IsConvertedOnImport() const;
  // Whether the settings were opened from a configuration file (set by the
  // import of such a file).
  bool IsImportedFromFile() const;
  void SetImportedFromFile(bool imported);
  bool IsBlobLoaded() const;
  bool AreProfilesChanged() const;
  void SetProfilesChanged(bool changed);
  bool IsRawAccess() const;
  bool IsDiskPasswordEdited() const;
  void SetDiskPasswordEdited(bool edited);
  void SetConnectionPassword(const std::string& password);
  // Whether a read of the device completed; Reset clears the mark.
  bool HasReadSettings() const;
  void SetReadSettingsDone();

  // Change tracking. The code lists leave out "seFl", "time" (and "ctim" for
  // the changed codes); "Prof" counts only when the profile list was edited
  // or a restore profile exists.
  MXPStatus CopyChangedCodes(wb::Array* outCodes);
  // Code text -> value (in the device's form) of every changed code the device supports, plus the
  // writer identity "lcVs" and "lcVr": what a minimal-restart write sends.
  MXPStatus CopyDirtyProperties(wb::Dictionary* outProperties);
  bool HasChanges();
  MXPStatus CommitChanges();
  MXPStatus ClearChanges();
  void ClearProfilesChanged();
  MXPStatus IsPathChanged(const char* path, bool* outChanged);

  // Bulk copies: deep copies with mutable containers.
  wb::Ref<wb::Dictionary> CopyOriginalSettings() const;
  wb::Ref<wb::Dictionary> CopyChangedSettings() const;
  MXPStatus CopySettings(wb::Ref<wb::Dictionary>* outSettings);  // original with the changes over it
  MXPStatus CopySupportedSettings(wb::Ref<wb::Dictionary>* outSettings);
  MXPStatus CopySupportedOriginalSettings(wb::Ref<wb::Dictionary>* outSettings);
  // The entries whose code the device supports, plus "WiFi".
  MXPStatus _CopySupported(const wb::Dictionary* settings, wb::Ref<wb::Dictionary>* outSettings);

  // Snapshots of the pending changes.
  MXPStatus PushSnapshot();
  MXPStatus PopSnapshot(bool restore);
  bool IsChangedSinceSnapshot();
  MXPStatus CopySnapshotChangedKeys(wb::Ref<wb::Array>* outKeys);

  // Profiles ("Prof"). The default name is set once for the process; later
  // calls change nothing.
  static void SetDefaultProfileName(const char* name);
  static std::string CopyDefaultProfileName();  // empty while none is set
  MXPStatus SaveProfile(const char* name, wb::Ref<wb::Dictionary>* outProfile);
  MXPStatus EnsureProfileList(bool fromOriginal);
  MXPStatus UpdateCurrentProfile();
  MXPStatus CopyProfiles(wb::Ref<wb::Dictionary>* outProfiles);
  int32_t GetProfileCount();
  int32_t GetCurrentProfileIndex() const;
  MXPStatus GetProfileName(int32_t index, std::string* outName);
  MXPStatus AddProfile(const char* name, int32_t* outIndex);
  MXPStatus DeleteProfile(int32_t index);
  MXPStatus RenameProfile(int32_t index, const char* name);
  MXPStatus SwitchToProfile(int32_t index, bool force);
  MXPStatus ApplyProfile(const wb::Dictionary* profile);
  MXPStatus CopyRestoreProfile(wb::Ref<wb::Dictionary>* outProfile);
  MXPStatus ApplyRestoreProfile();

  // Configuration change log (basestation_change_log.cpp). Fills `out` with
  // "Date" (from the device clock "ctim"), "Changed" (code -> {"Current",
  // "Previous"}, "Previous" {} for a setting without an original value; {}
  // alone for a secure code and for "Prof") and "Unchanged" (code -> value of every other
  // supported code, radio settings from the default radio), values in their
  // device form; "WiFi" without its radio and guest-network secrets.
  MXPStatus CopyConfigurationChanges(wb::Dictionary* out);
  // Puts this model's change record at the head of `log` (as read from the
  // device's change-log file: empty, version 2, or a legacy single record);
  // `log` ends as {"Version": 2, "Configurations": [newest first]}.
  MXPStatus AddConfigurationChangeLog(wb::Dictionary* log);

  // Problems the device reports ("sySt") and the user ignores ("syIg").
  bool HasProblem(MXPPropertyCode problem, bool* outIgnored, int which);
  MXPStatus IgnoreProblem(MXPPropertyCode problem);
  MXPStatus UnignoreProblem(MXPPropertyCode problem);
  MXPPropertyCode GetDiskTaskProblem();

  // Preparation for a write or an export: time zone, profiles, clocks,
  // writer identity and retired-firmware overrides, as pending changes.
  MXPStatus PrepareSettingsForWrite();
  MXPStatus FixUpSettingsAfterConfig();
  void SetCurrentTimeProperty();

  // Guest record of a radio.
  virtual MXPStatus NormalizeVAPPath(const char* path, const char* key, std::string* outPath);
  virtual MXPStatus GetBSVAPs(wb::Value* settings, const char* path, bool create, std::string* outPath);
  // "bsDP": the connection password.
  virtual MXPStatus GetBSStringMember(const char* path, wb::Value** outValue, int which);
  virtual MXPStatus SetBSStringMember(const char* path, wb::Value* value, int which);
  // "bsPU": the profiles-changed flag.
  virtual MXPStatus GetBSFlagMember(const char* path, wb::Value** outValue, int which);
  // "bsPP": whether a restore profile exists.
  virtual MXPStatus GetBSHasRestoreProfile(const char* path, wb::Value** outValue, int which);
  // "bsTZ": the zone name of "timz".
  virtual MXPStatus GetBSTimeZone(const char* path, wb::Value** outValue, int which);
  virtual MXPStatus SetBSTimeZone(const char* path, wb::Value* value, int which);

  // Derived-setting accessors, bound to their codes by the routing table
  // (DerivedAccessors). Each takes the caller's key path unchanged and reads
  // and writes the stored codes beside it; computed values are kept in the
  // defaults dictionary under that path and handed out borrowed.
  // One bit or bit pair of a stored integer (the bit table of
  // basestation_derived_simple.cpp: "bsAC", "bsRP", "bsSN", "bsBW", ...).
  virtual MXPStatus GetBSFlagBits(const char* path, wb::Value** outValue, int which);
  virtual MXPStatus SetBSFlagBits(const char* path, wb::Value* value, int which);
  // Booleans over integers and inverted booleans.
  virtual MXPStatus GetBSMoMF(const char* path, wb::Value** outValue, int which);  // "bsUA", "bsDI"
  virtual MXPStatus SetBSMoMF(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSWaNM(const char* path, wb::Value** outValue, int which);  // "bsWC"
  virtual MXPStatus SetBSWaNM(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaCi(const char* path, wb::Value** outValue, int which);  // "bsrT"
  virtual MXPStatus SetBSRaCi(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSMoPD(const char* path, wb::Value** outValue, int which);  // "bsTP"
  virtual MXPStatus SetBSMoPD(const char* path, wb::Value* value, int which);
  // Pass-through, unit and text conversions.
  virtual MXPStatus GetBSNTPServer(const char* path, wb::Value** outValue, int which);  // "bsNP"
  virtual MXPStatus SetBSNTPServer(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaAu(const char* path, wb::Value** outValue, int which);  // "bsP1", "bsP2"
  virtual MXPStatus SetBSRaAu(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaKT(const char* path, wb::Value** outValue, int which);  // "bsGK"
  virtual MXPStatus SetBSRaKT(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSUsbFBits4to5(const char* path, wb::Value** outValue, int which);  // "bsGA"
  virtual MXPStatus SetBSUsbFBits4to5(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSPSTA(const char* path, wb::Value** outValue, int which);  // "bsPE"
  virtual MXPStatus SetBSPSTA(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSSuPR(const char* path, wb::Value** outValue, int which);  // "bsUP"
  virtual MXPStatus SetBSSuPR(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSTrCo(const char* path, wb::Value** outValue, int which);  // "bsUB", "bsDB"
  virtual MXPStatus SetBSTrCo(const char* path, wb::Value* value, int which);
  // A setter that does nothing and succeeds.
  virtual MXPStatus SetBSIgnored(const char* path, wb::Value* value, int which);

  // Radio accessors (basestation_radio_accessors.cpp).
  virtual MXPStatus GetBSWirelessSecurity(const char* path, wb::Value** outValue, int which);  // "bsSK", "raCr"
  virtual MXPStatus SetBSWirelessSecurity(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSNetworkName(const char* path, wb::Value** outValue, int which);  // "bsRN", "raNm"
  virtual MXPStatus SetBSNetworkName(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSWPAOptions(const char* path, wb::Value** outValue, int which);  // "bsSM"
  virtual MXPStatus SetBSWPAOptions(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSSimpleChannel(const char* path, wb::Value** outValue, int which);  // "bsRC"
  virtual MXPStatus SetBSSimpleChannel(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaMu(const char* path, wb::Value** outValue, int which);  // "bsMu"
  virtual MXPStatus SetBSRaMu(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRadioMode(const char* path, wb::Value** outValue, int which);  // "bs8M"
  virtual MXPStatus SetBSRadioMode(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRadioNetworkName(const char* path, wb::Value** outValue, int which);  // "bs5N"
  virtual MXPStatus GetBSRadioNetworkNameOnly(const char* path, wb::Value** outValue, int which);  // "bs5S"
  virtual MXPStatus SetBSRadioNetworkName(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRadioMAC1(const char* path, wb::Value** outValue, int which);  // "bs5M"
  virtual MXPStatus GetBSRadioMAC2(const char* path, wb::Value** outValue, int which);  // "bs2M"
  virtual MXPStatus GetBSRadioMACs(const char* path, wb::Value** outValue, int which);  // "bsAI"

  // Guest-network accessors (basestation_guest_accessors.cpp).
  virtual MXPStatus GetBSVAPEnabled(const char* path, wb::Value** outValue, int which);  // "bsGE"
  virtual MXPStatus SetBSVAPEnabled(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSVAPNetworkName(const char* path, wb::Value** outValue, int which);  // "bsGN"
  virtual MXPStatus SetBSVAPNetworkName(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSVAPSecurityMode(const char* path, wb::Value** outValue, int which);  // "bsGS"
  virtual MXPStatus SetBSVAPSecurityMode(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSVAPPassword(const char* path, wb::Value** outValue, int which);  // "bsGP"
  virtual MXPStatus SetBSVAPPassword(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSDHCPRange(const char* path, wb::Value** outValue, int which);  // "bsGD"
  virtual MXPStatus SetBSDHCPRange(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaCl(const char* path, wb::Value** outValue, int which);  // "bsGC"
  virtual MXPStatus SetBSRaCl(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSTLNALimit(const char* path, wb::Value** outValue, int which);  // "bsGM"
  virtual MXPStatus SetBSTLNALimit(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSGuestIntraBSS(const char* path, wb::Value** outValue, int which);  // "bsAG"
  virtual MXPStatus SetBSGuestIntraBSS(const char* path, wb::Value* value, int which);

  // Network-mode accessors (basestation_network_accessors.cpp).
  virtual MXPStatus GetBSWDS(const char* path, wb::Value** outValue, int which);  // "bsNM"
  virtual MXPStatus SetBSWDS(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSWDSRadioFlags(const char* path, wb::Value** outValue, int which);  // "bsWM"
  virtual MXPStatus SetBSWDSRadioFlags(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSRaNA(const char* path, wb::Value** outValue, int which);  // "bsRM"
  virtual MXPStatus SetBSRaNA(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSWANConfig(const char* path, wb::Value** outValue, int which);  // "bsIC"
  virtual MXPStatus SetBSWANConfig(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSPPPoE(const char* path, wb::Value** outValue, int which);  // "bsPC"
  virtual MXPStatus SetBSPPPoE(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSAccessControl(const char* path, wb::Value** outValue, int which);  // "bsAT"
  virtual MXPStatus SetBSAccessControl(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSMoCI(const char* path, wb::Value** outValue, int which);  // "bsCC"
  virtual MXPStatus SetBSMoCI(const char* path, wb::Value* value, int which);

  // IPv6, firewall, account, disk and status accessors
  // (basestation_status_accessors.cpp).
  virtual MXPStatus GetBSIPv6Mode(const char* path, wb::Value** outValue, int which);  // "bs6C"
  virtual MXPStatus SetBSIPv6Mode(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSIPv6Config(const char* path, wb::Value** outValue, int which);  // "bs6M"
  virtual MXPStatus SetBSIPv6Config(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSIPv6Config2(const char* path, wb::Value** outValue, int which);  // "bs6S"
  virtual MXPStatus SetBSIPv6Config2(const char* path, wb::Value* value, int which);
  // An address with its prefix length: "bs6A", "bsCA", "bs6P", "bsCP" (the
  // last two read only).
  virtual MXPStatus GetBSIPv6Address(const char* path, wb::Value** outValue, int which);
  virtual MXPStatus SetBSIPv6Address(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSFirewallEntries(const char* path, wb::Value** outValue, int which);  // "bsFE"
  virtual MXPStatus SetBSFirewallEntries(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSNimbraUsers(const char* path, wb::Value** outValue, int which);  // "bsBT"
  virtual MXPStatus SetBSNimbraUsers(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSDiskSpace(const char* path, wb::Value** outValue, int which);  // "bsDS"
  virtual MXPStatus GetBSIDNm(const char* path, wb::Value** outValue, int which);  // "bsDN"
  virtual MXPStatus SetBSIDNm(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSDiskPassword(const char* path, wb::Value** outValue, int which);  // "bsFM"
  virtual MXPStatus SetBSDiskPassword(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSCloC(const char* path, wb::Value** outValue, int which);  // "bsCl"
  virtual MXPStatus SetBSCloC(const char* path, wb::Value* value, int which);
  virtual MXPStatus GetBSProblems(const char* path, wb::Value** outValue, int which);  // "bsSS"
  virtual MXPStatus GetBSPHYS(const char* path, wb::Value** outValue, int which);  // "bsPS"
  virtual MXPStatus GetBSModelName(const char* path, wb::Value** outValue, int which);  // "bsPF"

 private:
  friend class RawAccess;

  MXPStatus _ReadRest(const char* path, wb::Value* top, int which, wb::Value** outValue);
  MXPStatus _StoreDefault(const std::string& key, wb::ValuePtr value, wb::Value** outValue);
  void _DropSettingsBlob();
  MXPStatus _SetNested(MXPPropertyCode code, const char* path, wb::Value* value, int which);
  bool _FitsPropertyType(MXPPropertyCode code, const wb::Value* value);
  MXPStatus _ImportFromDictionary(const wb::Dictionary* settings, const wb::Dictionary* reference, int choice);
  MXPStatus _ReadContainer(MXPPropertyCode code, int which, wb::ValuePtr* outContainer, bool* outIsNew);
  MXPStatus _ZeroValueForCode(MXPPropertyCode code, wb::ValuePtr* outValue);
  MXPStatus _ConvertRadiosFromDevice(wb::Value* deviceValue, wb::ValuePtr* outValue);
  MXPStatus _ConvertRadiosToDevice(wb::Value* value, wb::ValuePtr* outValue);
  MXPStatus _MergeWANConfig(wb::Value* value, wb::ValuePtr* outValue);
  MXPStatus _StoreComputedInt(const char* path, int64_t number, wb::Value** outValue);
  MXPStatus _StoreComputedText(const char* path, const std::string& text, wb::Value** outValue);
  MXPStatus _GetStoredRaw(const std::string& path, wb::Value** outValue, int which);
  MXPStatus _SetStoredRaw(const std::string& path, wb::Value* value, int which);
  MXPStatus _SetStoredTextRaw(const std::string& path, const std::string& text, int which);
  MXPStatus _RenameNetwork(const std::string& namePath, const std::string& securityModePath,
                           const std::string& passphrasePath, const std::string& passwordSetterPath, wb::Value* value,
                           int which);
  MXPStatus _OtherRadioPath(const char* path, std::string* outPath);
  MXPStatus _WriteStationType(const char* path, int32_t type, bool guestOff, bool resetStation, int which);
  MXPStatus _GuestPath(const char* path, const char* key, std::string* outPath);
  MXPStatus _GetGuestValue(const char* path, const char* key, bool text, wb::Value** outValue, int which);
  MXPStatus _RemoveGuestKeys(const char* path, std::initializer_list<const char*> keys, int which);
  int _RadioIndexWithModes(const wb::Array* radios, int64_t mask);
  MXPStatus _Prepare(bool full);
  MXPStatus _StoreProfiles(wb::Dictionary* profiles);
  MXPStatus _EditProblems(MXPPropertyCode problem, bool ignore);
  MXPStatus _CopyProfileList(wb::Ref<wb::Dictionary>* outProfiles, wb::Array** outList);

  mutable std::recursive_mutex m_lock;
  mutable uint32_t m_lockDepth = 0;  // the current owner's nesting

  // Everything below is guarded by m_lock.
  wb::Ref<wb::Dictionary> m_original;
  wb::Ref<wb::Dictionary> m_changes;
  wb::Ref<wb::Dictionary> m_defaults;
  wb::Ref<wb::Dictionary> m_changeLog;
  std::deque<wb::Ref<wb::Dictionary>> m_snapshots;
  int64_t m_creationTime = 0;  // seconds since 1970
  std::string m_connectionPassword;
  std::vector<BSSupportedCode> m_supportedCodes;
  std::set<MXPPropertyCode> m_unreadableDeviceCodes;
  bool m_readDone = false;
  bool m_importedFromFile = false;
  uint32_t m_productFamily = 0;
  int32_t m_modemVersion = 7;
  std::string m_hostAddress;
  wb::Ref<wb::Dictionary> m_browseRecord;
  wb::Ref<wb::Dictionary> m_retiredFirmwareInfo;
  int32_t m_currentProfileIndex = 0;
  bool m_profilesChanged = false;
  bool m_blobLoaded = false;
  // The device form of "Prof" last built, for the profile value it was built
  // from (held, so that no other value takes its address) and the choices
  // of that form; the same value in the same form is not encoded again.
  // Profile values are replaced, not changed in place, except by a write at
  // a path inside "Prof", which drops this.
  struct SettingsBlobCache {
    wb::ValuePtr source;
    bool restoreOnly = false;
    bool binary = false;
    wb::ValuePtr blob;
  } m_settingsBlob;
  bool m_diskPasswordChosen = false;
  bool m_convertedOnImport = false;
  bool m_rawAccess = false;
};
