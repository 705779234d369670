/*
 * Holds one base station configuration, opened from file bytes or handed in by a caller, and
 * reads, changes, imports and exports its settings through the device layer's BS functions. The
 * configuration reference is the state the methods share: opening a file stores one the session
 * owns and releases, while setBsRef stores one it only borrows. Without a reference the getters
 * and setters return an error or an empty answer, so opening or setBsRef has to come first. The
 * keychain step at the end draws on the same configuration, with the session's own password as a
 * fallback.
 */
#include "document/window/wb_config_import_export_session.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/atomic_file_write.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_config_file.h"
#include "device/bsref/bsref_radios.h"
#include "device/mxp/mxp_types.h"

#include <memory>

WB_LOG_CATEGORY_DEFINE(config_import_export, "config_import_export", kLogLevelNotice, 0);

namespace {

// The slot owns the shared session; it is empty before the first sharedInstance call and again
// after destroySharedInstance.
std::unique_ptr<WBConfigImportExportSession>& SharedSlot() {
  static std::unique_ptr<WBConfigImportExportSession> shared;
  return shared;
}

// A null value and a value of another type both give the empty string, so callers test for
// emptiness alone.
std::string StringValue(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string();
}

}  // namespace

// A string value is used as it stands; a value of another type goes through the device layer's
// conversion to MAC text. Null, unconvertible and empty values give an empty result, which callers
// read as "no address".
std::string ConfigSession_MACAddressText(const wb::Value* value) {
  if (!value) return {};
  wb::Ref<wb::String> text = value->asString() ? wb::Ref<wb::String>::retain(const_cast<wb::String*>(value->asString()))
                                               : BSSettings_CreateMACStringFromData(value);
  // The zero address names no device.
  static const wb::Ref<wb::String> kZero = wb::MakeString("00:00:00:00:00:00");
  if (!text || text->str().empty() || BSSettings_MACAddressStringsEqual(text.get(), kZero.get())) return {};
  return text->str();
}

// The reference is valid only until destroySharedInstance; a later call here makes a new session
// with default state, so don't keep the reference across that.
WBConfigImportExportSession& WBConfigImportExportSession::sharedInstance() {
  std::unique_ptr<WBConfigImportExportSession>& slot = SharedSlot();
  if (!slot) slot = std::make_unique<WBConfigImportExportSession>();
  return *slot;
}

void WBConfigImportExportSession::destroySharedInstance() {
  WB_LOG(config_import_export, kLogLevelTrace, "%s\n", __func__);
  SharedSlot().reset();
}

// Asks without creating the session, which sharedInstance would do.
bool WBConfigImportExportSession::hasSharedInstance() { return SharedSlot() != nullptr; }

WBConfigImportExportSession::WBConfigImportExportSession() { resetSession(); }

WBConfigImportExportSession::~WBConfigImportExportSession() { releaseOwnedRef(); }

// The constructor relies on this for the starting state too, so a new field that belongs to one
// import or export has to be reset here. The reference goes first, while the ownership flag still
// tells whether to release it.
void WBConfigImportExportSession::resetSession() {
  releaseOwnedRef();
  m_configData.clear();
  m_password.clear();
  importingSecuredConfigFile = false;
  openingSecuredConfigFile = false;
  configFileDataWasEncrypted = false;
  rememberBaseStationPassword = false;
  requireSecureAuth = true;
  userPromptedForPassword = false;
  passwordState = -1;
}

// Only an owned reference is released; a borrowed one is just forgotten, since its owner still
// holds it. Clearing both fields makes a second call harmless, as when the destructor follows
// resetSession.
void WBConfigImportExportSession::releaseOwnedRef() {
  if (m_ownsBsRef && m_bsRef) BSRelease(m_bsRef);
  m_bsRef = nullptr;
  m_ownsBsRef = false;
}

void WBConfigImportExportSession::setBsRef(BSRef ref) {
  // Without this check, passing in the reference the session already owns would release it and
  // then store it again, dangling.
  if (ref == m_bsRef) return;
  releaseOwnedRef();
  // The new reference is borrowed: releaseOwnedRef has left the ownership flag false, and the
  // caller must keep the reference alive while the session uses it.
  m_bsRef = ref;
}

