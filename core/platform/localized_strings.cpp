/*
 * Turns keys, codes and numbers into text for the user: it finds texts in string tables, fills
 * their formats, and builds product, display and default names on top of them. A table is read
 * from the resource folder on first use and then kept. When a text is missing, some functions
 * return the key and others empty text, and callers rely on that difference to choose their next
 * fallback. Knowledge of devices comes through registered functions, each of which may be absent.
 * One mutex guards the shared state, and the registered functions are called after it is released.
 */
#include "core/platform/localized_strings.h"

#include "core/log/log.h"
#include "core/platform/product_data_service.h"
#include "core/platform/user_contact_names.h"
#include "core/text/hex_text.h"
#include "core/values/property_list_file.h"
#include "core/values/radio_key_path.h"
#include "core/wifi/wifi_utils.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

WB_LOG_CATEGORY_DEFINE(localized_strings, "localized_strings", kLogLevelOff, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// The mutex is not recursive: code that holds it must not call another function here that locks
// it.
struct StringTables {
  std::mutex mutex;
  std::string folder = WB_DEFAULT_RESOURCE_FOLDER;        // guarded by mutex
  std::map<std::string, Ref<Dictionary>> tables;          // guarded by mutex; null for a table that cannot be read
  std::optional<std::string> currentTable;                // guarded by mutex
  LocalizedNamesServices services;                        // guarded by mutex
};

StringTables& _StringTables() {
  // The language makes this initialisation happen once even when several threads arrive together.
  static StringTables* tables = new StringTables;  // never freed: any thread may read until exit
  return *tables;
}

Ref<Dictionary> _StringTables_Get(const std::string& name) {
  StringTables& tables = _StringTables();
  // The lock is held while the file is read, so two threads asking for the same new table read it
  // once; lookups in other tables wait meanwhile.
  std::lock_guard<std::mutex> lock(tables.mutex);
  auto found = tables.tables.find(name);
  if (found != tables.tables.end()) return found->second;
  std::string path = tables.folder + "/strings/" + name + ".plist";
  wb::ValuePtr value;
  MXPStatus status = CFPropertyListReadFromFile(path.c_str(), wb::Mutability::Immutable, &value);
  Ref<Dictionary> table;
  // A file whose root is not a dictionary counts as unreadable too; the status logged below can
  // then be kMXPStatus_NoError.
  if (status == kMXPStatus_NoError && value && value->asDictionary()) {
    table = Ref<Dictionary>::retain(value->asDictionary());
  } else {
    WB_LOG(localized_strings, kLogLevelWarning, "### string table %s unreadable: %d\n", name.c_str(), status);
  }
  // A failure is kept as null, so a missing table is read and logged once, not at each lookup. It
  // is tried again only after LocString_SetResourceFolder has emptied the cache.
  tables.tables.emplace(name, table);
  return table;
}

// The table's text, or null.
Ref<String> _StringTables_Lookup(const char* key, const char* table) {
  if (!key || !table) return nullptr;
  Ref<Dictionary> strings = _StringTables_Get(table);
  const wb::Value* value = strings ? strings->get(key) : nullptr;
  // The text gets its own reference, so it stays valid when the cache is emptied. It is still the
  // table's own string, despite the cast, and must not be changed.
  return value && value->asString() ? Ref<String>::retain(const_cast<String*>(value->asString())) : nullptr;
}

// Hands out a copy so that the functions run without the lock; one that comes back for a localized
// text would otherwise block on the mutex.
LocalizedNamesServices _Services() {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  return tables.services;
}

// 0 means no limit to the callers, and it is also the answer when no function is registered.
uint32_t _PropertyMaxLength(const char* code) {
  const LocalizedNamesServices services = _Services();
  return services.propertyMaxLength ? services.propertyMaxLength(FourCCFromNSString(code)) : 0;
}

// `format` filled with text arguments (see LocString_FillFormat).
Ref<String> _Fill(std::string_view format, std::initializer_list<std::string_view> arguments) {
  // The views need to last only until this call returns, so temporaries in the caller's argument
  // list are fine.
  std::vector<LocFormatArgument> filled(arguments.begin(), arguments.end());
  return LocString_FillFormat(format, filled);
}

// The placeholder that starts at format[at] (a "%"): its argument position
// (0 for the next plain one) and its length; none for a "%" that starts no
// placeholder.
struct _Placeholder {
  size_t position;
  size_t length;
};
// Reads an optional "<number>$", then any length letters, then the conversion letter. For "%2$ld"
// at 0 the position is 2 and the length 5.
std::optional<_Placeholder> _ReadPlaceholder(std::string_view format, size_t at) {
  size_t next = at + 1;
  size_t position = 0;
  size_t digits = next;
  while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
  // Digits count only when a "$" follows. In "%5d" they are not skipped, so the "5" is met as the
  // conversion letter and the result is none: widths are not supported.
  if (digits > next && digits < format.size() && format[digits] == '$') {
    // A position too long for a number names no argument: every argument list is short.
    const std::string_view number = format.substr(next, digits - next);
    // At most six digits reach stoul, which therefore cannot throw for a number out of range.
    // SIZE_MAX is past the end of every argument list, so it counts as a missing argument.
    position = number.size() > 6 ? SIZE_MAX : std::stoul(std::string(number));
    next = digits + 1;
  }
  while (next < format.size() && (format[next] == 'l' || format[next] == 'q' || format[next] == 'h')) ++next;
  // The format ended inside the placeholder, as in "%2$l"; the caller then copies the "%" as plain
  // text.
  if (next >= format.size()) return std::nullopt;
  // The letter only ends the placeholder. How the argument is written depends on the argument's
  // own kind, so a wrong letter in a translated text does no harm.
  switch (format[next]) {
    case '@': case 'd': case 'i': case 'u': return _Placeholder{position, next + 1 - at};
    default: return std::nullopt;
  }
}

// Numbers are written as plain digits without the locale's grouping; LocString_FromInteger gives
// the grouped form.
void _AppendArgument(std::string* text, const LocFormatArgument& argument) {
  switch (argument.kind) {
    case LocFormatArgument::Kind::Text: *text += argument.text; break;
    case LocFormatArgument::Kind::Signed: *text += std::to_string(argument.number); break;
    case LocFormatArgument::Kind::Unsigned: *text += std::to_string(argument.unsignedNumber); break;
  }
}

// Never null, since LocString_FromTable falls back to the key, so callers can use the result
// directly.
std::string _Text(const char* key) { return LocString_FromTable(key, kStringTable_WaveboxSettings)->str(); }

}  // namespace

