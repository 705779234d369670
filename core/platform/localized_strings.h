#pragma once
// The program's string tables ("WaveboxSettings", "GuestNetwork", ...): XML
// property lists of key -> text in the resource folder's "strings" folder,
// read once per table and kept. On them: product names (from the tables,
// else from the product's cached data bundle, else the generic names),
// setting and value names, validation error texts, display names of base
// stations and Wi-Fi networks, and the default names the setup proposes,
// clipped to the byte limits of the device properties. What these need of
// the device-access layer above (product families, property limits, browse
// records) comes through LocalizedNamesServices, which that layer registers.
// Any thread may call; results are new references the caller owns.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

inline constexpr char kStringTable_WaveboxSettings[] = "WaveboxSettings";
inline constexpr char kStringTable_GuestNetwork[] = "GuestNetwork";

// What the device-access layer lends these functions. A null field (or
// nothing registered) answers 0, false or null: no product family, no byte
// limit, no browse-record data.
struct LocalizedNamesServices {
  uint32_t (*productFamily)(uint32_t productID) = nullptr;
  // The maximum UTF-8 byte length of a property's text; 0 when unknown.
  uint32_t (*propertyMaxLength)(uint32_t code) = nullptr;
  bool (*browseRecordIsUnconfigured)(const wb::Dictionary* record) = nullptr;
  uint32_t (*browseRecordProductID)(const wb::Dictionary* record) = nullptr;
  int32_t (*browseRecordDeviceKind)(const wb::Dictionary* record) = nullptr;
  const wb::Value* (*browseRecordName)(const wb::Dictionary* record) = nullptr;
};
// Copies `services` (null clears). Register at start-up, before the names are used.
void LocalizedNamesServices_Register(const LocalizedNamesServices* services);

// The folder that holds "strings/"; by default the program's own resources.
// Tables read before a change stay as read.
void LocString_SetResourceFolder(const char* path);
// The folder LocString_SetResourceFolder names, for the other files it holds.
wb::Ref<wb::String> LocString_CopyResourceFolder();

// The current string table of the assistant pages; null when cleared.
void LocString_SetCurrentTable(const char* table);
void LocString_ClearCurrentTable();
wb::Ref<wb::String> LocString_CopyCurrentTable();

// One argument of a localized format: a text (a device or network name, as
// it stands) or a signed or unsigned integer.
struct LocFormatArgument {
  enum class Kind { Text, Signed, Unsigned };
  Kind kind = Kind::Text;
  std::string_view text;
  int64_t number = 0;
  uint64_t unsignedNumber = 0;

  LocFormatArgument(std::string_view value) : text(value) {}
  LocFormatArgument(const char* value) : text(value ? value : "") {}
  LocFormatArgument(const std::string& value) : text(value) {}
  LocFormatArgument(int value) : kind(Kind::Signed), number(value) {}
  LocFormatArgument(long value) : kind(Kind::Signed), number(value) {}
  LocFormatArgument(long long value) : kind(Kind::Signed), number(value) {}
  LocFormatArgument(unsigned value) : kind(Kind::Unsigned), unsignedNumber(value) {}
  LocFormatArgument(unsigned long value) : kind(Kind::Unsigned), unsignedNumber(value) {}
  LocFormatArgument(unsigned long long value) : kind(Kind::Unsigned), unsignedNumber(value) {}
};

// Fills a localized format (a text of the string tables, never an outside
// one) with its arguments. Placeholders: "%@", "%d", "%i" and "%u", each
// with any of the length letters "l", "q" and "h" and each also positional
// ("%2$@" takes the second argument); "%%" is a percent sign. Every other
// "%" stays as it is. An argument goes in as its own kind gives it (a text
// as it stands, never read as a format; a number in decimal), whatever the
// placeholder's letter. A placeholder without an argument becomes empty and
// an argument no placeholder takes is dropped, each noted by one log line.
wb::Ref<wb::String> LocString_FillFormat(std::string_view format, std::span<const LocFormatArgument> arguments);
wb::Ref<wb::String> LocString_FillFormat(std::string_view format, std::initializer_list<LocFormatArgument> arguments);

