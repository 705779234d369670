// Configuration files: the export of a model into the file, the opening of
// a file as a model of its own, the cipher of the secure part, and the code
// classes that decide what a file carries.
#include "device/basestation/basestation.h"

#include "core/crypto/aes_ctr.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"
#include "device/properties/property_info.h"
#include "host/byte_order.h"
#include "host/crypto/secure_zero.h"
#include "host/crypto/sha1.h"
#include "host/values/binary_plist.h"
#include "host/values/xml_plist.h"

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Serves twice: as the key of the header entry in the file's root dictionary and as the text at
// the start of the header bytes.
constexpr char kHeaderKey[] = "VANTO-CONFIG";
constexpr char kSecureKey[] = "secureProperties";
constexpr uint32_t kFormatVersion = 2;
// Layout as written by ExportToDictionary: the 12 characters of the key text at 0, the product at
// 16, the format version at 20, both big-endian. The remaining bytes are zero.
constexpr size_t kHeaderSize = 32;

// The secure settings: passwords, keys and the account lists that hold them.
constexpr std::string_view kSecureCodes =
    "auNP dDsk fssp nMbr moPW pdPW pePW raCr raS2 raSe raWE snCS snRL snRW snWL snWW syPR syPW usrd wbHP wbRP";
// Never written to a file: names, states and tasks of this one device.
constexpr std::string_view kUnexportableCodes = "IDNm daSt deSt dmSt raSR syAR stat";
// Never loaded from a file: the links of the device it came from.
constexpr std::string_view kUnloadableCodes = "LLnk PHYS WLnk seFl";
// Device-specific settings that an import leaves as they are.
constexpr std::string_view kDeviceSpecificCodes =
    "WVSR Adet DynS IDNm LLnk MaSt PHYS Prof RUdv WLnk auPr daSt deSt dhSL dmSt fe01 feat hw01 maAl prnI prnR prni "
    "raSL raSR seFl stat syAR syLR syPR syPW";
// Settings whose imported value must be usable, else their default is taken.
constexpr std::string_view kValidatedDefaultCodes =
    "6Lad 6Lfw 6Lfx 6NS1 6NS2 6NS3 6PDa 6PDl 6Wad 6Wfx 6Wgw 6Wte 6ahr 6aut 6cfg 6dhs 6dso 6fwl 6plt 6pmp 6sec 6sfw "
    "6trd 6vlt DRes SMBs SMBw SUEn SUFq TPSt aWan mxEn mxTa auNN auNP auRR dWDS dh95 dhBg dhEn dhLe dhMg dwFl fire "
    "fssp gn95 gnBg gnEn gnLe gnMg gnRo gnSN nMbr laIP laSM moAD moAP moCC moCI moDT moID moMF moMP moPD moPN moPW "
    "moUN nDMZ naAF naFl pdAR pdFl pdID pdMC pdPW pdUN peAC peAO peID pePW peSC peSN peUN pmTa rTSN raAu raCA raCh "
    "raCi raCl raCr raDS raDe raEA raF2 raFl raI1 raI2 raKT raMd raMu raNA raPo raRo raS2 raSe raSt raU2 raWB raWC "
    "raWE raWM slvl snAF suPR syCt syLo tACL trCo waCD waCV waD1 waD2 waD3 waDC waDN waIn waNM waSD wbEn wbHN wbHP "
    "wbHU wbRD wbRP wbRU wdFl wdLs";

// Settings besides the secure ones whose values never reach a log line.
constexpr std::string_view kUnloggableCodes = "bsSK bsGP bsDP raRP Prof WiFi peUN";

// A product that cannot be read counts as set, so "syWV" is then refused by IsLoadableFromFile and
// IsImportable.
bool _IsProductUnset(BaseStation& model) {
  int32_t product = 0;
  return model.GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current) == kMXPStatus_NoError &&
         product == 0;
}

// The AES-128 key of the secure part: the first 16 bytes of the SHA-1
// digest of the password. The caller zeroes it.
MXPStatus _SecureKey(const char* password, uint8_t key[16]) {
  uint8_t digest[kHostSHA1Length];
  const MXPStatus status = HostSHA1(password, std::strlen(password), digest);
  // Copied before the status is looked at, so the key is meaningful only when NoError is returned.
  // A SHA-1 digest has 20 bytes; the last four are not used.
  std::memcpy(key, digest, 16);
  HostSecureZero(digest, sizeof(digest));
  return status;
}