// Examines the file without opening it: the session's current configuration stays as it is. Both
// outputs may be null, and they are written only on success, so after an error they keep their
// earlier values.
MXPStatus WBConfigImportExportSession::prepareConfigFileImportWithData(std::span<const uint8_t> data,
                                                                       wb::Ref<wb::Dictionary>* outConfigFileDict,
                                                                       bool* outIsEncrypted) {
  WB_LOG(config_import_export, kLogLevelTrace, "%s\n", __func__);
  // An empty span may have a null data pointer; this byte gives the device layer a non-null
  // address together with the length 0.
  static const uint8_t kNoBytes = 0;
  bool encrypted = false;
  wb::Ref<wb::Dictionary> file;
  const MXPStatus status =
      BSPrepareConfigFileImport(data.empty() ? &kNoBytes : data.data(), data.size(), &file, &encrypted);
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_import_export, kLogLevelError, "### configuration file not usable: %#m\n", status);
    return status;
  }
  if (outConfigFileDict) *outConfigFileDict = std::move(file);
  if (outIsEncrypted) *outIsEncrypted = encrypted;
  return kMXPStatus_NoError;
}

MXPStatus WBConfigImportExportSession::openWithConfigFileData(std::span<const uint8_t> data) {
  return openWithSecuredConfigFileDataPassword(data, nullptr);
}

MXPStatus WBConfigImportExportSession::openWithSecuredConfigFileDataPassword(std::span<const uint8_t> data,
                                                                            const wb::KeychainSecret* password) {
  WB_LOG(config_import_export, kLogLevelTrace, "%s\n", __func__);
  // Set before the attempt, so the flag stays true even when the open fails, until resetSession
  // clears it.
  if (password) configFileDataWasEncrypted = true;
  static const uint8_t kNoBytes = 0;
  // The password as the device model takes it: NUL-terminated, wiped after.
  std::string text;
  // A null or empty password takes the plain open below; only a non-empty one takes the secured
  // open.
  const bool withPassword = password && !password->empty();
  if (withPassword) text.assign(password->text());
  BSRef opened = nullptr;
  MXPStatus status = withPassword ? BSCreateFromSecuredConfigFileData(&opened, data.empty() ? &kNoBytes : data.data(),
                                                                      data.size(), text.c_str())
                                  : BSCreateFromConfigFileData(&opened, data.empty() ? &kNoBytes : data.data(),
                                                               data.size());
  std::fill(text.begin(), text.end(), '\0');
  // Success without an object counts as a failure, so the code below never replaces the current
  // configuration with null.
  if (status == kMXPStatus_NoError && !opened) status = kMXPStatus_NotInitialized;
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_import_export, kLogLevelNotice, "### configuration file not opened: %#m\n", status);
    return status;
  }
  // The old configuration is released only now that the new one is open; after a failed attempt
  // the session still holds what it had before.
  releaseOwnedRef();
  m_bsRef = opened;
  m_ownsBsRef = true;
  return kMXPStatus_NoError;
}

MXPStatus WBConfigImportExportSession::getValueForBSSetting(wb::ValuePtr* outValue, MXPPropertyCode code) const {
  if (!m_bsRef) return kMXPStatus_NotInitialized;
  return BSCopyPropertyCFByCode(m_bsRef, code, outValue);
}

MXPStatus WBConfigImportExportSession::setValueForBSSetting(wb::Value* value, MXPPropertyCode code) {
  if (!m_bsRef) return kMXPStatus_NotInitialized;
  return BSSetPropertyCFByCode(m_bsRef, code, value);
}

MXPStatus WBConfigImportExportSession::getValueForSettingPath(wb::ValuePtr* outValue, const char* path) const {
  if (!m_bsRef) return kMXPStatus_NotInitialized;
  return BSCopyPropertyCF(m_bsRef, path, outValue);
}

MXPStatus WBConfigImportExportSession::setValueForSettingPath(wb::Value* value, const char* path) {
  if (!m_bsRef) return kMXPStatus_NotInitialized;
  return BSSetPropertyCF(m_bsRef, path, value);
}

// Any failure gives null, so a caller that must tell a missing configuration from an unreadable
// setting needs getValueForSettingPath and its status.
wb::ValuePtr WBConfigImportExportSession::objectForKey(const char* path) const {
  wb::ValuePtr value;
  return getValueForSettingPath(&value, path) == kMXPStatus_NoError ? value : nullptr;
}

wb::ValuePtr WBConfigImportExportSession::objectForBSSetting(MXPPropertyCode code) const {
  wb::ValuePtr value;
  return getValueForBSSetting(&value, code) == kMXPStatus_NoError ? value : nullptr;
}

bool WBConfigImportExportSession::hasMXPFeature(MXPPropertyCode code) const {
  return m_bsRef && BSHasFeature(m_bsRef, code);
}

void WBConfigImportExportSession::addMXPFeature(MXPPropertyCode code) {
  if (m_bsRef) BSAddFeature(m_bsRef, code);
}

// A missing configuration and a failed query both read as unmodified.
bool WBConfigImportExportSession::isModified() const {
  bool dirty = false;
  return m_bsRef && BSIsDirty(m_bsRef, &dirty) == kMXPStatus_NoError && dirty;
}

