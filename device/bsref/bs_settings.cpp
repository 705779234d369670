/*
 * Helpers over plain settings values: they convert property codes and addresses to and from text,
 * keep a list of problem codes, read the disk list, look up countries and split a URL into a
 * dictionary. They keep no state between calls; the data they share is the constant country table.
 * Results come back through out parameters beside a status, or directly as the return value.
 * Parsing a hardware address and finding the built-in partition are private steps that several
 * public functions build on.
 */
#include "device/bsref/bs_settings.h"

#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "core/text/url.h"
#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "device/mxp/mxp_product_table.h"
#include "device/mxp/mxp_property_table.h"
#include "host/values/utf8.h"

#include <cstdio>
#include <cstring>

WB_LOG_CATEGORY_DEFINE(bs_settings, "bs_settings", kLogLevelOff, 0);

namespace {

constexpr int kMACAddressBytes = 6;
constexpr size_t kDefaultNameMax = 63;     // bytes, without the NUL
constexpr size_t kURLValueMax = 255;       // decoded bytes of one query value

// The bytes may be read only after this returns true. Null or empty text is refused before the
// parser is called.
bool _BSSettings_ParseMAC(const wb::String* text, uint8_t bytes[kMACAddressBytes]) {
  return text && !text->empty() &&
         HardwareAddressFromString(text->str().c_str(), text->size(), kMACAddressBytes, bytes) ==
             kMXPStatus_NoError;
}

bool _IsWholeText(const wb::String* text, const char* end) { return end == text->str().c_str() + text->size(); }

const wb::Dictionary* _Dictionary(const wb::Value* value) { return value ? value->asDictionary() : nullptr; }

// The first built-in disk's first partition.
MXPStatus _BuiltinPartition(const wb::Value* disks, const wb::Dictionary** outPartition) {
  const wb::Array* list = disks ? disks->asArray() : nullptr;
  if (!list) return kMXPStatus_MissingOrWrongType;
  if (list->empty()) return kMXPStatus_Absent;
  for (const wb::ValuePtr& disk : list->items()) {
    bool builtin = false;
    // A disk whose "builtin" flag cannot be read is passed over like one that is not built in.
    if (CFDictionaryGetTypedValue(disk.get(), &builtin, "builtin:bool") != kMXPStatus_NoError || !builtin) continue;
    wb::Value* partition = nullptr;
    MXPStatus status = CFDictionaryGetTypedValue(disk.get(), &partition, "partitions.[0]:CFDictionary");
    if (status == kMXPStatus_NoError) *outPartition = partition->asDictionary();
    // The search ends at the first built-in disk, even when its first partition cannot be read;
    // later disks are not tried.
    return status;
  }
  return kMXPStatus_Absent;
}

// The country table: 2-letter code, 3-letter code, region. Regions 50 and 51
// have no row; the devices' allowed region values use them.
constexpr BSCountry kCountries[] = {
    {"US", "USA", 0},   {"CA", "CAN", 1},   {"MX", "MEX", 2},   {"CO", "COL", 3},   {"PR", "PRI", 4},
    {"BR", "BRA", 5},   {"CL", "CHL", 6},   {"JP", "JAP", 7},   {"AT", "AUT", 8},   {"BE", "BEL", 9},
    {"CY", "CYP", 10},  {"CZ", "CZE", 11},  {"DK", "DNK", 12},  {"EE", "EST", 13},  {"FR", "FRA", 14},
    {"FI", "FIN", 15},  {"DE", "DEU", 16},  {"GR", "GRC", 17},  {"HU", "HUN", 18},  {"IL", "ISL", 19},
    {"IT", "ITA", 20},  {"IE", "IRL", 21},  {"LV", "LVA", 22},  {"LI", "LIE", 23},  {"LT", "LTU", 24},
    {"LU", "LUX", 25},  {"MT", "MLT", 26},  {"NL", "NLD", 27},  {"NO", "NOR", 28},  {"PL", "POL", 29},
    {"PT", "PRT", 30},  {"SK", "SVK", 31},  {"SI", "SVN", 32},  {"ES", "ESP", 33},  {"SE", "SWE", 34},
    {"CH", "CHE", 35},  {"GB", "GBR", 36},  {"AU", "AUS", 37},  {"HK", "HKG", 38},  {"NZ", "NZL", 39},
    {"SG", "SGP", 40},  {"PH", "PHL", 41},  {"CN", "CHN", 42},  {"MY", "MAL", 43},  {"TW", "TWN", 44},
    {"KR", "KOR", 45},  {"TH", "THA", 46},  {"AR", "ARG", 47},  {"VE", "VEN", 48},  {"RU", "RUS", 49},
    {"BG", "BGR", 52},  {"RO", "ROM", 53},  {"IN", "IND", 54},  {"VN", "VNM", 55},  {"LK", "LKA", 56},
    {"BN", "BRN", 57},  {"PK", "PAK", 58},  {"NP", "NPL", 59},  {"BD", "BGD", 60},  {"PE", "PER", 61},
    {"AF", "AFG", 62},  {"AL", "ALB", 63},  {"DZ", "DZA", 64},  {"AS", "ASM", 65},  {"AD", "AND", 66},
    {"AO", "AGO", 67},  {"AI", "AIA", 68},  {"AQ", "ATA", 69},  {"AG", "ATG", 70},  {"AM", "ARM", 71},
    {"AW", "ABW", 72},  {"AZ", "AZE", 73},  {"BS", "BHS", 74},  {"BH", "BHR", 75},  {"BB", "BRB", 76},
    {"BY", "BLR", 77},  {"BZ", "BLZ", 78},  {"BJ", "BEN", 79},  {"BM", "BMU", 80},  {"BT", "BTN", 81},
    {"BO", "BOL", 82},  {"BA", "BIH", 83},  {"BW", "BWA", 84},  {"BV", "BVT", 85},  {"IO", "IOT", 86},
    {"BF", "BFA", 87},  {"BI", "BDI", 88},  {"KH", "KHM", 89},  {"CM", "CMR", 90},  {"CV", "CPV", 91},
    {"KY", "CYM", 92},  {"CF", "CAF", 93},  {"TD", "TCD", 94},  {"CX", "CXR", 95},  {"CC", "CCK", 96},
    {"KM", "COM", 97},  {"CG", "COG", 98},  {"CK", "COK", 99},  {"CR", "CRI", 100}, {"CI", "CIV", 101},
    {"HR", "HRV", 102}, {"DJ", "DJI", 103}, {"DM", "DMA", 104}, {"DO", "DOM", 105}, {"TP", "TMP", 106},
    {"EC", "ECU", 107}, {"EG", "EGY", 108}, {"SV", "SLV", 109}, {"GQ", "GNQ", 110}, {"ER", "ERI", 111},
    {"ET", "ETH", 112}, {"FK", "FLK", 113}, {"FO", "FRO", 114}, {"FJ", "FJI", 115}, {"GF", "GUF", 116},
    {"PF", "PYF", 117}, {"TF", "ATF", 118}, {"GA", "GAB", 119}, {"GM", "GMB", 120}, {"GE", "GEO", 121},
    {"GH", "GHA", 122}, {"GI", "GIB", 123}, {"GL", "GRL", 124}, {"GD", "GRD", 125}, {"GP", "GLP", 126},
    {"GU", "GUM", 127}, {"GT", "GTM", 128}, {"GN", "GIN", 129}, {"GW", "GNB", 130}, {"GY", "GUY", 131},
    {"HT", "HTI", 132}, {"HN", "HND", 133}, {"ID", "IDN", 134}, {"IR", "IRN", 135}, {"IQ", "IRQ", 136},
    {"IL", "ISR", 137}, {"JM", "JAM", 138}, {"JO", "JOR", 139}, {"KZ", "KAZ", 140}, {"KE", "KEN", 141},
    {"KP", "PRK", 142}, {"KW", "KWT", 143}, {"LB", "LBN", 144}, {"LY", "LBY", 145}, {"MO", "MAC", 146},
    {"MK", "MKD", 147}, {"MC", "MCO", 148}, {"MA", "MAR", 149}, {"NI", "NIC", 150}, {"OM", "OMN", 151},
    {"QA", "QAT", 152}, {"SA", "SAU", 153}, {"ZA", "ZAF", 154}, {"SY", "SYR", 155}, {"TT", "TTO", 156},
    {"TN", "TUN", 157}, {"TR", "TUR", 158}, {"AE", "ARE", 159}, {"UA", "UKR", 160}, {"UY", "URY", 161},
    {"UZ", "UZB", 162}, {"YE", "YEM", 163}, {"ZW", "ZWE", 164},
};
// Regions 0 to 164 are 165 numbers, and without 50 and 51 that leaves 163 rows.
static_assert(std::size(kCountries) == 163);

// One query value, percent-decoded, as text.
MXPStatus _DecodeURLValue(const char* value, size_t length, wb::Ref<wb::String>* outText) {
  char decoded[kURLValueMax];
  size_t decodedLength = 0;
  MXPStatus status = URL_PercentDecode(value, length, decoded, sizeof(decoded), &decodedLength, nullptr);
  if (status != kMXPStatus_NoError) return status;
  const std::string_view text(decoded, decodedLength);
  // Both checks need the decoded bytes: "%00" and "%FF" are plain ASCII until they are decoded.
  if (text.find('\0') != std::string_view::npos) return kMXPStatus_Malformed;
  if (!UTF8_IsValid(text)) return kMXPStatus_NotUTF8;
  *outText = wb::MakeString(text);
  return kMXPStatus_NoError;
}

wb::Ref<wb::String> _RangeText(const URLRange& range) {
  // A part without a start pointer becomes an empty string, so "scheme" and "host" are set after
  // every successful split.
  return wb::MakeString(range.start ? std::string_view(range.start, range.length) : std::string_view());
}

}  // namespace