// The table's text for `key`, or the key itself when the table or the key is missing.
wb::Ref<wb::String> LocString_FromTable(const char* key, const char* table);
// The locale's decimal text of an integer.
wb::Ref<wb::String> LocString_FromInteger(int64_t value);
// The text of `key` in "WaveboxSettings", else in "GuestNetwork", else the key.
wb::Ref<wb::String> LocString_ForSettingKey(const char* key);
wb::Ref<wb::String> LocString_ForSettingCode(uint32_t code);
// The text of "<settingKey>.<value>" from "WaveboxSettings", else from
// "GuestNetwork"; the empty string when neither has it.
wb::Ref<wb::String> LocString_SettingValueName(const char* settingKey, unsigned long value);
wb::Ref<wb::String> LocString_SettingValueNameForCode(uint32_t code, unsigned long value);
// The message of a validation error key: "vErr." and a problem code, a
// generic code ("gErA" to "gErH"), or the six-character form "<setting>.<letter>",
// which fills the generic message "gEr<letter>" with the setting's name.
wb::Ref<wb::String> LocString_ValidationErrorText(const char* key);
// The label with the localized label colon, unless it already ends with it.
wb::Ref<wb::String> LocString_AppendLabelColon(const char* label);
// "1.5 MB": the size in decimal units, through "UnitizedSizeNumericalFormat".
wb::Ref<wb::String> LocString_FileSizeDescription(uint64_t bytes);
// "1:01:05": the interval positionally, from the largest unit it reaches.
wb::Ref<wb::String> LocString_DurationDescription(uint64_t seconds);

// Four-character codes as text and back (most significant byte first);
// FourCCFromNSString gives 0 for no text or one that is not four bytes.
wb::Ref<wb::String> FourCCToNSString(uint32_t code);
uint32_t FourCCFromNSString(const char* text);
// The problem code of a validation error key ("vErr.pubP" -> 'pubP'): a text
// of five or more characters is cut to its last "."-separated component.
uint32_t ProblemCode_FromString(const char* text);
// "WiFi.radios.[<index>].<code>", or "WiFi.radios.[*].<code>" for index -1.
wb::Ref<wb::String> BSSettingKeyForRadio(uint32_t code, int32_t radioIndex);

// The settings-table key suffix of a product (".WaveboxHub", ".WaveboxRoam",
// ".Vaultbox" by family; ".Sonacast", ".PaxAccessory" by device kind; else "").
const char* ProductName_GetKeySuffix(uint32_t productID, int32_t deviceKind);
// The long ("syWV") or short ("bsSP") name of a product and device kind
// (certified accessories, kinds 3 and 4, skip the tables); then the product's
// data bundle; then the generic streaming-receiver (kind 2) or base-station name.
wb::Ref<wb::String> ProductName_CopyLocalized(uint32_t productID, int32_t deviceKind, bool isLong);
// The long form of ProductName_CopyLocalized, for the settings document's users.
wb::Ref<wb::String> ProductName_CopyLong(uint32_t productID, int32_t deviceKind);
// The short form, for the engines: always a name (the generic one for a
// product of neither the tables nor the data bundles).
wb::Ref<wb::String> ProductName_CopyShort(uint32_t productID, int32_t deviceKind);
// Device kinds 0 to 2: ProductName_CopyLocalized; 3 and 4: the scan
// record's friendly name; else empty.
wb::Ref<wb::String> ProductName_CopyForScanInfo(const wb::Dictionary* scanRecord, uint32_t productID, bool isLong);

// The name a list shows for a browse record or scan record: with
// `productNameIfUnconfigured`, an unconfigured device by its short product
// name; else the record's name (network name of a scan record). Empty
// without a record.
wb::Ref<wb::String> DisplayName_ForBrowseRecord(const wb::Dictionary* record, bool productNameIfUnconfigured);
wb::Ref<wb::String> DisplayName_ForScanInfo(const wb::Dictionary* scanRecord, bool productNameIfUnconfigured);
// "<short product name> <last three bytes of the address in lower-case hex>";
// the product name alone when the address does not parse.
wb::Ref<wb::String> DisplayName_DefaultForUnconfiguredDevice(const wb::Dictionary* scanRecord, uint32_t productID,
                                                             const char* macAddress);

// The six bytes of a hardware-address text re-written as colon-separated hex
// pairs in upper or lower case; null when the text is not a 6-byte address.
wb::Ref<wb::String> MACAddressString_Normalize(const char* text, bool upper);
// kMXPStatus_BadArgument for no text; else the parse status (0 when valid).
MXPStatus MACAddressString_Check(const char* text);

// "genericUserOwnership" filled with the user's first name and `name`;
// empty without a first name (the contact names are loaded), when `name`
// alone reaches `byteLimit`, or when the result exceeds it. 0: no limit.
wb::Ref<wb::String> DefaultName_WithUserOwnership(const char* name, uint32_t byteLimit);
// The default names the setup proposes, within the limits of "syNm", "raNm"
// and "bsGN". The guest network falls back to the plain default text.
wb::Ref<wb::String> DefaultName_ForBaseStation(uint32_t productID, int32_t deviceKind);
wb::Ref<wb::String> DefaultName_ProductNameClipped(uint32_t productID, int32_t deviceKind);
wb::Ref<wb::String> DefaultName_ForWiFiNetwork();
wb::Ref<wb::String> DefaultName_ForGuestNetwork();