wb::Ref<wb::Dictionary> WBConfigImportExportSession::allSupportedSettings() const {
  wb::Ref<wb::Dictionary> settings;
  if (!m_bsRef || BSCopySupportedSettings(m_bsRef, &settings) != kMXPStatus_NoError) return nullptr;
  return settings;
}

// Reads the supported settings from the session's configuration and imports them back into that
// same configuration. With no configuration the dictionary is null, but doImportWithDictionary
// returns its error before using it.
MXPStatus WBConfigImportExportSession::doImport() {
  wb::Ref<wb::Dictionary> settings = allSupportedSettings();
  return doImportWithDictionary(settings.get());
}

MXPStatus WBConfigImportExportSession::doImportWithDictionary(const wb::Dictionary* settings) {
  if (!m_bsRef) return kMXPStatus_NotInitialized;
  return BSImportFromDictionary(m_bsRef, settings, settings, 1);
}

// An empty result stands for failure, and outResult, which may be null, carries the reason. A
// missing configuration is reported here as kMXPStatus_MissingOrWrongType, not as the
// kMXPStatus_NotInitialized that the getters and setters return.
std::vector<uint8_t> WBConfigImportExportSession::configFileDataIncludingSecureSettings(bool includeSecure,
                                                                                        MXPStatus* outResult) const {
  std::vector<uint8_t> bytes;
  MXPStatus status = m_bsRef ? BSCopyConfigFileData(m_bsRef, includeSecure, &bytes) : kMXPStatus_MissingOrWrongType;
  if (status != kMXPStatus_NoError) bytes.clear();
  if (outResult) *outResult = status;
  return bytes;
}

MXPStatus WBConfigImportExportSession::saveConfigFileToPathIncludeSecureSettings(const char* path,
                                                                                  bool includeSecure) const {
  WB_LOG(config_import_export, kLogLevelTrace, "%s secure=%d\n", __func__, includeSecure);
  if (!path) return kMXPStatus_MissingOrWrongType;
  MXPStatus status = kMXPStatus_NoError;
  std::vector<uint8_t> bytes = configFileDataIncludingSecureSettings(includeSecure, &status);
  // Nothing is written unless the data was produced. Mode 0600 limits the file to its owner,
  // because an export can include the secure settings.
  if (status == kMXPStatus_NoError) status = AtomicFile_Write(path, bytes, 0600);
  if (status != kMXPStatus_NoError) {
    WB_LOG(config_import_export, kLogLevelError, "### configuration export not written: %#m\n", status);
  }
  return status;
}

// Returns true only when the password was stored. That takes an address, a name and a password; if
// one is missing, the keychain is not touched.
bool WBConfigImportExportSession::addPasswordToKeychain(const std::vector<std::string>& ownAddresses) {
  WB_LOG(config_import_export, kLogLevelTrace, "%s\n", __func__);
  wb::ValuePtr filePassword = objectForBSSetting(MXPCode("syPW"));
  std::string password = StringValue(filePassword.get());
  // The password inside the file wins; the session's own is used only when the file gives none.
  if (password.empty()) password.assign(m_password.text());
  const std::string label = StringValue(objectForBSSetting(MXPCode("syNm")).get());
  std::string address;
  // The first usable address wins. If waMA is 00:00:00:00:00:00, ConfigSession_MACAddressText
  // makes it empty and raMA is tried next, then laMA.
  for (MXPPropertyCode code : {MXPCode("waMA"), MXPCode("raMA"), MXPCode("laMA")}) {
    address = ConfigSession_MACAddressText(objectForBSSetting(code).get());
    if (!address.empty()) break;
  }
  bool stored = false;
  if (!address.empty() && !label.empty() && !password.empty()) {
    // True when the file's address matches one in ownAddresses; only then may an existing keychain
    // password be replaced. With an empty list, an existing password is always kept.
    bool own = false;
    wb::Ref<wb::String> fileAddress = wb::MakeString(address);
    for (const std::string& mine : ownAddresses) {
      wb::Ref<wb::String> ownAddress = wb::MakeString(mine);
      own = own || BSSettings_MACAddressStringsEqual(fileAddress.get(), ownAddress.get());
    }
    std::unique_ptr<KeychainWrapper> item = KeychainWrapper::keychainWrapperWithMACAddress(address.c_str());
    if (item && !own && item->genericPassword()) {
      WB_LOG(config_import_export, kLogLevelNotice,
             "### keychain item of another base station kept; the imported file's password is not stored\n");
    } else if (item) {
      const std::string description = LocString_FromTable("keychainBaseStationDescription", "WaveboxSettings")->str();
      stored = item->addGenericPasswordWithLabelAndDescription(password, label, description) == kMXPStatus_NoError;
    }
  }
  std::fill(password.begin(), password.end(), '\0');
  return stored;
}
