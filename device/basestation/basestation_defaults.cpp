// Values for what a device did not report: built-in defaults by key path and
// code, the zero value of a property's type, and default containers.
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/mxp/mxp_value_codec.h"
#include "device/properties/property_info.h"

#include <cstring>
#include <string_view>

namespace {

// Tells _Make which field of an entry holds the value: number for Integer and Boolean, text for
// Text, neither for EmptyArray.
enum class DefaultKind : uint8_t { Integer, Boolean, Text, EmptyArray };

// The constructor is constexpr and works out the code from the key, so the tables below are
// complete at compile time and a row cannot carry a code that differs from its key.
struct BuiltInDefault {
  constexpr BuiltInDefault(const char* key, DefaultKind kind, int64_t number, const char* text)
      : key(key), code(_CodeOf(key)), kind(kind), number(number), text(text) {}
  // A key of four characters as the code it spells; 0 for other keys.
  static constexpr MXPPropertyCode _CodeOf(std::string_view key) {
    if (key.size() != 4) return 0;
    MXPPropertyCode code = 0;
    // The first character ends up in the highest byte: "raCh" becomes 0x72614368.
    for (char c : key) code = (code << 8) | static_cast<uint8_t>(c);
    return code;
  }

  const char* key;  // a last path component, or a code's text
  // 0 marks an entry that can be found by its text alone, such as "Enabled".
  MXPPropertyCode code;
  DefaultKind kind;
  // For Boolean, 0 is false and anything else true; Text and EmptyArray entries leave it at 0
  // unread.
  int64_t number;
  // Must not be null in a Text entry, since _Make builds a string from it; other kinds leave it
  // null or unread.
  const char* text;
};

// By the exact last component of the key path, checked first.
constexpr BuiltInDefault kDefaultsByComponent[] = {
    {"raCr", DefaultKind::Text, 0, ""},         {"Enabled", DefaultKind::Boolean, 0, nullptr},
    {"pSTA", DefaultKind::Boolean, 0, nullptr}, {"legacywds", DefaultKind::EmptyArray, 0, nullptr},
    {"wdLs", DefaultKind::EmptyArray, 0, nullptr}, {"raWM", DefaultKind::Integer, 0, nullptr},
    {"raKT", DefaultKind::Integer, 3600, nullptr}, {"raCh", DefaultKind::Integer, 1, nullptr},
    {"raDe", DefaultKind::Integer, 1, nullptr},  {"raMu", DefaultKind::Integer, 2, nullptr},
    {"raMd", DefaultKind::Integer, 1, nullptr},  {"raPo", DefaultKind::Integer, 100, nullptr},
};

// By the code of the last component.
constexpr BuiltInDefault kDefaultsByCode[] = {
    {"6cfg", DefaultKind::Integer, 0, nullptr},         {"6pmp", DefaultKind::Boolean, 1, nullptr},
    {"6sec", DefaultKind::Boolean, 1, nullptr},         {"6trd", DefaultKind::Boolean, 0, nullptr},
    {"LLnk", DefaultKind::Integer, 0, nullptr},         {"RUfl", DefaultKind::Integer, 1, nullptr},
    {"SUFq", DefaultKind::Integer, 604800, nullptr},    {"gnEn", DefaultKind::Text, 0, "172.16.42.200"},
    {"gnLe", DefaultKind::Integer, 3600, nullptr},      {"gnRo", DefaultKind::Text, 0, "172.16.42.1"},
    {"gnSN", DefaultKind::Text, 0, "255.255.255.0"},    {"gnBg", DefaultKind::Text, 0, "172.16.42.2"},
    {"leAc", DefaultKind::Integer, 1, nullptr},         {"WLnk", DefaultKind::Integer, 4, nullptr},
    {"auJD", DefaultKind::Integer, 0, nullptr},         {"auRR", DefaultKind::Integer, 1, nullptr},
    {"dhLe", DefaultKind::Integer, 86400, nullptr},     {"peAC", DefaultKind::Boolean, 1, nullptr},
    {"raLC", DefaultKind::Integer, 16383, nullptr},     {"raLF", DefaultKind::Integer, 260047018, nullptr},
    {"raNA", DefaultKind::Boolean, 1, nullptr},         {"peSC", DefaultKind::Boolean, 1, nullptr},
    {"raDS", DefaultKind::Boolean, 1, nullptr},         {"raPx", DefaultKind::Integer, 100, nullptr},
    {"slvl", DefaultKind::Integer, 5, nullptr},         {"waIn", DefaultKind::Integer, 16, nullptr},
    {"waCV", DefaultKind::Integer, 1024, nullptr},      {"syWV", DefaultKind::Integer, 0, nullptr},
    {"moCC", DefaultKind::Integer, 22, nullptr},        {"moID", DefaultKind::Integer, 600, nullptr},
    {"maAl", DefaultKind::Integer, 500, nullptr},       {"maPr", DefaultKind::Integer, 5, nullptr},
    {"moMP", DefaultKind::Integer, 1, nullptr},         {"pdAR", DefaultKind::Integer, 3, nullptr},
    {"pdID", DefaultKind::Integer, 600, nullptr},       {"pdMC", DefaultKind::Integer, 0, nullptr},
};

// The value is built on each call, so callers that fill the array they receive do not share it
// through the table.
wb::ValuePtr _Make(const BuiltInDefault& entry) {
  switch (entry.kind) {
    case DefaultKind::Integer: return wb::MakeNumber(entry.number);
    case DefaultKind::Boolean: return wb::MakeBoolean(entry.number != 0);
    case DefaultKind::Text: return wb::MakeString(entry.text);
    case DefaultKind::EmptyArray: return wb::Array::create();
  }
  // Reached only if kind holds a value outside the enumeration.
  return nullptr;
}

// Every model looks up each code here when it loads its defaults, so codes
// compare as numbers; `code` is what `key` spells (0 for other keys).
template <size_t N>
const BuiltInDefault* _Find(const BuiltInDefault (&table)[N], MXPPropertyCode code, std::string_view key) {
  for (const BuiltInDefault& entry : table) {
    // The two ways of matching never mix. With a code, the numbers alone decide; with code 0, the
    // text is compared and entries that have a code are passed over, so "legacywds" is found by
    // text and "raKT" by number.
    if (code ? entry.code == code : entry.code == 0 && key == entry.key) return &entry;
  }
  return nullptr;
}

}  // namespace

