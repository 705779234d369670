#pragma once
// WBConfigImportExportSession: the short-lived object behind the settings
// document's configuration import and export. It holds one device handle:
// first the document's own (borrowed), then, once a file is opened, a
// settings handle of its own over the file's settings, and answers
// questions about it. A file's secure settings open with a password; the
// password the user typed is kept in a buffer that zeroes itself, and only
// ever goes to the keychain item of the file's base station.
//
// At most one per process: sharedInstance() makes it on first use,
// destroySharedInstance() ends it so that the next use starts clean. Main
// thread only; one document uses it at a time.
#include "device/bsref/bsref.h"
#include "host/keychain/keychain.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class WBConfigImportExportSession {
 public:
  static WBConfigImportExportSession& sharedInstance();
  static void destroySharedInstance();
  static bool hasSharedInstance();

  WBConfigImportExportSession();
  ~WBConfigImportExportSession();
  WBConfigImportExportSession(const WBConfigImportExportSession&) = delete;
  WBConfigImportExportSession& operator=(const WBConfigImportExportSession&) = delete;

  // Every property back to its start: no handle, no file, no password.
  void resetSession();

  // Parses file bytes: the file's dictionary (mutable containers) and
  // whether it has an encrypted secure part; the flag is set only on
  // success. Statuses of BSPrepareConfigFileImport: -6742 no property list,
  // -6727 no "VANTO-CONFIG" header.
  static MXPStatus prepareConfigFileImportWithData(std::span<const uint8_t> data,
                                                   wb::Ref<wb::Dictionary>* outConfigFileDict,
                                                   bool* outIsEncrypted);

  // The handle the session answers for. Setting one borrows it (the
  // document's device handle); a handle the session opened is released.
  BSRef bsRef() const { return m_bsRef; }
  void setBsRef(BSRef ref);
  bool ownsBsRef() const { return m_ownsBsRef; }

  // Opens file bytes as a settings handle of the session's own (in bsRef).
  // Without a password (or an empty one) the secure settings stay closed;
  // a file with a secure part then gives -16, as does a password that does
  // not open it. -6718 when no handle results.
  MXPStatus openWithConfigFileData(std::span<const uint8_t> data);
  MXPStatus openWithSecuredConfigFileDataPassword(std::span<const uint8_t> data, const wb::KeychainSecret* password);

  // Values of bsRef; -6718 without it.
  MXPStatus getValueForBSSetting(wb::ValuePtr* outValue, MXPPropertyCode code) const;
  MXPStatus setValueForBSSetting(wb::Value* value, MXPPropertyCode code);
  MXPStatus getValueForSettingPath(wb::ValuePtr* outValue, const char* path) const;
  MXPStatus setValueForSettingPath(wb::Value* value, const char* path);
  wb::ValuePtr objectForKey(const char* path) const;           // none without bsRef or value
  wb::ValuePtr objectForBSSetting(MXPPropertyCode code) const;  // none on failure
  bool hasMXPFeature(MXPPropertyCode code) const;
  void addMXPFeature(MXPPropertyCode code);
  // The file's settings were changed since opening (a legacy list converted).
  bool isModified() const;
  // The handle's settings keyed by code, limited to what its kind supports.
  wb::Ref<wb::Dictionary> allSupportedSettings() const;
  // Imports all supported settings (or `settings`) into bsRef, filtered.
  MXPStatus doImport();
  MXPStatus doImportWithDictionary(const wb::Dictionary* settings);

  // The handle's configuration file, with or without the secure settings.
  std::vector<uint8_t> configFileDataIncludingSecureSettings(bool includeSecure, MXPStatus* outResult) const;
  // Writes the file atomically, readable by the user only. -4 for no path;
  // the status of making the data, else of the write.
  MXPStatus saveConfigFileToPathIncludeSecureSettings(const char* path, bool includeSecure) const;
  MXPStatus saveConfigFileToPath(const char* path) const { return saveConfigFileToPathIncludeSecureSettings(path, false); }

  // Stores the device password of the opened file in the keychain item of
  // its first non-empty "waMA", "raMA", "laMA": the file's "syPW", else the
  // typed password, labelled with the file's "syNm". A crafted file could
  // name another base station's address, so an item that already exists
  // is replaced only when the address is one of `ownAddresses` (the
  // document's own device). False when nothing was stored.
  bool addPasswordToKeychain(const std::vector<std::string>& ownAddresses);

  // The file's bytes, kept so that a password can be tried again.
  const std::vector<uint8_t>& configData() const { return m_configData; }
  void setConfigData(std::vector<uint8_t> data) { m_configData = std::move(data); }
  void setPassword(wb::KeychainSecret password) { m_password = std::move(password); }
  const wb::KeychainSecret& password() const { return m_password; }
  void clearPassword() { m_password.clear(); }

  bool importingSecuredConfigFile = false;
  bool openingSecuredConfigFile = false;
  bool configFileDataWasEncrypted = false;
  bool rememberBaseStationPassword = false;
  bool requireSecureAuth = true;
  bool userPromptedForPassword = false;
  int32_t passwordState = -1;

 private:
  void releaseOwnedRef();

  BSRef m_bsRef = nullptr;
  bool m_ownsBsRef = false;
  std::vector<uint8_t> m_configData;
  wb::KeychainSecret m_password;
};

// The text of a MAC address setting as a file or device holds it (text, or
// six bytes of data); empty when there is none or it is the zero address.
std::string ConfigSession_MACAddressText(const wb::Value* value);