// Encrypts or decrypts in place with a zero initial counter block.
MXPStatus _CryptSecurePart(const char* password, std::vector<uint8_t>* bytes) {
  uint8_t key[16];
  MXPStatus status = _SecureKey(password, key);
  // Zeroed on creation because the Free at the end also runs when the key could not be made and
  // Init was skipped.
  AESCTRContext context{};
  static const uint8_t kZeroCounter[16] = {};
  if (status == kMXPStatus_NoError) status = AESCTRContext_Init(&context, key, kZeroCounter);
  // The context is set up by now, so the key can go at once, whether or not the steps before
  // succeeded.
  HostSecureZero(key, sizeof(key));
  if (status == kMXPStatus_NoError && !bytes->empty()) {
    // Counter mode combines the bytes with a key stream by XOR, so this one call serves both
    // directions and the length does not change.
    status = AESCTRContext_Crypt(&context, bytes->data(), bytes->size(), bytes->data());
  }
  AESCTRContext_Free(&context);
  return status;
}

// Picks the parser by looking at the bytes, so a binary property list is read as well as the XML
// that the export writes. The same choice serves the whole file and its decrypted secure part.
MXPStatus _ReadPropertyList(std::span<const uint8_t> bytes, wb::ValuePtr* outValue) {
  return wb::PropertyList_IsBinary(bytes) ? wb::PropertyList_ReadBinary(bytes, wb::Mutability::MutableContainers, outValue)
                                          : wb::PropertyList_ReadXML(bytes, wb::Mutability::MutableContainers, outValue);
}

}  // namespace

// Reads the list in steps of five: four characters of code and one space. In "feat syFl" the codes
// start at 0 and 5, and the loop ends at 10. A second space, or a missing one where two string
// pieces join, would shift every code after it, so keep the spacing when editing a list.
bool BSCodeListContains(std::string_view list, MXPPropertyCode code) {
  for (size_t at = 0; at + 4 <= list.size(); at += 5) {
    if (BSCodeFromText(list.substr(at, 4)) == code) return true;
  }
  return false;
}

// Gives a value fit for a log line: a fixed text for secrets and for the containers that can hold
// them, else the value itself. The latter is retained, not copied, so a caller must not alter it
// through the result.
wb::ValuePtr BSLoggableValue(MXPPropertyCode code, const wb::Value* value) {
  if (BaseStation::IsSecureProperty(code) || BaseStation::IsRadioSecretKey(code) ||
      BSCodeListContains(kUnloggableCodes, code)) {
    return wb::MakeString("<redacted>");
  }
  return wb::ValuePtr::retain(const_cast<wb::Value*>(value));
}

bool BaseStation::IsSecureProperty(MXPPropertyCode code) { return BSCodeListContains(kSecureCodes, code); }

// Does not consider secrecy. ExportToDictionary asks IsSecureProperty separately, as that depends
// on whether the user wants a secure part.
bool BaseStation::IsExportable(MXPPropertyCode code) { return !BSCodeListContains(kUnexportableCodes, code); }

bool BaseStation::HasValidatedDefault(MXPPropertyCode code) { return BSCodeListContains(kValidatedDefaultCodes, code); }

// The rule ImportConfig uses when fromFile is set. It refuses the link codes, and "syWV" once the
// model has a product; the device-specific list is not consulted.
bool BaseStation::IsLoadableFromFile(MXPPropertyCode code) {
  if (BSCodeListContains(kUnloadableCodes, code)) return false;
  if (code == MXPCode("syWV")) return _IsProductUnset(*this);
  return true;
}

// The rule ImportConfig uses when fromFile is not set. The order of the tests matters: a code
// without a property row passes, a read-only one fails, and a derived one passes before the
// device-specific list could refuse it.
bool BaseStation::IsImportable(MXPPropertyCode code) {
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  if (!row) return true;
  if (row->isReadOnly()) return false;
  if (row->flags & ePropertyInfoFlag_Derived) return true;
  if (BSCodeListContains(kDeviceSpecificCodes, code)) return false;
  if (code == MXPCode("syWV")) return _IsProductUnset(*this);
  return true;
}