wb::Ref<wb::String> BSSettings_CreateStringFromCode(MXPPropertyCode code) {
  char text[5];
  MXPPropertyCode_ToCString(code, text);
  // The four bytes of a code need not be valid UTF-8. Such a code has no text, and
  // BSSettings_CreateCodeArray then fails as a whole.
  if (!UTF8_IsValid(text, 4)) return nullptr;
  return wb::MakeString(std::string_view(text, 4));
}

// 0 stands for no code, whether the text is null or cannot be parsed.
MXPPropertyCode BSSettings_GetCodeFromString(const wb::String* text) {
  MXPPropertyCode code = 0;
  if (!text || MXPPropertyCode_FromCString(text->str().c_str(), static_cast<ssize_t>(text->size()), &code) !=
                   kMXPStatus_NoError) {
    return 0;
  }
  return code;
}

MXPStatus BSSettings_CreateCodeArray(const MXPPropertyCode* codes, wb::Ref<wb::Array>* outArray) {
  if (!codes || !outArray) return kMXPStatus_BadArgument;
  // The list ends at the first 0, so it must have one. A list with nothing before it is an error,
  // not an empty array.
  if (codes[0] == 0) return kMXPStatus_WrongSize;
  auto array = wb::Array::create();
  for (const MXPPropertyCode* code = codes; *code != 0; ++code) {
    wb::Ref<wb::String> text = BSSettings_CreateStringFromCode(*code);
    if (!text) return kMXPStatus_NoMemory;
    array->append(std::move(text));
  }
  *outArray = std::move(array);
  return kMXPStatus_NoError;
}