void LocalizedNamesServices_Register(const LocalizedNamesServices* services) {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // The set is copied, so the caller's structure may go away afterwards; null puts back the
  // default set.
  tables.services = services ? *services : LocalizedNamesServices();
}

void LocString_SetCurrentTable(const char* table) {
  // This must come before the lock, because LocString_ClearCurrentTable takes the same mutex.
  if (!table) return LocString_ClearCurrentTable();
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.currentTable = table;
}

void LocString_ClearCurrentTable() {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.currentTable.reset();
}

Ref<String> LocString_CopyCurrentTable() {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  // Null tells that no table is set.
  return tables.currentTable ? String::create(*tables.currentTable) : nullptr;
}

void LocString_SetResourceFolder(const char* path) {
  if (!path) return;
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.folder = path;
  // The kept tables came from the old folder, and the kept failures too; without this they would
  // go on being used. Texts already handed out hold their own references.
  tables.tables.clear();
}

Ref<String> LocString_CopyResourceFolder() {
  StringTables& tables = _StringTables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  return String::create(tables.folder);
}

Ref<String> LocString_FromTable(const char* key, const char* table) {
  if (Ref<String> text = _StringTables_Lookup(key, table)) return text;
  // A missing text shows up as its key, and a null key gives empty text. Callers that must notice
  // a gap use _StringTables_Lookup instead.
  return String::create(key ? key : "");
}