// Tells whether a value says anything, judged by the code and the type at the path. An empty or
// all-zero address does not, nor does an empty "ntSV" or a "usbF" of 0. Whatever has no rule here
// counts as usable, including a null value.
bool BaseStation::IsValueUsable(const char* path, const wb::Value* value) {
  const MXPPropertyCode code = CodeFromPath(path);
  const wb::String* text = value ? value->asString() : nullptr;
  if (code == MXPCode("ntSV") && text && text->empty()) return false;
  if (code == MXPCode("usbF") && value && value->asNumber()) {
    int64_t number = 0;
    if (CFGetInt64(value, &number) == kMXPStatus_NoError && number == 0) return false;
  }
  uint32_t type = 0, uiType = 0;
  (void)PropertyInfoMap_Get();  // the type look-up needs the map built
  // The type rules below compare text, so numbers, containers and paths of unknown type are
  // accepted at this point.
  if (!text || PropertyInfo_GetTypeInfo(path, &type, &uiType) != kMXPStatus_NoError) return true;
  switch (type) {
    case kMXPPropertyType_IPv4: return !text->empty() && text->view() != "0.0.0.0";
    case kMXPPropertyType_IPv6: return !text->empty() && text->view() != "::";
    case kMXPPropertyType_HardwareAddress: return !text->empty() && text->view() != "00:00:00:00:00:00";
    default: return true;
  }
}

// Writes the dictionary as XML and encrypts those bytes. An empty password is refused as a bad
// argument, and outData is set only when every step succeeded.
MXPStatus BaseStation::EncryptSecureProperties(const char* password, const wb::Dictionary* secure,
                                               wb::Ref<wb::Data>* outData) {
  if (!password || !*password || !secure || !outData) return kMXPStatus_BadArgument;
  std::vector<uint8_t> bytes;
  MXPStatus status = wb::PropertyList_WriteXML(*secure, &bytes);
  if (status == kMXPStatus_NoError) status = _CryptSecurePart(password, &bytes);
  if (status == kMXPStatus_NoError) {
    *outData = wb::Data::create(bytes);
    if (!*outData) status = kMXPStatus_NoMemory;
  }
  // If the cipher step failed, the buffer can still hold the plain XML, so it is zeroed on success
  // and on failure alike.
  HostSecureZero(bytes.data(), bytes.size());
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: the secure part cannot be encrypted: %#m\n", __func__, status);
  }
  return status;
}

// The reverse of EncryptSecureProperties, worked on a copy so that the file's own data stays as it
// is.
MXPStatus BaseStation::DecryptSecureProperties(const char* password, const wb::Data* data,
                                               wb::Ref<wb::Dictionary>* outSecure) {
  if (!password || !*password || !data || !outSecure) return kMXPStatus_BadArgument;
  std::vector<uint8_t> bytes = data->vector();
  MXPStatus status = _CryptSecurePart(password, &bytes);
  wb::ValuePtr parsed;
  // Only bytes that do not parse to a dictionary lead to AuthRequired; an error of the cipher
  // itself keeps its own status.
  if (status == kMXPStatus_NoError && (_ReadPropertyList(bytes, &parsed) != kMXPStatus_NoError || !parsed ||
                                       !parsed->asDictionary())) {
    // Bytes that are no property list: the password is wrong.
    status = kMXPStatus_AuthRequired;
  }
  HostSecureZero(bytes.data(), bytes.size());
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: the secure part cannot be opened: %#m\n", __func__, status);
    return status;
  }
  *outSecure = wb::Ref<wb::Dictionary>::retain(parsed->asDictionary());
  return kMXPStatus_NoError;
}

// Builds the file as a dictionary first and serializes it only if that succeeded, so a failed
// export writes no bytes. Any error of the XML writer is reported as NoMemory.
MXPStatus BaseStation::ExportXML(std::vector<uint8_t>* outBytes, int choice, bool includeSecure) {
  if (!outBytes) return kMXPStatus_BadArgument;
  WB_LOG(basestation_core, kLogLevelInfo, "exporting XML data\n");
  wb::Ref<wb::Dictionary> file = wb::Dictionary::create();
  MXPStatus status = file ? ExportToDictionary(file.get(), choice, includeSecure) : kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError && wb::PropertyList_WriteXML(*file, outBytes) != kMXPStatus_NoError) {
    status = kMXPStatus_NoMemory;
  }
  WB_LOG(basestation_core, kLogLevelInfo, "exporting XML data done (err=%#m)\n", status);
  return status;
}