// Looks only at the keys of a. With a = {x:1, y:2} and b = {x:1, y:3, z:4} the result is ["y"],
// and z is not reported. Null means that nothing differs, and is also the answer for a missing
// dictionary or an empty a, so a caller never gets an empty array.
wb::Ref<wb::Array> BSSettings_CopyChangedKeys(const wb::Dictionary* a, const wb::Dictionary* b) {
  if (!a || !b || a->empty()) return nullptr;
  auto keys = wb::Array::create();
  for (const auto& entry : *a) {
    if (!wb::ValueEquals(entry.value.get(), b->get(*entry.key))) keys->append(entry.key);
  }
  if (keys->empty()) return nullptr;
  return keys;
}

// Compares the parsed bytes and not the characters, so upper and lower case hex digits are equal.
// Text that is not an address equals nothing, not even itself.
bool BSSettings_MACAddressStringsEqual(const wb::String* a, const wb::String* b) {
  uint8_t first[kMACAddressBytes];
  uint8_t second[kMACAddressBytes];
  return _BSSettings_ParseMAC(a, first) && _BSSettings_ParseMAC(b, second) &&
         std::memcmp(first, second, kMACAddressBytes) == 0;
}

// Only an address and nothing after it: "00:1a:22:33:44:5x" is none.
bool BSSettings_IsValidMACAddress(const wb::String* text) {
  return text && !text->empty() && HardwareAddress_IsWholeText(text->str().c_str(), text->size(), kMACAddressBytes);
}