// Looks in four places and stops at the first that answers: the component table, the code table,
// the one default that depends on a feature, and last the zero value of the property's type. A
// path ending in "raKT" gives 3600 from the first table, one ending in "dhLe" gives 86400 from the
// second.
MXPStatus BaseStation::CopyDefaultValueForPath(const char* path, wb::ValuePtr* outValue) {
  if (!path || !outValue) return kMXPStatus_MissingOrWrongType;
  std::string last;
  const MXPPropertyCode code = ParsePathCode(path, &last);
  if (const BuiltInDefault* entry = _Find(kDefaultsByComponent, code, last)) {
    *outValue = _Make(*entry);
    return kMXPStatus_NoError;
  }
  // A component that spells no code has no property type either, so neither the code table nor the
  // zero value could help it.
  if (code == 0) return kMXPStatus_Absent;
  if (const BuiltInDefault* entry = _Find(kDefaultsByCode, code, last)) {
    *outValue = _Make(*entry);
    return kMXPStatus_NoError;
  }
  // The answer depends on the features of this model, so it cannot stand in a constant table.
  if (code == MXPCode("6sfw")) {
    *outValue = wb::MakeBoolean(HasFeature(MXPCode("6fkd")));
    return kMXPStatus_NoError;
  }
  return _ZeroValueForCode(code, outValue);
}

// Goes through the text of the code so that a lookup by code and one by path give the same
// default. The null check of outValue happens there.
MXPStatus BaseStation::CopyDefaultValueForCode(MXPPropertyCode code, wb::ValuePtr* outValue) {
  return CopyDefaultValueForPath(BSCodeText(code).c_str(), outValue);
}