// Numbered placeholders do not move the count of the plain ones: "%@ %2$@ %@" with "a" and "b"
// gives "a b b". A mismatch between placeholders and arguments is logged, and the text is returned
// all the same.
Ref<String> LocString_FillFormat(std::string_view format, std::span<const LocFormatArgument> arguments) {
  std::string text;
  std::vector<bool> used(arguments.size(), false);
  size_t nextPlain = 0;
  size_t missing = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      text += format[i];
      continue;
    }
    // Tested before the placeholders, so that in "%%d" the "d" stays plain text.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    const std::optional<_Placeholder> placeholder = _ReadPlaceholder(format, i);
    // Only the "%" is copied here and the loop goes on with the next character, so "50% off" comes
    // out unchanged.
    if (!placeholder) {
      text += '%';
      continue;
    }
    // Positions in a format count from 1, the arguments from 0.
    const size_t index = placeholder->position == 0 ? nextPlain++ : placeholder->position - 1;
    if (index < arguments.size()) {
      _AppendArgument(&text, arguments[index]);
      used[index] = true;
    } else {
      // The placeholder itself is still skipped below, so it leaves a gap in the text and not a
      // raw "%@".
      ++missing;
    }
    // One less than the length, because the loop's own step passes the last character.
    i += placeholder->length - 1;
  }
  // Flags are counted, not uses, so an argument that appears twice cannot hide one that was
  // dropped.
  const size_t dropped = static_cast<size_t>(std::count(used.begin(), used.end(), false));
  // The format is one of the program's own texts; the arguments (names from
  // devices and the air) are not logged.
  if (missing != 0) {
    WB_LOG(localized_strings, kLogLevelNotice, "### format \"%s\": %d placeholders without an argument\n",
           std::string(format).c_str(), static_cast<int>(missing));
  }
  if (dropped != 0) {
    WB_LOG(localized_strings, kLogLevelNotice, "### format \"%s\": %d arguments without a placeholder\n",
           std::string(format).c_str(), static_cast<int>(dropped));
  }
  return String::create(text);
}

Ref<String> LocString_FillFormat(std::string_view format, std::initializer_list<LocFormatArgument> arguments) {
  return LocString_FillFormat(format, std::span<const LocFormatArgument>(arguments.begin(), arguments.size()));
}

Ref<String> LocString_FromInteger(int64_t value) {
  // Uses Qt's default locale, so 12345 becomes "12,345" in US English.
  return String::create(QLocale().toString(static_cast<qlonglong>(value)).toStdString());
}

Ref<String> LocString_ForSettingKey(const char* key) {
  // The settings table wins when both tables have the key; when neither has it, the result is the
  // key itself.
  if (Ref<String> text = _StringTables_Lookup(key, kStringTable_WaveboxSettings)) return text;
  return LocString_FromTable(key, kStringTable_GuestNetwork);
}

Ref<String> LocString_ForSettingCode(uint32_t code) { return LocString_ForSettingKey(FourCCToNSString(code)->str().c_str()); }

// Looks up "<setting key>.<value>", for instance "syWV.3". A missing name gives empty text and not
// the key, which ProductName_CopyLocalized needs to see that it must try elsewhere.
Ref<String> LocString_SettingValueName(const char* settingKey, unsigned long value) {
  if (!settingKey) return String::create("");
  char key[64];
  // snprintf cuts a longer key to 63 characters, so the buffer cannot overflow.
  snprintf(key, sizeof(key), "%s.%lu", settingKey, value);
  if (Ref<String> text = _StringTables_Lookup(key, kStringTable_WaveboxSettings)) return text;
  if (Ref<String> text = _StringTables_Lookup(key, kStringTable_GuestNetwork)) return text;
  return String::create("");
}

Ref<String> LocString_SettingValueNameForCode(uint32_t code, unsigned long value) {
  return LocString_SettingValueName(FourCCToNSString(code)->str().c_str(), value);
}

// The length decides how the key is read: exactly 6 characters name a setting and a kind of error,
// up to 5 are looked up as they are, and longer ones carry a code after their first five
// characters.
Ref<String> LocString_ValidationErrorText(const char* key) {
  const std::string_view text = key ? key : "";
  if (text.size() == 6) {
    // The sixth character picks the format and the first four the setting it is filled with; the
    // fifth is not looked at. "syNm.X" would use the format "gErX" and the label of "syNm".
    const char format[] = {'g', 'E', 'r', text[5], '\0'};
    const std::string setting(text.substr(0, 4));
    return _Fill(_Text(format), {LocString_ForSettingKey(setting.c_str())->view()});
  }
  if (text.size() <= 5) return LocString_FromTable(key ? key : "", kStringTable_WaveboxSettings);  // a generic code
  // For "syNm.WPNA" this leaves "WPNA".
  const std::string_view code = text.substr(5);
  // Puts two texts of the table side by side with a blank. "WPNA" and "WPND" share the first and
  // differ in the second.
  auto joined = [](const char* first, const char* second) {
    return _Fill("%@ %@", {_Text(first), _Text(second)});
  };
  if (code == "BPAC") return joined("FLNKRequiresPPPoEAlwaysOn", "SelectPPPoEAlwaysOn");
  if (code == "WPNA") return joined("PPPoE_COD_ID_WAB_Conflict", "SelectPPPoEAlwaysOnOrManual");
  if (code == "WPND") return joined("PPPoE_COD_ID_WAB_Conflict", "SelectPPPoEIdleNever");
  // A code without a text of its own comes back as its key, "vErr." and the code.
  return LocString_FromTable(("vErr." + std::string(code)).c_str(), kStringTable_WaveboxSettings);
}

