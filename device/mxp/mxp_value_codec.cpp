/*
 * Converts property values between wire bytes, value objects and TXT text. Each of the three
 * public functions looks up the code's type in the property table and switches on it, leaning on
 * the small helpers above them for integers, addresses and word matching. Results are built in a
 * local and moved to the caller's output just before the successful return, so an error return
 * leaves that output as it was. A code without a row is treated as raw data in both byte
 * directions but refused for text.
 */
#include "device/mxp/mxp_value_codec.h"

#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "core/text/scanf_ext.h"
#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_property_table.h"
#include "host/values/utf8.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Index i counts from the most significant byte, so only the source index depends on byte order:
// bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian. The result has 64 bits, so n must
// not exceed 8.
uint64_t _ReadUnsigned(const uint8_t* p, size_t n, bool bigEndian) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t{p[bigEndian ? i : n - 1 - i]} << (8 * (n - 1 - i));
  return v;
}

// Mirror of _ReadUnsigned. Bits above the low n bytes are dropped without notice, so the caller
// checks the range first; a negative number passed as uint64_t comes out in two's complement, -1
// in one byte being FF.
void _WriteUnsigned(uint64_t v, size_t n, bool bigEndian, std::vector<uint8_t>* out) {
  out->resize(n);
  for (size_t i = 0; i < n; ++i) (*out)[bigEndian ? i : n - 1 - i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
}

// Both callers pass one of the three integer types. The 0 for other types must not reach the
// encoder's range computation, whose shift counts need a size of at least 1.
size_t _IntegerSize(uint32_t type) {
  switch (type) {
    case kMXPPropertyType_UInt8: return 1;
    case kMXPPropertyType_UInt16: return 2;
    case kMXPPropertyType_UInt32: return 4;
    default: return 0;
  }
}

wb::ValuePtr _IPv4Text(uint32_t address) {
  char text[kIPv4AddressTextSize];
  return wb::MakeString(IPv4AddressToCString(address, 0, text));
}

wb::ValuePtr _IPv6Text(const uint8_t address[16]) {
  char text[kIPv6AddressTextSize];
  return wb::MakeString(IPv6AddressToCString(address, 0, 0, -1, text));
}

wb::ValuePtr _MACText(const uint8_t address[6]) {
  // Six pairs of hex digits, five colons and the terminator make 18 characters.
  char text[18];
  return wb::MakeString(HardwareAddressToCString(address, 6, text));
}

// Every parser reads NUL-terminated text; device and TXT values are not, so
// they are copied first.
std::string _Terminated(const char* text, size_t length) { return std::string(text, length); }

MXPStatus _ParseIPv4(const std::string& text, uint32_t* out) {
  const char* end = nullptr;
  MXPStatus status = StringToIPv4Address(text.c_str(), kStringToIPFlag_NoPort | kStringToIPFlag_NoPrefix, out,
                                         nullptr, nullptr, nullptr, &end);
  // A parse that succeeds but stops before the terminator is turned into an error, so the whole
  // text has to be the address.
  if (status == kMXPStatus_NoError && end && *end != '\0') status = kMXPStatus_Malformed;
  return status;
}

MXPStatus _ParseIPv6(const std::string& text, uint8_t out[16]) {
  const char* end = nullptr;
  MXPStatus status = StringToIPv6Address(text.c_str(), kStringToIPFlag_NoPort | kStringToIPFlag_NoPrefix, out,
                                         nullptr, nullptr, nullptr, &end);
  if (status == kMXPStatus_NoError && end && *end != '\0') status = kMXPStatus_Malformed;
  return status;
}

// Only `text` is folded to lower case, so `word` must be given in lower case. The length test
// comes first and keeps the loop inside both texts, neither of which needs a terminator.
bool _EqualsIgnoringCase(const char* text, size_t length, std::string_view word) {
  if (length != word.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

}  // namespace

MXPStatus MXPPropertyValue_CreateCFFromBytes(MXPPropertyCode code, const void* bytes, size_t length, bool bigEndian,
                                             wb::ValuePtr* outValue) {
  // A null pointer is accepted only together with length 0, which stands for an empty value.
  if (!bytes && length) return kMXPStatus_BadArgument;
  const auto* p = static_cast<const uint8_t*>(bytes);
  MXPPropertyInfo row{};
  const uint32_t type = MXPPropertyInfo_Lookup(code, &row) == kMXPStatus_NoError ? row.type : kMXPPropertyType_Data;
  wb::ValuePtr value;
  switch (type) {
    case kMXPPropertyType_UTF8:
      if (!UTF8_IsValid(p, length)) return kMXPStatus_Malformed;
      value = wb::MakeString(std::string_view(reinterpret_cast<const char*>(p), length));
      break;
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: {
      const size_t size = _IntegerSize(type);
      // The bytes are read as unsigned and widened to 64 bits, so FF FF FF FF becomes 4294967295
      // and not -1. The size test also guards the read: with a shorter input _ReadUnsigned would
      // run past its end.
      value = wb::MakeNumber(length == size ? static_cast<int64_t>(_ReadUnsigned(p, size, bigEndian)) : 0);
      break;
    }
    // Any nonzero byte is true, while the encoder writes 1 for true, so a byte of 2 comes back as
    // 1 after a round trip.
    case kMXPPropertyType_Boolean: value = wb::MakeBoolean(length == 1 && p[0] != 0); break;
    case kMXPPropertyType_IPv4:
      // IPv4 bytes are in network order whatever `bigEndian` says; the encoder does the same.
      value = _IPv4Text(length == 4 ? static_cast<uint32_t>(_ReadUnsigned(p, 4, true)) : 0);
      break;
    case kMXPPropertyType_HardwareAddress: {
      const uint8_t zero[6] = {};
      value = _MACText(length == 6 ? p : zero);
      break;
    }
    case kMXPPropertyType_IPv6: {
      const uint8_t zero[16] = {};
      value = _IPv6Text(length == 16 ? p : zero);
      break;
    }
    case kMXPPropertyType_Command: return kMXPStatus_CommandHasNoValue;
    case kMXPPropertyType_PropertyList: {
      // Empty input skips the parser, and input it refuses clears the value, so both reach the
      // fallback below instead of returning an error.
      if (length == 0 || CFLBinary_CreateObject(p, length, &value) != kMXPStatus_NoError) value.reset();
      if (!value) {
        // Only an empty "MaSt" falls back to an array. Undecodable bytes under that code give an
        // empty dictionary, as for other codes.
        value = code == MXPCode("MaSt") && length == 0 ? wb::ValuePtr(wb::Array::create())
                                                       : wb::ValuePtr(wb::Dictionary::create());
      }
      break;
    }
    default:  // data, custom structures, code lists and codes without a row
      value = wb::MakeData(p, length);
      break;
  }
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}

// Reverses MXPPropertyValue_CreateCFFromBytes by the same type lookup, but is stricter: where the
// decoder falls back to a zero value, a value of the wrong kind or range is an error here.
MXPStatus MXPPropertyValue_CopyBytesFromCF(MXPPropertyCode code, const wb::Value& value, bool bigEndian,
                                           std::vector<uint8_t>* outBytes) {
  MXPPropertyInfo row{};
  const uint32_t type = MXPPropertyInfo_Lookup(code, &row) == kMXPStatus_NoError ? row.type : kMXPPropertyType_Data;
  std::vector<uint8_t> bytes;
  switch (type) {
    case kMXPPropertyType_UTF8: {
      const wb::String* text = value.asString();
      if (!text) return kMXPStatus_WrongKind;
      bytes.assign(text->view().begin(), text->view().end());
      break;
    }
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: {
      const wb::Number* number = value.asNumber();
      if (!number) return kMXPStatus_WrongKind;
      int64_t v;
      // A number with no exact 64-bit integer form, such as 1.5, is reported as out of range and
      // not as the wrong kind.
      if (!number->exactInt64(&v)) return kMXPStatus_OutOfRange;
      const size_t size = _IntegerSize(type);
      // The range joins the signed minimum to the unsigned maximum: one byte takes -128 to 255. So
      // -1 and 255 both encode as FF, which decodes as 255. The shifts hold for sizes 1 to 4; a
      // size of 8 would shift by the full 64 bits.
      const int64_t low = -(int64_t{1} << (8 * size - 1));
      const int64_t high = static_cast<int64_t>((uint64_t{1} << (8 * size)) - 1);
      if (v < low || v > high) return kMXPStatus_OutOfRange;
      _WriteUnsigned(static_cast<uint64_t>(v), size, bigEndian, &bytes);
      break;
    }
    case kMXPPropertyType_Boolean: {
      const wb::Boolean* flag = value.asBoolean();
      if (!flag) return kMXPStatus_WrongKind;
      bytes = {static_cast<uint8_t>(flag->value() ? 1 : 0)};
      break;
    }
    case kMXPPropertyType_IPv4: {
      const wb::String* text = value.asString();
      if (!text) return kMXPStatus_WrongKind;
      uint32_t address = 0;
      // Empty text skips the parser and leaves the address at zero, so it encodes as 0.0.0.0. IPv6
      // below follows the same rule, while hardware addresses go to their parser even when empty.
      if (!text->empty()) {
        MXPStatus status = _ParseIPv4(text->str(), &address);
        if (status != kMXPStatus_NoError) return status;
      }
      _WriteUnsigned(address, 4, true, &bytes);
      break;
    }
    case kMXPPropertyType_HardwareAddress: {
      const wb::String* text = value.asString();
      if (!text) return kMXPStatus_WrongKind;
      uint8_t address[6];
      MXPStatus status = HardwareAddressFromString(text->str().c_str(), text->size(), 6, address);
      if (status != kMXPStatus_NoError) return status;
      bytes.assign(address, address + 6);
      break;
    }
    case kMXPPropertyType_IPv6: {
      const wb::String* text = value.asString();
      if (!text) return kMXPStatus_WrongKind;
      uint8_t address[16] = {};
      if (!text->empty()) {
        MXPStatus status = _ParseIPv6(text->str(), address);
        if (status != kMXPStatus_NoError) return status;
      }
      bytes.assign(address, address + 16);
      break;
    }
    case kMXPPropertyType_PropertyList: {
      wb::ValuePtr encoded;
      MXPStatus status = CFLBinary_CreateData(value, &encoded);
      if (status != kMXPStatus_NoError) return status;
      bytes = encoded->asData()->vector();
      break;
    }
    // A command code can be encoded from a data value, usually an empty one, although decoding it
    // gives kMXPStatus_CommandHasNoValue.
    default: {  // data, custom structures, commands, code lists and codes without a row
      const wb::Data* data = value.asData();
      if (!data) return kMXPStatus_WrongKind;
      bytes = data->vector();
      break;
    }
  }
  *outBytes = std::move(bytes);
  return kMXPStatus_NoError;
}

MXPStatus MXPPropertyValue_CreateCFFromText(MXPPropertyCode code, const char* text, size_t length,
                                            wb::ValuePtr* outValue) {
  if (!text && length) return kMXPStatus_BadArgument;
  MXPPropertyInfo row;
  // Unlike the byte conversions, an unknown code is an error here: without a type there is no way
  // to tell how the text should be read.
  if (MXPPropertyInfo_Lookup(code, &row) != kMXPStatus_NoError) return kMXPStatus_Absent;
  wb::ValuePtr value;
  switch (row.type) {
    case kMXPPropertyType_UTF8:
      if (!UTF8_IsValid(text, length)) return kMXPStatus_Malformed;
      value = wb::MakeString(std::string_view(text, length));
      break;
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: {
      long long number = 0;
      int consumed = -1;
      // %n stores how many characters were read, and that must be all of them: "12a" yields 12 but
      // stops after 2 of 3 characters. The format takes hexadecimal too, so "0x20" is 32.
      if (SNScanFExt(text, length, "%lli%n", &number, &consumed) != 1 || consumed != static_cast<int>(length)) {
        return kMXPStatus_Malformed;
      }
      value = wb::MakeNumber(number);
      break;
    }
    case kMXPPropertyType_Boolean:
      // An empty value counts as true, so a flag can be set by its mere presence. Other words, "2"
      // or "yess" for instance, are malformed and not false.
      if (length == 0 || _EqualsIgnoringCase(text, length, "1") || _EqualsIgnoringCase(text, length, "true") ||
          _EqualsIgnoringCase(text, length, "yes")) {
        value = wb::MakeBoolean(true);
      } else if (_EqualsIgnoringCase(text, length, "0") || _EqualsIgnoringCase(text, length, "false") ||
                 _EqualsIgnoringCase(text, length, "no")) {
        value = wb::MakeBoolean(false);
      } else {
        return kMXPStatus_Malformed;
      }
      break;
    case kMXPPropertyType_IPv4: {
      uint32_t address;
      MXPStatus status = _ParseIPv4(_Terminated(text, length), &address);
      if (status != kMXPStatus_NoError) return status;
      // The parsed address is formatted again and the input text is not kept, so different
      // spellings of one address compare equal. For IPv6, "2001:0db8:0:0::1" becomes
      // "2001:db8::1".
      value = _IPv4Text(address);
      break;
    }
    case kMXPPropertyType_HardwareAddress: {
      uint8_t address[6];
      MXPStatus status = HardwareAddressFromString(text, length, 6, address);
      if (status != kMXPStatus_NoError) return status;
      value = _MACText(address);
      break;
    }
    case kMXPPropertyType_IPv6: {
      uint8_t address[16];
      MXPStatus status = _ParseIPv6(_Terminated(text, length), address);
      if (status != kMXPStatus_NoError) return status;
      value = _IPv6Text(address);
      break;
    }
    // Data, custom structures, commands, code lists and property lists end here.
    default: return kMXPStatus_Unsupported;
  }
  *outValue = std::move(value);
  return kMXPStatus_NoError;
}