// The value that zero bytes of the code's protocol type decode to; empty
// text for addresses.
MXPStatus BaseStation::_ZeroValueForCode(MXPPropertyCode code, wb::ValuePtr* outValue) {
  // outValue is not tested on the way to the address case, so a caller has to rule out null first,
  // as CopyDefaultValueForPath does.
  MXPPropertyInfo row;
  MXPStatus status = MXPPropertyInfo_Lookup(code, &row);
  if (status != kMXPStatus_NoError) return status;
  // Four bytes cover the largest size chosen below, that of UInt32; a wider type added to the
  // switch needs a longer array.
  static const uint8_t kZeros[4] = {};
  size_t size = 0;
  switch (row.type) {
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_Boolean: size = 1; break;
    case kMXPPropertyType_UInt16: size = 2; break;
    case kMXPPropertyType_UInt32: size = 4; break;
    case kMXPPropertyType_IPv4:
    case kMXPPropertyType_HardwareAddress:
    case kMXPPropertyType_IPv6: *outValue = wb::MakeString(""); return kMXPStatus_NoError;
    // Zero bytes do not describe a property list, so its default is an empty structure chosen by
    // code.
    case kMXPPropertyType_PropertyList: return CreateDefaultContainer(code, outValue);
    // Other types keep size 0, and the codec is handed no bytes at all.
    default: break;
  }
  return MXPPropertyValue_CreateCFFromBytes(code, kZeros, size, true, outValue);
}

// Gives codes with a known layout their list under the expected key, so that a reader finds an
// empty array and not a missing one; other codes get an empty dictionary. The result is built in a
// local and moved out at the end, so *outValue stays untouched on failure.
MXPStatus BaseStation::CreateDefaultContainer(MXPPropertyCode code, wb::ValuePtr* outValue) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  wb::ValuePtr container;
  MXPStatus status = kMXPStatus_NoError;
  switch (code) {
    // The one code here whose container is an array and not a dictionary.
    case MXPCode("MaSt"): container = wb::Array::create(); break;
    case MXPCode("6fwl"): status = CFCreateWithFormat(&container, "{entries=[]}"); break;
    case MXPCode("DRes"): status = CFCreateWithFormat(&container, "{dhcpReservations=[]}"); break;
    // The list starts with one empty radio, so it has an element 0 to address.
    case MXPCode("WiFi"): status = CFCreateWithFormat(&container, "{radios=[{}]}"); break;
    case MXPCode("dhSL"): status = CFCreateWithFormat(&container, "{leases=[]}"); break;
    // The 0 fills %b and makes firewallEnabled false.
    case MXPCode("fire"): status = CFCreateWithFormat(&container, "{firewallEnabled=%bentries=[]}", 0); break;
    case MXPCode("nMbr"):
    case MXPCode("usrd"): status = CFCreateWithFormat(&container, "{users=[]}"); break;
    case MXPCode("syIg"): status = CFCreateWithFormat(&container, "{problems=[]}"); break;
    case MXPCode("tACL"):
      // The arguments fill the placeholders from left to right: the access times, the address, -1
      // for expiryTime and the description. Changing the order of keys in the format means
      // changing the arguments with it.
      status = CFCreateWithFormat(&container,
                                  "{entries=[{wirelessAccessTimes=[%s]macAddress=%sexpiryTime=%idescription=%s}]}",
                                  "days=mtwtfss;t=0-0", "00:00:00:00:00:00", -1, "FullAccess");
      break;
    default: container = wb::Dictionary::create(); break;
  }
  // Whatever status the format call gave, the caller sees kMXPStatus_NoMemory.
  if (status != kMXPStatus_NoError || !container) return kMXPStatus_NoMemory;
  *outValue = std::move(container);
  return kMXPStatus_NoError;
}

// Stores a default as the original value of the properties in the map, through the same call that
// takes values from the device. The first failure ends the loop, and the defaults stored before it
// remain.
MXPStatus BaseStation::LoadDefaultsAsOriginal() {
  Locker lock(*this);
  const PropertyInfoMap& map = PropertyInfoMap_Get();
  for (const PropertyInfo* row : map.rows()) {
    const MXPPropertyCode code = row->deviceCode;
    // Left out are rows without a device code, "6sfw", whose default depends on a feature of the
    // model, and codes that belong to a radio.
    if (code == 0 || code == MXPCode("6sfw") || IsRadioCode(code)) continue;
    wb::ValuePtr value;
    MXPStatus status = CopyDefaultValueForCode(code, &value);
    // Runs only when a default was found, since value holds nothing usable otherwise; the test
    // below then handles the failure of either call.
    if (status == kMXPStatus_NoError) status = SetPropertyFromDevice(code, value.get(), eWhichValue_Original);
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelError, "### defaults: %s: %d\n", BSCodeText(code).c_str(), status);
      return status;
    }
  }
  return kMXPStatus_NoError;
}