Ref<String> LocString_AppendLabelColon(const char* label) {
  const std::string text = label ? label : "";
  const std::string colon = _Text("LabelColon");
  // The colon comes from the table and may be more than one byte long, so the whole ending is
  // compared. A label that already has it stays as it is, and a second call adds nothing.
  if (text.size() >= colon.size() && text.compare(text.size() - colon.size(), colon.size(), colon) == 0) {
    return String::create(text);
  }
  return String::create(text + colon);
}

Ref<String> LocString_FileSizeDescription(uint64_t bytes) {
  // SI units count in thousands: 1500000 bytes give "1.5 MB" in English.
  const QString size = QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
  // Splits at the last blank, since the number may hold blanks as well. The table's format then
  // decides the order of number and unit; without a blank everything is the number.
  const qsizetype blank = size.lastIndexOf(' ');
  const std::string value = (blank < 0 ? size : size.left(blank)).toStdString();
  const std::string unit = blank < 0 ? std::string() : size.mid(blank + 1).toStdString();
  return _Fill(_Text("UnitizedSizeNumericalFormat"), {value, unit});
}

Ref<String> LocString_DurationDescription(uint64_t seconds) {
  // Days, hours, minutes and seconds. 90061 seconds give 1, 1, 1 and 1, written "1:01:01:01"; 65
  // seconds give "1:05".
  const uint64_t parts[] = {seconds / 86400, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60};
  // Stops at the seconds at the latest, so 0 is written as "0" and not as empty text.
  size_t first = 0;
  while (first < 3 && parts[first] == 0) ++first;
  std::string text = std::to_string(parts[first]);
  for (size_t i = first + 1; i < 4; ++i) {
    // The parts after the first are below 60, so a colon, two digits and the final NUL fit easily.
    char part[8];
    snprintf(part, sizeof(part), ":%02" PRIu64, parts[i]);
    text += part;
  }
  return String::create(text);
}