bool BSSettings_IsValidIPv4Address(const wb::String* text) {
  // The parser accepts a null output, so the check and the conversion follow the same rules.
  return BSSettings_ParseIPv4Address(text, nullptr) == kMXPStatus_NoError;
}

bool BSSettings_IsValidIPv6Address(const wb::String* text) {
  if (!text) return false;
  uint8_t address[16];
  const char* end = nullptr;
  // The flags and the test of the whole text leave only a bare address, so "fe80::1%en0" is
  // refused. The end pointer is looked at only after a successful parse.
  return StringToIPv6Address(text->str().c_str(), kStringToIPFlag_NoPort | kStringToIPFlag_NoPrefix | kStringToIPFlag_NoScope,
                             address, nullptr, nullptr, nullptr, &end) == kMXPStatus_NoError &&
         _IsWholeText(text, end);
}

MXPStatus BSSettings_ParseIPv4Address(const wb::String* text, uint32_t* outAddress) {
  if (!text) return kMXPStatus_BadArgument;
  uint32_t address = 0;
  const char* end = nullptr;
  MXPStatus status = StringToIPv4Address(text->str().c_str(), kStringToIPFlag_NoPort | kStringToIPFlag_NoPrefix,
                                         &address, nullptr, nullptr, nullptr, &end);
  if (status != kMXPStatus_NoError) return status;
  // The output is written only after this test, so text with something behind the address leaves
  // it unchanged.
  if (!_IsWholeText(text, end)) return kMXPStatus_Malformed;
  if (outAddress) *outAddress = address;
  return kMXPStatus_NoError;
}

wb::Ref<wb::String> BSSettings_CopyIPv4String(uint32_t address) {
  char text[kIPv4AddressTextSize];
  return wb::MakeString(IPv4AddressToCString(address, 0, text));
}

MXPStatus BSSettings_MaskNumber(const wb::Value* value, uint32_t mask, wb::Ref<wb::Number>* outNumber) {
  if (!value || !outNumber || mask == 0) return kMXPStatus_BadArgument;
  const wb::Number* number = value->asNumber();
  int64_t exact = 0;
  // The range takes in both signed and unsigned 32-bit numbers. A negative one is masked by its
  // two's complement bits: -1 is 0xFFFFFFFF, and with mask 0xFF it gives 255.
  if (!number || !number->exactInt64(&exact) || exact < INT32_MIN || exact > int64_t{UINT32_MAX}) {
    return kMXPStatus_WrongSize;
  }
  *outNumber = wb::Number::createUnsigned(static_cast<uint32_t>(exact) & mask);
  return kMXPStatus_NoError;
}

MXPStatus BSProblems_Add(wb::Array* problems, MXPPropertyCode code) {
  if (!problems || !problems->isMutable() || code == 0) return kMXPStatus_MissingOrWrongType;
  // A code already in the list is a success without a second entry, which keeps codes unique for
  // BSProblems_Remove.
  if (BSProblems_IndexOf(problems, code) >= 0) return kMXPStatus_NoError;
  return CFSetWithFormat(problems, "{code=%C}", code);
}

int BSProblems_IndexOf(const wb::Array* problems, MXPPropertyCode code) {
  if (!problems) return -1;
  for (size_t i = 0; i < problems->count(); ++i) {
    uint32_t entryCode = 0;
    // An entry without a readable code ends the search, so entries behind it are not looked at.
    if (CFDictionaryGetTypedValue(problems->at(i), &entryCode, "code:code") != kMXPStatus_NoError) return -1;
    if (entryCode == code) return static_cast<int>(i);
  }
  return -1;
}

MXPStatus BSProblems_Remove(wb::Array* problems, MXPPropertyCode code) {
  if (!problems || !problems->isMutable() || code == 0) return kMXPStatus_MissingOrWrongType;
  const int index = BSProblems_IndexOf(problems, code);
  // Removing one entry is enough because BSProblems_Add does not add a code twice. A code that is
  // not in the list is still a success.
  if (index >= 0) problems->remove(static_cast<size_t>(index));
  return kMXPStatus_NoError;
}