// Fills the dictionary in the order header, settings, encrypted part, and then replaces the root
// "WiFi" by its reduced form. On an error the dictionary may be partly filled, so a caller must
// not use it unless the result is NoError.
MXPStatus BaseStation::ExportToDictionary(wb::Dictionary* outFile, int choice, bool includeSecure) {
  if (!outFile) return kMXPStatus_BadArgument;
  Locker lock(*this);
  try {
    int32_t product = 0;
    MXPStatus status = GetPropertyIntForCode(MXPCode("syWV"), &product, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    const int which = choice == eExportChoice_Changed    ? eWhichValue_New
                      : choice == eExportChoice_Original ? eWhichValue_Original
                                                         : eWhichValue_Current;
    // Has to come before the capability list and the values are read. A failure here leaves
    // outFile untouched.
    status = PrepareSettingsForWrite();
    if (status != kMXPStatus_NoError) return status;

    uint8_t header[kHeaderSize] = {};
    // Leaves out the terminating zero; the bytes up to the product at 16 are zero anyway.
    std::memcpy(header, kHeaderKey, sizeof(kHeaderKey) - 1);
    ByteOrder_WriteBig32(header + 16, static_cast<uint32_t>(product));
    ByteOrder_WriteBig32(header + 20, kFormatVersion);
    if (!outFile->set(kHeaderKey, wb::MakeData(header, sizeof(header)))) return kMXPStatus_NoMemory;

    wb::Ref<wb::Dictionary> secure;
    // From here on a null dictionary means "no secure part"; the code below tests the pointer and
    // not includeSecure.
    if (includeSecure && !(secure = wb::Dictionary::create())) return kMXPStatus_NoMemory;
    // The root's separate radio settings are taken from the 2.4 GHz radio. Prefix and code
    // together form the path of one setting.
    const std::string prefix = RadioPathForIndex(Get24GHzRadioIndex());
    const std::span<const BSSupportedCode> list = GetCapabilityList();
    // The span does not own its rows. Walking a copy keeps the loop valid even if one of the calls
    // below rebuilds the list.
    const std::vector<BSSupportedCode> codes(list.begin(), list.end());
    for (const BSSupportedCode& row : codes) {
      const MXPPropertyCode code = row.code;
      // Without the secure part no secure setting leaves the model: the
      // user chose a file without passwords.
      if (!IsExportable(code) || (!includeSecure && IsSecureProperty(code))) continue;
      wb::ValuePtr value;
      if (BSIsRadioPropertyCode(code)) {
        // A setting without a value is just left out of the file, whereas one that cannot be
        // converted to the device's form ends the export.
        if (GetPropertyCF((prefix + BSCodeText(code)).c_str(), &value, which) != kMXPStatus_NoError || !value) continue;
        if (HasDeviceForm(code)) {
          wb::ValuePtr device;
          status = ConvertToDevice(code, value.get(), &device);
          if (status != kMXPStatus_NoError) return status;
          value = std::move(device);
        }
      } else if (CopyPropertyForDevice(code, &value, eWhichValue_Current) != kMXPStatus_NoError || !value) {
        continue;
      }
      // With a secure part, a secure code goes only there and an ordinary one only to the root.
      // "WiFi" goes to both: whole into the secure part, and into the root, where it is reduced
      // further below.
      const bool toSecure = secure && (IsSecureProperty(code) || code == MXPCode("WiFi"));
      if (toSecure && !secure->set(BSCodeText(code), value)) return kMXPStatus_NoMemory;
      if ((!toSecure || code == MXPCode("WiFi")) && !outFile->set(BSCodeText(code), value)) return kMXPStatus_NoMemory;
    }

    MXPStatus result = kMXPStatus_NoError;
    if (secure) {
      std::string password;
      // The file is encrypted under the device's own "syPW". If that is empty,
      // EncryptSecureProperties refuses it and the export ends with BadArgument.
      status = GetPropertyStringForCode(MXPCode("syPW"), &password, eWhichValue_Current);
      if (status != kMXPStatus_NoError) return status;
      wb::Ref<wb::Data> encrypted;
      // Kept in result instead of being returned at once, so that the root "WiFi" still loses its
      // secrets below when the encryption fails.
      result = EncryptSecureProperties(password.c_str(), secure.get(), &encrypted);
      HostSecureZero(password.data(), password.size());
      if (result == kMXPStatus_NoError && !outFile->set(kSecureKey, encrypted)) return kMXPStatus_NoMemory;
    }
    // The root's "WiFi" carries no radio secret: with the secure part they
    // are inside it, without it they are not exported at all.
    const wb::Value* wifi = outFile->get("WiFi");
    if (wifi && wifi->asDictionary()) {
      // The conversion works on its own deep copy, so it cannot alter a value that is also held
      // elsewhere.
      wb::ValuePtr copy = wb::ValueDeepCopy(wifi, wb::Mutability::MutableContainers);
      if (!copy || !copy->asDictionary()) return kMXPStatus_NoMemory;
      status = ConvertVAPs(copy->asDictionary());
      if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
      if (!outFile->set("WiFi", copy)) return kMXPStatus_NoMemory;
    }
    return result;
  } catch (const std::exception&) {
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_ConversionFailed;
  }
}

// Accepts a file by its structure: Malformed means it is no dictionary, NotFound that the header
// key is missing. Both results are optional, so a caller can ask just whether a secure part
// exists, without needing the password.
MXPStatus BaseStation::ParseConfigExport(std::span<const uint8_t> bytes, wb::Ref<wb::Dictionary>* outFile,
                                         bool* outHasSecure) {
  wb::ValuePtr parsed;
  if (_ReadPropertyList(bytes, &parsed) != kMXPStatus_NoError || !parsed || !parsed->asDictionary()) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: the file is no property list\n", __func__);
    return kMXPStatus_Malformed;
  }
  const wb::Dictionary* file = parsed->asDictionary();
  if (!file->get(kHeaderKey)) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: the file has no configuration header\n", __func__);
    return kMXPStatus_NotFound;
  }
  if (outHasSecure) *outHasSecure = file->get(kSecureKey) != nullptr;
  if (outFile) *outFile = wb::Ref<wb::Dictionary>::retain(parsed->asDictionary());
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::ImportConfigData(std::span<const uint8_t> bytes, bool fromFile, const char* password) {
  wb::Ref<wb::Dictionary> file;
  const MXPStatus status = ParseConfigExport(bytes, &file, nullptr);
  return status == kMXPStatus_NoError ? ImportConfig(file.get(), fromFile, password) : status;
}