Ref<String> FourCCToNSString(uint32_t code) {
  // The highest byte is the first character: 0x73794E6D is "syNm". The array has no final NUL, so
  // the length is passed below.
  const char text[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  return String::create(std::string_view(text, 4));
}

uint32_t FourCCFromNSString(const char* text) {
  // Any other length gives 0, which callers take as no code.
  if (!text || std::strlen(text) != 4) return 0;
  return FourCharCode_FromText(text, 4);
}

uint32_t ProblemCode_FromString(const char* text) {
  if (!text) return 0;
  std::string_view key = text;
  // A longer key counts from behind its last point, so "syNm.WPNA" gives the code "WPNA". A
  // four-character key is taken whole even if it has a point in it. What remains must have four
  // characters, or the result is 0.
  if (key.size() >= 5) {
    const size_t point = key.rfind('.');
    if (point != std::string_view::npos) key = key.substr(point + 1);
  }
  return FourCCFromNSString(std::string(key).c_str());
}

Ref<String> BSSettingKeyForRadio(uint32_t code, int32_t radioIndex) {
  // Mind the order: the key-path function takes the radio index first.
  return String::create(RadioKeyPath_ForCode(radioIndex, code));
}

// The product family decides first; the device kind counts only when the family is not one of
// those listed or no function is registered. The results are literals, so the caller frees
// nothing.
const char* ProductName_GetKeySuffix(uint32_t productID, int32_t deviceKind) {
  const LocalizedNamesServices services = _Services();
  switch (services.productFamily ? services.productFamily(productID) : 0) {
    case 3: case 5: case 7: return ".WaveboxHub";
    case 4: case 10: return ".WaveboxRoam";
    case 6: case 8: return ".Vaultbox";
    default: break;
  }
  if (deviceKind == 2 || deviceKind == 3) return ".Sonacast";
  if (deviceKind == 4) return ".PaxAccessory";
  return "";
}

// Tries the settings tables, then the product's bundle, then a generic name, and takes the first
// that is not empty. The result is never null but can be empty when even the generic name is
// missing.
Ref<String> ProductName_CopyLocalized(uint32_t productID, int32_t deviceKind, bool isLong) {
  const char* code = isLong ? "syWV" : "bsSP";
  Ref<String> name;
  // Kinds 3 and 4 skip the tables and start with the bundle.
  if (deviceKind != 3 && deviceKind != 4) name = LocString_SettingValueName(code, productID);
  if (!name || name->empty()) {
    const char* bundleKey = isLong ? "longProductName" : "shortProductName";
    name = ProductDataService_CopyBundleString(productID, bundleKey);
    // A bundle that answers with the key itself has no such name; without this the user would see
    // "longProductName".
    if (name && name->view() == bundleKey) name.reset();
  }
  if (name && !name->empty()) return name;
  if (deviceKind == 2) {
    return LocString_FromTable(isLong ? "longGenericSonacastDeviceName" : "shortGenericSonacastDeviceName",
                               "WaveboxSettings");
  }
  // The value 0 holds the generic name, under "syWV.0" or "bsSP.0".
  return LocString_SettingValueName(code, 0);
}

Ref<String> ProductName_CopyLong(uint32_t productID, int32_t deviceKind) {
  return ProductName_CopyLocalized(productID, deviceKind, true);
}

Ref<String> ProductName_CopyShort(uint32_t productID, int32_t deviceKind) {
  return ProductName_CopyLocalized(productID, deviceKind, false);
}

// Goes through the six bytes, so each spelling the parser accepts comes out in one form. Null
// means that the text was null or not an address.
Ref<String> MACAddressString_Normalize(const char* text, bool upper) {
  if (!text) return nullptr;
  uint8_t bytes[6];
  if (HardwareAddressFromString(text, std::strlen(text), 6, bytes) != kMXPStatus_NoError) return nullptr;
  // Two digits and a separator for each byte; the final NUL takes the place of the last separator.
  char buffer[3 * 6];
  HardwareAddressToCString(bytes, 6, buffer);
  if (!upper) {
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : buffer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return String::create(buffer);
}

MXPStatus MACAddressString_Check(const char* text) {
  if (!text) return kMXPStatus_BadArgument;
  // The bytes are only a place for the parser to write; the status is what counts.
  uint8_t bytes[6];
  return HardwareAddressFromString(text, std::strlen(text), 6, bytes);
}

Ref<String> ProductName_CopyForScanInfo(const Dictionary* scanRecord, uint32_t productID, bool isLong) {
  const int kind = WiFiUtils::scanInfoDeviceKind(scanRecord);
  // Kinds 0 to 2 are named after their product. For 3 and 4 the record's friendly name is used and
  // the product ID ignored; other kinds, negative ones included, give empty text.
  if (kind >= 0 && kind <= 2) return ProductName_CopyLocalized(productID, kind, isLong);
  if (kind == 3 || kind == 4) {
    Ref<String> name = WiFiUtils::scanInfoFriendlyName(scanRecord);
    return name ? name : String::create("");
  }
  return String::create("");
}

Ref<String> DisplayName_ForBrowseRecord(const Dictionary* record, bool productNameIfUnconfigured) {
  if (!record) return String::create("");
  const LocalizedNamesServices services = _Services();
  // Without a registered function the record counts as configured and shows its own name.
  if (productNameIfUnconfigured && services.browseRecordIsUnconfigured && services.browseRecordIsUnconfigured(record)) {
    const uint32_t productID = services.browseRecordProductID ? services.browseRecordProductID(record) : 0;
    const int32_t kind = services.browseRecordDeviceKind ? services.browseRecordDeviceKind(record) : 0;
    return ProductName_CopyLocalized(productID, kind, false);
  }
  const wb::Value* name = services.browseRecordName ? services.browseRecordName(record) : nullptr;
  // A missing name, or one that is not text, gives empty text, so the result is never null.
  return String::create(name && name->asString() ? name->asString()->view() : "");
}

Ref<String> DisplayName_ForScanInfo(const Dictionary* scanRecord, bool productNameIfUnconfigured) {
  if (!scanRecord) return String::create("");
  if (productNameIfUnconfigured && WiFiUtils::scanInfoIsUnconfigured(scanRecord)) {
    // The kind goes in as it is, so kinds 3 and 4 get a product name here and not the friendly
    // name that ProductName_CopyForScanInfo would use.
    return ProductName_CopyLocalized(static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(scanRecord)),
                                     WiFiUtils::scanInfoDeviceKind(scanRecord), false);
  }
  const String* name = WiFiUtils::scanInfoNetworkName(scanRecord);
  return String::create(name ? name->view() : "");
}

Ref<String> DisplayName_DefaultForUnconfiguredDevice(const Dictionary* scanRecord, uint32_t productID,
                                                     const char* macAddress) {
  Ref<String> productName = ProductName_CopyForScanInfo(scanRecord, productID, false);
  uint8_t bytes[6];
  // Without a usable address the product name stands alone, so devices of one product then share
  // the same default name.
  if (!macAddress || HardwareAddressFromString(macAddress, std::strlen(macAddress), 6, bytes) != kMXPStatus_NoError) {
    return productName;
  }
  char suffix[7];
  // Adds the last three bytes, which tell devices apart, while the first three usually identify
  // the maker. For 00:1A:2B:3C:4D:5E the bytes are 3C, 4D and 5E; six digits and the NUL fill the
  // buffer.
  BytesToHexCString(bytes + 3, 3, suffix);
  return _Fill("%@ %@", {productName->view(), suffix});
}

// Joins the user's given name and `name` through a format of the table. Empty text means that no
// such name can be offered, and the caller chooses another.
Ref<String> DefaultName_WithUserOwnership(const char* name, uint32_t byteLimit) {
  const std::string_view text = name ? name : "";
  const std::string* givenName = nullptr;
  if (!UserContactNames_Get(&givenName, nullptr, nullptr) || !givenName) return String::create("");
  // A name that reaches the limit alone leaves no room for the owner. The limit counts bytes, not
  // characters.
  if (byteLimit != 0 && text.size() >= byteLimit) return String::create("");
  Ref<String> owned = _Fill(_Text("genericUserOwnership"), {*givenName, text});
  // The finished text may fill the limit exactly: with a limit of 32, 32 bytes pass and 33 give
  // empty text. It is never cut, which could split a character.
  if (byteLimit != 0 && owned->size() > byteLimit) return String::create("");
  return owned;
}

Ref<String> DefaultName_ForBaseStation(uint32_t productID, int32_t deviceKind) {
  // The temporary string behind c_str() lives until the call has returned.
  return DefaultName_WithUserOwnership(ProductName_CopyLocalized(productID, deviceKind, false)->str().c_str(),
                                       _PropertyMaxLength("syNm"));
}

// `text`, or empty when a limit is given and the text reaches it.
static Ref<String> _Clipped(Ref<String> text, uint32_t byteLimit) {
  // Nothing is shortened. A text of exactly the limit is refused too: with 32, 31 bytes pass and
  // 32 give empty text.
  return byteLimit != 0 && text->size() >= byteLimit ? String::create("") : text;
}

Ref<String> DefaultName_ProductNameClipped(uint32_t productID, int32_t deviceKind) {
  // Needs no user name, so it can still give a name where DefaultName_ForBaseStation returns empty
  // text.
  return _Clipped(ProductName_CopyLocalized(productID, deviceKind, false), _PropertyMaxLength("syNm"));
}

Ref<String> DefaultName_ForWiFiNetwork() {
  // The limit is that of "raNm", not the base station's "syNm".
  return DefaultName_WithUserOwnership(_Text("genericWiFiNetwork").c_str(), _PropertyMaxLength("raNm"));
}

Ref<String> DefaultName_ForGuestNetwork() {
  const uint32_t limit = _PropertyMaxLength("bsGN");
  const std::string plain = _Text("GuestNetworkNameDefault");
  Ref<String> owned = DefaultName_WithUserOwnership(plain.c_str(), limit);
  // The plain name steps in when the user's name is unknown or makes the text too long. It is held
  // to the same limit, so the result can still be empty.
  return owned->empty() ? _Clipped(String::create(plain), limit) : owned;
}
