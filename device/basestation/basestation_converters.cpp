/*
 * Changes values between the kinds used by the device and by the model, and answers two table
 * lookups. The list converters take a radio dictionary and rewrite one field of its list entries,
 * storing each result through _SetEntryField. Both password converters share one walk that leaves
 * the change of kind to CoerceCFValueToType, while the MAC converters read and write address bytes
 * themselves. An error stops a walk with the earlier entries already converted, so a caller that
 * needs all or nothing has to work on a copy. The lookups scan constant tables; the modem one also
 * depends on the modem version the model reports.
 */
#include "device/basestation/basestation_converters.h"

#include "core/text/hex_text.h"
#include "core/values/cf_typed_value.h"
#include "core/values/cf_value_at_path.h"
#include "device/basestation/basestation.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/values/utf8.h"

#include <string>
#include <vector>

namespace {

// Pairs a problem code with the code of its setting; 0 as the setting marks a problem that is
// listed but has none.
struct ProblemSetting {
  MXPPropertyCode problem;
  MXPPropertyCode setting;
};

// Several problems may lead to one setting, as "Ifsc", "Ifsl" and "SSdF" do to "MaSt". The search
// takes the first match, so a second row for the same problem would have no effect.
constexpr ProblemSetting kProblemSettingTable[] = {
    {MXPCode("waNL"), 0},               {MXPCode("waNI"), 0},               {MXPCode("raNN"), MXPCode("bsRN")},
    {MXPCode("wdsP"), 0},               {MXPCode("ppNS"), MXPCode("peUN")}, {MXPCode("ppBP"), MXPCode("pePW")},
    {MXPCode("rdNS"), MXPCode("raI1")}, {MXPCode("usbp"), 0},               {MXPCode("fsck"), 0},
    {MXPCode("Ifsc"), MXPCode("MaSt")}, {MXPCode("fslo"), 0},               {MXPCode("Ifsl"), MXPCode("MaSt")},
    {MXPCode("unsD"), 0},               {MXPCode("waRj"), MXPCode("dhBg")}, {MXPCode("waRg"), MXPCode("bsGD")},
    {MXPCode("ctim"), 0},               {MXPCode("DubN"), MXPCode("bsRM")}, {MXPCode("wbAu"), 0},
    {MXPCode("bsWD"), MXPCode("bsRN")}, {MXPCode("upAv"), 0},               {MXPCode("nDNS"), MXPCode("waD1")},
    {MXPCode("timz"), 0},               {MXPCode("dNBR"), MXPCode("bsBT")}, {MXPCode("nmPW"), MXPCode("bsBT")},
    {MXPCode("oTMP"), 0},               {MXPCode("6gdn"), MXPCode("6Wte")}, {MXPCode("6rdn"), MXPCode("bs6C")},
    {MXPCode("6rEr"), MXPCode("bs6C")}, {MXPCode("unkn"), 0},               {MXPCode("wscJ"), 0},
    {MXPCode("mgrt"), 0},               {MXPCode("mgEr"), 0},               {MXPCode("SSdF"), MXPCode("MaSt")},
    {MXPCode("soft"), 0},               {MXPCode("wiDM"), 0},               {MXPCode("TaIP"), 0},
    {MXPCode("raHN"), 0},               {MXPCode("waSN"), 0},               {MXPCode("waCF"), MXPCode("bsWC")},
    {MXPCode("opNW"), MXPCode("bsSM")}, {MXPCode("pubP"), MXPCode("syPW")}, {MXPCode("anyP"), 0},
};
// Adding or removing a row means changing this count, or the build stops.
static_assert(std::size(kProblemSettingTable) == 42);

// Rows are searched from the top by a moCI column. In the row for country 30, the -1 under
// versions 1 and 4 and the 33 under other versions mean that only the latter support it.
constexpr ModemCountryRow kModemCountryTable[] = {
    {1, 5, 5, 40, 40},     {2, 6, 6, 1, 1},       {3, 7, 7, 16, 16},     {4, 8, 8, 22, 22},
    {5, 9, 9, 47, 47},     {6, 10, 10, 47, 47},   {7, 11, 11, 16, 16},   {8, 12, 12, 14, 4},
    {9, 13, 13, 5, 5},     {10, 14, 14, 14, 4},   {11, 15, 15, 16, 16},  {12, 16, 16, 22, 22},
    {13, 17, 17, 22, 22},  {14, 18, 18, 16, 4},   {15, 19, 19, 22, 22},  {16, 20, 20, 16, 16},
    {17, 21, 21, 8, 8},    {18, 22, 22, 43, 43},  {19, 23, 23, 47, 47},  {20, 24, 24, 22, 22},
    {21, 25, 25, 47, 47},  {22, 26, 26, 14, 4},   {23, 27, 27, 40, 48},  {24, 28, 28, 16, 16},
    {25, 29, 29, 22, 22},  {26, 30, 30, 47, 47},  {27, 31, 31, 15, 15},  {28, 1, 1, 47, 47},
    {29, 32, 32, 47, 47},  {30, -1, 33, -1, 40},  {31, 33, 34, 15, 15},  {32, 3, 3, 14, 14},
    {33, 4, 4, 15, 15},    {34, 34, 35, 47, 47},  {35, 35, 36, 22, 22},  {36, 2, 2, 16, 16},
    {37, 0, 0, 22, 22},    {-1, -1, -1, -1, -1},
};
// 37 countries and the end row.
static_assert(std::size(kModemCountryTable) == 38);

// The list under `listKey` of a radio, or nullptr when there is none to convert.
wb::Array* _List(wb::Dictionary* radio, const char* listKey) {
  wb::Value* list = radio->get(listKey);
  // A value that is no array counts as no list, which the converters report as success with
  // nothing done.
  wb::Array* array = list ? list->asArray() : nullptr;
  return array && !array->empty() ? array : nullptr;
}

MXPStatus _SetEntryField(wb::Array* list, size_t index, const char* field, wb::Value* value) {
  // Index 2 and field "raCr" give the path "[2].raCr", which is resolved from the list and not
  // from the radio.
  const std::string path = "[" + std::to_string(index) + "]." + field;
  return CFSetValueAtPath(list, path.c_str(), value);
}

// Converts just the entries whose password has the kind `from`, so a second run in the same
// direction leaves converted entries as they are.
MXPStatus _ConvertPasswords(wb::Dictionary* radio, wb::ValueKind from, wb::ValueKind to) {
  if (!radio) return kMXPStatus_MissingOrWrongType;
  wb::Array* list = _List(radio, "vaps");
  if (!list) return kMXPStatus_NoError;
  for (size_t i = 0; i < list->count(); ++i) {
    const wb::Dictionary* entry = list->at(i)->asDictionary();
    const wb::Value* password = entry ? entry->get("raCr") : nullptr;
    if (!password) continue;
    // Emptiness is tested before the kind, so an empty password ends the walk whether it is data
    // or text.
    const bool empty = password->isData() ? password->asData()->size() == 0
                                          : (password->isString() && password->asString()->empty());
    if (empty) return kMXPStatus_NoError;
    if (password->kind() != from) continue;
    wb::ValuePtr converted;
    MXPStatus status = CoerceCFValueToType(nullptr, password, to, &converted);
    if (status == kMXPStatus_NoError) status = _SetEntryField(list, i, "raCr", converted.get());
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus BSLegacyWDS_PeerMACsToText(wb::Dictionary* radio) {
  if (!radio) return kMXPStatus_MissingOrWrongType;
  wb::Array* list = _List(radio, "legacywds");
  if (!list) return kMXPStatus_NoError;
  for (size_t i = 0; i < list->count(); ++i) {
    uint8_t mac[6];
    // The index fills the "[*]" of the path. An entry whose address cannot be read as six bytes
    // ends the walk with the error of the read.
    MXPStatus status = CFDictionaryGetTypedValue(list, mac, "[*].PeerMAC:mac", static_cast<int>(i));
    if (status != kMXPStatus_NoError) return status;
    // Twelve hex digits, five separators and the terminating null make 18 characters.
    char text[18];
    status = _SetEntryField(list, i, "PeerMAC", wb::MakeString(HardwareAddressToCString(mac, 6, text)).get());
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus BSLegacyWDS_PeerMACsToData(wb::Dictionary* radio) {
  if (!radio) return kMXPStatus_MissingOrWrongType;
  wb::Array* list = _List(radio, "legacywds");
  if (!list) return kMXPStatus_NoError;
  for (size_t i = 0; i < list->count(); ++i) {
    const wb::Dictionary* entry = list->at(i)->asDictionary();
    const wb::Value* mac = entry ? entry->get("PeerMAC") : nullptr;
    // A peer without an address is an error here, while the password walk skips an entry without a
    // password.
    if (!mac) return kMXPStatus_NotFound;
    std::vector<uint8_t> bytes;
    // The codec converts by property code, so the peer address is parsed as a value of "raMA".
    MXPStatus status = MXPPropertyValue_CopyBytesFromCF(MXPCode("raMA"), *mac, true, &bytes);
    if (status == kMXPStatus_NoError) {
      status = _SetEntryField(list, i, "PeerMAC", wb::Data::create(std::move(bytes)).get());
    }
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// Can fail on content: a password whose bytes are not valid UTF-8 stops the walk.
MXPStatus BSVAPs_PasswordsToText(wb::Dictionary* radio) {
  return _ConvertPasswords(radio, wb::ValueKind::Data, wb::ValueKind::String);
}

// The data holds exactly the bytes of the string, without a terminating null.
MXPStatus BSVAPs_PasswordsToData(wb::Dictionary* radio) {
  return _ConvertPasswords(radio, wb::ValueKind::String, wb::ValueKind::Data);
}

MXPStatus CoerceCFValueToType(const void* ignored, const wb::Value* value, wb::ValueKind wanted,
                              wb::ValuePtr* outValue) {
  (void)ignored;
  if (!value || !outValue) return kMXPStatus_MissingOrWrongType;
  // No copy is made in this case: the caller gets a second reference to the same object, so a
  // change through one is seen through the other.
  if (value->kind() == wanted) {
    *outValue = wb::ValuePtr::retain(const_cast<wb::Value*>(value));
    return kMXPStatus_NoError;
  }
  if (value->isString() && wanted == wb::ValueKind::Data) {
    const std::string_view text = value->asString()->view();
    *outValue = wb::MakeData(text.data(), text.size());
  } else if (value->isData() && wanted == wb::ValueKind::String) {
    const wb::Data* data = value->asData();
    // Bytes that are not UTF-8 have no text form and are refused before a string is built from
    // them.
    if (!UTF8_IsValid(data->bytes(), data->size())) return kMXPStatus_DeviceNoMemory;
    *outValue = wb::MakeString(std::string_view(reinterpret_cast<const char*>(data->bytes()), data->size()));
  } else if (value->isBoolean() && wanted == wb::ValueKind::Number) {
    *outValue = wb::MakeNumber(value->asBoolean()->value() ? 1 : 0);
  } else if (value->isNumber() && wanted == wb::ValueKind::Boolean) {
    int64_t number = 0;
    // The number must have an exact integer form, so a fraction is refused and not rounded to 0 or
    // 1.
    if (!value->asNumber()->exactInt64(&number)) return kMXPStatus_MissingOrWrongType;
    if (number != 0 && number != 1) return kMXPStatus_MissingOrWrongType;
    *outValue = wb::MakeBoolean(number == 1);
  } else {
    return kMXPStatus_MissingOrWrongType;
  }
  // The converting branches store what the maker returned without a look, so this one test catches
  // a value that could not be created.
  return *outValue ? kMXPStatus_NoError : kMXPStatus_DeviceNoMemory;
}

// A listed problem without a setting and an unlisted problem both give 0; the result does not tell
// them apart.
MXPPropertyCode ProblemCode_GetSettingCode(uint32_t problem) {
  for (const ProblemSetting& row : kProblemSettingTable) {
    if (row.problem == problem) return row.setting;
  }
  return 0;
}

std::span<const ModemCountryRow> ModemCountryTable() { return kModemCountryTable; }

// Finds the country index for a moCI in the column that fits the modem version. A moCI of 33 gives
// 31 for versions 1 and 4, but 30 for the others.
int32_t BaseStation::MapModemCountryIndex(int32_t moCI) {
  // Country 1 has moCI 5 in both columns, so the version is not needed. The loop skips that row,
  // which makes this the only way to get 1.
  if (moCI == 5) return 1;
  const int32_t version = GetModemVersionNumber();
  const bool firstColumn = version == 1 || version == 4;
  for (const ModemCountryRow& row : kModemCountryTable) {
    // Also passes over the end row; otherwise, on versions other than 1 and 4, a moCI of -1 would
    // match it and return -1 as a country.
    if (row.countryIndex < 2) continue;
    if ((firstColumn ? row.moCI14 : row.moCIOther) == moCI) return row.countryIndex;
  }
  // A moCI found in no row gets the same index as moCI 0, whose row is the last before the end
  // row.
  return 37;
}