MXPStatus BSSettings_GetBuiltinDiskUsage(const wb::Value* disks, int64_t* outUsers, int64_t* outSize,
                                         int64_t* outSizeUsed, int64_t* outSizeFree) {
  const wb::Dictionary* partition = nullptr;
  MXPStatus status = _BuiltinPartition(disks, &partition);
  int64_t values[4] = {};
  const char* const paths[4] = {"users:int64", "size:int64", "sizeUsed:int64", "sizeFree:int64"};
  // The loop does not start when no partition was found, and it stops at the first number that
  // cannot be read. All four must be readable, even if the caller passes null for some of the
  // outputs.
  for (int i = 0; i < 4 && status == kMXPStatus_NoError; ++i) {
    status = CFDictionaryGetTypedValue(partition, &values[i], paths[i]);
  }
  if (status != kMXPStatus_NoError) return status;
  // Reached only with all four numbers at hand, so the outputs are written together or not at all.
  if (outUsers) *outUsers = values[0];
  if (outSize) *outSize = values[1];
  if (outSizeUsed) *outSizeUsed = values[2];
  if (outSizeFree) *outSizeFree = values[3];
  return kMXPStatus_NoError;
}

MXPStatus BSSettings_CopyBuiltinDiskPartitionInfo(const wb::Value* disks, wb::ValuePtr* outUUID,
                                                  wb::ValuePtr* outDeviceName, wb::ValuePtr* outName) {
  const wb::Dictionary* partition = nullptr;
  MXPStatus status = _BuiltinPartition(disks, &partition);
  if (status != kMXPStatus_NoError) return status;
  // Unlike the usage numbers, a key that the partition lacks does not make the call fail. Each
  // result holds its own reference.
  if (outUUID) *outUUID = wb::ValuePtr::retain(partition->get("uuid"));
  if (outDeviceName) *outDeviceName = wb::ValuePtr::retain(partition->get("deviceName"));
  if (outName) *outName = wb::ValuePtr::retain(partition->get("name"));
  return kMXPStatus_NoError;
}

// Flattens the disks into one entry per partition, each carrying the "info", "builtin" and
// "locked" of its disk. The output is set only when the whole list could be built.
MXPStatus BSSettings_CopyDiskPartitionList(const wb::Value* disks, bool includeBuiltin, wb::Ref<wb::Array>* outList) {
  const wb::Array* list = disks ? disks->asArray() : nullptr;
  if (!list || !outList) return kMXPStatus_BadArgument;
  if (list->empty()) return kMXPStatus_NotFound;
  auto result = wb::Array::create();
  for (const wb::ValuePtr& diskValue : list->items()) {
    const wb::Dictionary* disk = _Dictionary(diskValue.get());
    const wb::Value* partitions = disk ? disk->get("partitions") : nullptr;
    wb::Value* info = disk ? disk->get("info") : nullptr;
    // Comes before the built-in filter, so a malformed built-in disk fails the call even when
    // built-in disks are left out.
    if (!partitions || !partitions->asArray() || !info) {
      WB_LOG(bs_settings, kLogLevelError, "### disk list: a disk without partitions or info\n");
      return kMXPStatus_NoMemory;
    }
    bool builtin = false;
    bool locked = false;
    // The statuses are ignored on purpose of the defaults: a flag that is missing stays false.
    CFDictionaryGetTypedValue(disk, &builtin, "builtin:bool");
    CFDictionaryGetTypedValue(disk, &locked, "locked:bool");
    if (builtin && !includeBuiltin) continue;
    for (const wb::ValuePtr& partition : partitions->asArray()->items()) {
      wb::ValuePtr entry;
      MXPStatus status = CFCreateWithFormat(&entry, "{info=%Obuiltin=%blocked=%b}", info, builtin, locked);
      // A partition that is not a dictionary still gets an entry, with just the three keys of its
      // disk.
      if (status == kMXPStatus_NoError && _Dictionary(partition.get())) {
        status = CFSetWithFormat(entry.get(), "%##O", partition.get());
      }
      if (status != kMXPStatus_NoError) return status;
      result->append(std::move(entry));
    }
  }
  // A list whose disks were all filtered out, or have no partitions, ends like an empty one.
  if (result->empty()) return kMXPStatus_NotFound;
  *outList = std::move(result);
  return kMXPStatus_NoError;
}