// Turns the model into the one the file describes. Values go in as original ones, so the file
// becomes the state that later edits are compared with. The model is reset before the file's
// values are looked at, so an error after that point leaves it partly filled and not as it was.
MXPStatus BaseStation::ImportConfig(const wb::Dictionary* file, bool fromFile, const char* password) {
  if (!file) return kMXPStatus_BadArgument;
  if (!file->get(kHeaderKey)) return kMXPStatus_NotFound;
  Locker lock(*this);
  try {
    Reset();
    // A secure setting the file does not carry stays absent rather than
    // default: a file without its passwords, imported into a device, must
    // not replace the device's passwords with empty ones.
    for (size_t at = 0; at + 4 <= kSecureCodes.size(); at += 5) m_original->remove(kSecureCodes.substr(at, 4));
    // These three are required and go in first, because the list of supported codes that drives
    // the main loop is built after them. The main loop then skips them.
    for (const char* text : {"syWV", "fe01", "syFl"}) {
      wb::Value* value = nullptr;
      MXPStatus status = CFDictionaryGetTypedValue(file, &value, "%ks", text);
      if (status == kMXPStatus_NoError && !value) status = kMXPStatus_Absent;
      // An empty text or empty data is treated like a missing entry, so the import stops here with
      // Absent.
      if (status == kMXPStatus_NoError && ((value->asString() && value->asString()->empty()) ||
                                           (value->asData() && value->asData()->size() == 0))) {
        status = kMXPStatus_Absent;
      }
      if (status == kMXPStatus_NoError) status = SetPropertyFromDevice(BSCodeFromText(text), value, eWhichValue_Original);
      if (status != kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: the file's '%s' cannot be used: %#m\n", __func__, text, status);
        return status;
      }
    }
    MXPStatus status = kMXPStatus_NoError;
    // The supported codes must be settled before the main loop walks them: from the file's own
    // "feat" if it has one, else by Prepare from what is set so far.
    if (wb::Value* feat = file->get("feat")) {
      status = SetPropertyFromDevice(MXPCode("feat"), feat, eWhichValue_Original);
      if (status == kMXPStatus_NoError) UpdateSupportedCodes(true);
    } else {
      status = Prepare(true);
    }
    if (status != kMXPStatus_NoError) return status;

    wb::Ref<wb::Dictionary> secure;
    const wb::Value* securePart = file->get(kSecureKey);
    // A null password means an import without the secure part, even if the file has one; an empty
    // password is an error if it does. A password given for a file without a secure part is
    // ignored.
    if (password && securePart) {
      if (!*password) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: the file's secure part needs a password\n", __func__);
        return kMXPStatus_AuthRequired;
      }
      // An entry that holds no data gives a null pointer here, which DecryptSecureProperties
      // answers with BadArgument.
      status = DecryptSecureProperties(password, securePart->asData(), &secure);
      if (status != kMXPStatus_NoError) return status;
    }

    // The "WiFi" in the secure part is preferred because it still has the radio secrets that the
    // root's copy lacks.
    wb::Value* wifi = secure ? secure->get("WiFi") : nullptr;
    const bool wifiFromSecure = wifi != nullptr;
    if (!wifi) wifi = file->get("WiFi");
    bool wifiSet = false;
    if (wifi) {
      // Stored before the single settings, so that radio secrets added by the loop land in the
      // imported "WiFi" and are not overwritten by it.
      status = SetPropertyFromDevice(MXPCode("WiFi"), wifi, eWhichValue_Original);
      if (status != kMXPStatus_NoError) return status;
      wifiSet = true;
    }

    const std::span<const BSSupportedCode> list = GetCapabilityList();
    // Copied for the same reason as in the export: the stores below could change the list behind
    // the span.
    const std::vector<BSSupportedCode> codes(list.begin(), list.end());
    for (const BSSupportedCode& row : codes) {
      const MXPPropertyCode code = row.code;
      const bool radio = BSIsRadioPropertyCode(code);
      const bool isSecure = IsSecureProperty(code);
      if (wifiSet && code == MXPCode("WiFi")) continue;
      if (!(fromFile ? IsLoadableFromFile(code) : IsImportable(code))) continue;
      if (BSCodeListContains("syWV fe01 feat syFl", code)) continue;
      // A "WiFi" already carries the radio settings, but for the secrets of
      // a root "WiFi", which travel in the secure part.
      if (wifiSet && radio && (!secure || wifiFromSecure || !isSecure)) continue;
      // A secure code is looked up only in the secure part once that is open, so a value of the
      // same name in the root is ignored. Without it, the root is searched for every code.
      wb::Value* value = (secure && isSecure ? secure.get() : file)->get(BSCodeText(code));
      if (!value) continue;
      if (radio) {
        // A radio value is stored by path, which does not convert it, so the device's form is
        // turned into the model's form first. Codes without a device form go in as they are.
        wb::ValuePtr converted = wb::ValuePtr::retain(value);
        if (HasDeviceForm(code)) status = ConvertFromDevice(code, value, &converted);
        if (status == kMXPStatus_NoError) {
          status = SetPropertyCF((RadioPathForIndex(-1) + BSCodeText(code)).c_str(), converted.get(),
                                 eWhichValue_Original);
        }
      } else {
        status = SetPropertyFromDevice(code, value, eWhichValue_Original);
      }
      // One value that cannot be stored ends the import, unlike a missing one, which is skipped
      // above.
      if (status != kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: '%s' cannot be stored: %#m\n", __func__,
               BSCodeText(code).c_str(), status);
        return status;
      }
    }
    // Reached only when every value was stored. The closing Prepare then runs on the complete set,
    // and its status is the result of the import.
    SetImportedFromFile(true);
    return Prepare(true);
  } catch (const std::exception&) {
    WB_LOG(basestation_core, kLogLevelError, "%s: exception thrown\n", __PRETTY_FUNCTION__);
    return kMXPStatus_ConversionFailed;
  }
}