bool BSSettings_FormatDefaultName(uint32_t productID, const wb::String* macText, std::string* outName) {
  uint8_t mac[kMACAddressBytes];
  if (productID == 0 || !outName || !_BSSettings_ParseMAC(macText, mac)) return false;
  char name[kDefaultNameMax + 1];
  // The suffix is the last three bytes of the address as six hex digits: 00:1a:22:33:44:5a ends in
  // "33445a". snprintf cuts a longer name to 63 bytes and still ends it with a NUL.
  std::snprintf(name, sizeof(name), "%s %02x%02x%02x", MXPProduct_GetName(productID), mac[3], mac[4], mac[5]);
  *outName = name;
  return true;
}

// The table has static storage, so the span stays valid for the whole run.
std::span<const BSCountry> BSSettings_CountryTable() { return kCountries; }

// Compares only the first two or three characters, and in upper case as the table has them. The
// loop does not stop at a match, so the last matching row wins: "IL" stands in the rows for 19 and
// 137 and gives 137. No match gives 0, which is also the region of "US".
int32_t BSSettings_LookupCountry(std::string_view code) {
  int32_t region = 0;
  for (const BSCountry& country : kCountries) {
    if ((code.size() >= 2 && code.substr(0, 2) == country.code2) ||
        (code.size() >= 3 && code.substr(0, 3) == country.code3)) {
      region = country.region;
    }
  }
  return region;
}

MXPStatus BSCreateDictionaryFromURL(std::string_view url, wb::Ref<wb::Dictionary>* outDictionary) {
  if (url.empty() || !outDictionary) return kMXPStatus_BadArgument;
  URLParts parts;
  MXPStatus status = URL_Split(url.data(), url.data() + url.size(), &parts, nullptr);
  auto dictionary = wb::Dictionary::create();
  // A URL that cannot be split still hands out an empty dictionary beside the error. The later
  // error returns leave the output untouched.
  if (status != kMXPStatus_NoError) {
    *outDictionary = std::move(dictionary);
    return status;
  }
  auto baseStations = wb::Array::create();
  dictionary->set("scheme", _RangeText(parts.scheme));
  dictionary->set("host", _RangeText(parts.host));
  // The array is stored first and filled afterwards, so the dictionary has to hold this array
  // itself and not a copy.
  dictionary->set("baseStations", baseStations);

  const char* position = parts.query.start;
  const char* const end = position ? position + parts.query.length : nullptr;
  wb::Dictionary* current = nullptr;
  // A URL without a query has a null position, which skips the loop and leaves "baseStations"
  // empty.
  while (position) {
    const char* name = nullptr;
    const char* value = nullptr;
    size_t nameLength = 0;
    size_t valueLength = 0;
    if (URL_NextQueryPair(position, end, &name, &nameLength, &value, &valueLength, &position) != kMXPStatus_NoError) {
      break;  // the end, or an item without '='
    }
    const std::string_view key(name, nameLength);
    wb::Ref<wb::String> text;
    status = _DecodeURLValue(value, valueLength, &text);
    if (status != kMXPStatus_NoError) {
      WB_LOG(bs_settings, kLogLevelError, "### URL: the value of a query item cannot be decoded: %d\n", status);
      return status;
    }
    if (!UTF8_IsValid(key)) {
      WB_LOG(bs_settings, kLogLevelError, "### URL: a query item's name is not UTF-8\n");
      return kMXPStatus_NotUTF8;
    }
    // The first pair opens a base station whatever its name is, and each later "address" opens the
    // next. "address=A&name=x&address=B" gives {address:A, name:x} and {address:B}. Names are
    // compared as they stand in the URL, without percent-decoding.
    if (!current || key == "address") {
      auto baseStation = wb::Dictionary::create();
      // A plain pointer is enough, because the array keeps the dictionary alive after the move
      // below.
      current = baseStation.get();
      baseStations->append(std::move(baseStation));
    }
    current->set(key, std::move(text));
  }
  *outDictionary = std::move(dictionary);
  return kMXPStatus_NoError;
}
