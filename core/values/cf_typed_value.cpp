/*
 * Follows a path from a root value through dictionaries and arrays to a leaf, then checks the leaf
 * and converts it to the type named after the path's colon. CFDictionaryGetTypedValueV copies the
 * caller's argument list; _Walk takes the path's arguments from the copy, _ParseType reads the
 * type text, and _Convert takes a size argument if the type needs one and picks the reader. The
 * arguments in a call must therefore follow the path from left to right, with the type's size
 * last. CFGetInt64 offers the integer conversion by itself.
 */
#include "core/values/cf_typed_value.h"

#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "core/text/number_text.h"
#include "core/text/scanf_ext.h"
#include "core/values/cf_format_key.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

WB_LOG_CATEGORY_DEFINE(cf_typed_value, "CFTypedValue", kLogLevelOff, 0);

using wb::Value;
using wb::ValueKind;

// Declared ahead because the readers below use it, while its definition stands with CFGetInt64 at
// the end.
static MXPStatus _GetInt64(const Value* value, int64_t* outValue);

namespace {

// Texts the parsers take are bounded, as on the device side.
constexpr size_t kMaxParsedText = 63;
constexpr size_t kHardwareAddressSize = 6;
constexpr size_t kUUIDSize = 16;

// What a type text asks for. Several names may share one entry, as "int" and "err" share Int32.
// Bytes and Kind have no name in the table: _ParseType derives them from a decimal count and from
// a CF class name.
enum class Type {
  Int32, Int8, Int16, Int64, IntWidth, UTF8Copy, UTF8Buffer, Object, Bool, Mac, MacText, Code, IPv4,
  Version, SourceVersion, UUID, StringUUID, DataPointer, Bytes, Kind,
};

struct TypeName {
  std::string_view name;
  Type type;
};

// The most used first.
constexpr TypeName kTypeNames[] = {
    {"int", Type::Int32},         {"utf8", Type::UTF8Copy},       {"*utf8", Type::UTF8Buffer},
    {"bool", Type::Bool},         {"obj", Type::Object},          {"int64", Type::Int64},
    {"mac", Type::Mac},           {"macStr", Type::MacText},      {"code", Type::Code},
    {"int8", Type::Int8},         {"int16", Type::Int16},         {"int*", Type::IntWidth},
    {"err", Type::Int32},         {"ipv4", Type::IPv4},           {"vers", Type::Version},
    {"svers", Type::SourceVersion}, {"uuid", Type::UUID},         {"CFStringUUID", Type::StringUUID},
    {"data*", Type::DataPointer},
};

struct KindName {
  std::string_view name;
  ValueKind kind;
};

constexpr KindName kKindNames[] = {
    {"CFDictionary", ValueKind::Dictionary}, {"CFString", ValueKind::String}, {"CFArray", ValueKind::Array},
    {"CFNumber", ValueKind::Number},         {"CFBoolean", ValueKind::Boolean}, {"CFData", ValueKind::Data},
    {"CFDate", ValueKind::Date},
};

// The result of _ParseType. The type decides which other field counts: byteCount for Type::Bytes,
// kind for Type::Kind; otherwise both keep their defaults and go unread.
struct ParsedType {
  Type type = Type::Kind;
  size_t byteCount = 0;  // Type::Bytes
  ValueKind kind = ValueKind::Dictionary;  // Type::Kind
};

// Carries the argument list by pointer through the helpers.
struct Args {
  // Some platforms define va_list as an array, which changes type when passed as a parameter.
  // Inside a struct it can be shared by pointer, so each va_arg in a helper moves the one common
  // position.
  va_list list;
};

// A literal key ends at the first '.' or ':', so a key that contains either can be reached only
// through a '%' segment, which takes it from the arguments.
bool _IsSegmentEnd(char c) { return c == '.' || c == ':' || c == '\0'; }

// A string's text for the C parsers, which stop at a NUL.
const char* _Text(const wb::String& string) { return string.str().c_str(); }

// Callers pass the same variable as the source and as outChild. That works because current is a
// copy and *outChild is written only on success. A null current can only be a missing root, which
// counts as not found.
MXPStatus _KeyInto(const Value* current, const Value** outChild, std::string_view key) {
  if (!current) return kMXPStatus_NotFound;
  const wb::Dictionary* dictionary = current->asDictionary();
  if (!dictionary) return kMXPStatus_WrongKind;
  const Value* child = dictionary->get(key);
  if (!child) return kMXPStatus_NotFound;
  *outChild = child;
  return kMXPStatus_NoError;
}

MXPStatus _IndexInto(const Value* current, const Value** outChild, uint64_t index) {
  if (!current) return kMXPStatus_NotFound;
  const wb::Array* array = current->asArray();
  if (!array) return kMXPStatus_WrongKind;
  if (index >= array->count()) return kMXPStatus_OutOfRange;
  *outChild = array->at(static_cast<size_t>(index));
  return kMXPStatus_NoError;
}

// Handles "[12]" with the index in the path and "[*]" with an int taken from the arguments. The
// cursor stands on the '['. An index is a segment of its own, written "list.[0]"; in "list[0]" the
// brackets would be part of a literal key.
MXPStatus _IndexSegment(const char** cursor, Args* args, const Value** current) {
  const char* p = *cursor + 1;
  uint64_t index = 0;
  if (p[0] == '*' && p[1] == ']') {
    const int argument = va_arg(args->list, int);
    // Checked before the cast, which would turn -1 into a huge unsigned index.
    if (argument < 0) return kMXPStatus_OutOfRange;
    index = static_cast<uint64_t>(argument);
    p += 2;
  } else {
    const char* digits = p;
    while (*p >= '0' && *p <= '9') {
      // Anything this large is past the end of any array.
      if (index < (UINT64_C(1) << 40)) index = index * 10 + static_cast<uint64_t>(*p - '0');
      ++p;
    }
    // Refuses "[]" as well as anything but digits before the bracket.
    if (p == digits || *p != ']') return kMXPStatus_UnsupportedFormat;
    ++p;
  }
  // The segment must end right after the bracket, so "[1]x" is refused.
  if (!_IsSegmentEnd(*p)) return kMXPStatus_UnsupportedFormat;
  *cursor = p;
  return _IndexInto(*current, current, index);
}

// Handles "%k" and one letter that says which argument supplies the key. Each byte is tested
// before the next is read, so a path that stops early, such as "%k", is never read past its NUL.
MXPStatus _KeySegment(const char** cursor, Args* args, const Value** current) {
  const char* p = *cursor;
  if (p[1] != 'k') return kMXPStatus_UnsupportedFormat;
  const char kind = p[2];
  if (!kind || !_IsSegmentEnd(p[3])) return kMXPStatus_UnsupportedFormat;
  *cursor = p + 3;
  // Declared outside the switch because the key text made for 'C', 'c' and 'i' points into it
  // until the lookup is done.
  char buffer[kCFFormatKeyTextSize];
  switch (kind) {
    case 's': {
      const char* text = va_arg(args->list, const char*);
      if (!text) return kMXPStatus_BadArgument;
      return _KeyInto(*current, current, text);
    }
    // Two arguments, the text and then an int length. With -1 the text must be NUL-terminated;
    // with 0 or more exactly that many bytes form the key and no NUL is needed.
    case 't': {
      const char* text = va_arg(args->list, const char*);
      const int length = va_arg(args->list, int);
      if (!text || length < -1) return kMXPStatus_BadArgument;
      const size_t size = length == -1 ? std::strlen(text) : static_cast<size_t>(length);
      return _KeyInto(*current, current, std::string_view(text, size));
    }
    case 'C':
    case 'c':
      return _KeyInto(*current, current, CFFormatKey_FourCharCode(va_arg(args->list, uint32_t), buffer));
    // Reads a full 64-bit argument, so a caller holding a plain int must widen it first. The key
    // is the unsigned decimal text: 7 looks up "7", and -1 looks up "18446744073709551615".
    case 'i':
      return _KeyInto(*current, current,
                      CFFormatKey_Unsigned(static_cast<uint64_t>(va_arg(args->list, int64_t)), buffer));
    // The key is itself a value, which _KeyInto cannot take, so its checks for a missing root, a
    // wrong kind and a missing entry are repeated here.
    case 'O':
    case 'o': {
      const Value* key = va_arg(args->list, const Value*);
      if (!key) return kMXPStatus_BadArgument;
      if (!*current) return kMXPStatus_NotFound;
      const wb::Dictionary* dictionary = (*current)->asDictionary();
      if (!dictionary) return kMXPStatus_WrongKind;
      const Value* child = dictionary->get(*key);
      if (!child) return kMXPStatus_NotFound;
      *current = child;
      return kMXPStatus_NoError;
    }
    default:
      return kMXPStatus_UnsupportedFormat;
  }
}

// Walks the segments; *outType points after the ':' (or is null).
MXPStatus _Walk(const Value* root, const char* path, Args* args, const Value** outLeaf, const char** outType) {
  // Each turn consumes one segment and leaves p on '.', ':' or the NUL. An empty segment steps
  // nowhere: "a..b" reads like "a.b", and ":int" applies the type to the root itself. The first
  // failing step ends the walk with its status, and the outputs stay unset.
  const Value* current = root;
  const char* p = path;
  for (;;) {
    MXPStatus status = kMXPStatus_NoError;
    if (*p == '[') {
      status = _IndexSegment(&p, args, &current);
    } else if (*p == '%') {
      status = _KeySegment(&p, args, &current);
    } else if (!_IsSegmentEnd(*p)) {
      const char* start = p;
      while (!_IsSegmentEnd(*p)) ++p;
      status = _KeyInto(current, &current, std::string_view(start, static_cast<size_t>(p - start)));
    }
    if (status) return status;
    if (*p == '.') {
      ++p;
      continue;
    }
    *outType = *p == ':' ? p + 1 : nullptr;
    *outLeaf = current;
    return kMXPStatus_NoError;
  }
}

// Tries the fixed names first, then a byte count, then a class name. The order matters for
// "CFStringUUID", which would otherwise reach the CF branch and be refused there as an unknown
// class.
MXPStatus _ParseType(std::string_view text, ParsedType* out) {
  if (text.find('.') != std::string_view::npos) return kMXPStatus_UnsupportedFormat;
  for (const TypeName& entry : kTypeNames) {
    if (entry.name == text) {
      out->type = entry.type;
      return kMXPStatus_NoError;
    }
  }
  // Only digits means a data value of exactly that many bytes. Empty text passes this test too, so
  // a path ending in ':' asks for empty data.
  if (text.find_first_not_of("0123456789") == std::string_view::npos) {
    size_t count = 0;
    for (char c : text) {
      // Stops growing once past 2^40, so a long run of digits cannot wrap round to a small count.
      if (count < (size_t{1} << 40)) count = count * 10 + static_cast<size_t>(c - '0');
    }
    out->type = Type::Bytes;
    out->byteCount = count;
    return kMXPStatus_NoError;
  }
  if (text.substr(0, 2) == "CF") {
    // Text from a '!' on is ignored, so "CFString!x" is looked up as "CFString". Without a '!',
    // find gives npos and substr keeps the whole name.
    const std::string_view name = text.substr(0, text.find('!'));
    for (const KindName& entry : kKindNames) {
      if (entry.name == name) {
        out->type = Type::Kind;
        out->kind = entry.kind;
        return kMXPStatus_NoError;
      }
    }
    return kMXPStatus_Unsupported;
  }
  return kMXPStatus_EmptyOrForbidden;
}

// T fixes how many bytes are written, so callers cast to the exact type their output has. A null
// out stores nothing, which turns the read into a check of the leaf.
template <class T>
void _Store(void* out, T value) {
  if (out) *static_cast<T*>(out) = value;
}

// Fetches the value as 64 bits, then stores it at the width the type names. The "int*" type uses
// the caller's width, and one other than 1, 2, 4 or 8 gives kMXPStatus_WrongSize. The casts keep
// the low bits: 300 read as int8 stores 44.
MXPStatus _ReadInteger(const Value* leaf, Type type, size_t width, void* out) {
  int64_t value;
  if (MXPStatus status = _GetInt64(leaf, &value)) return status;
  switch (type == Type::IntWidth ? width : type == Type::Int8 ? 1 : type == Type::Int16 ? 2 : type == Type::Int64 ? 8 : 4) {
    case 1: _Store(out, static_cast<int8_t>(value)); break;
    case 2: _Store(out, static_cast<int16_t>(value)); break;
    case 4: _Store(out, static_cast<int32_t>(value)); break;
    case 8: _Store(out, value); break;
    default: return kMXPStatus_WrongSize;
  }
  return kMXPStatus_NoError;
}

// "*utf8" fills the caller's buffer; "utf8" stores a new copy made with malloc, which the caller
// releases with free.
MXPStatus _ReadUTF8(const Value* leaf, Type type, size_t bufferSize, void* out) {
  const wb::String* string = leaf->asString();
  if (!string) return kMXPStatus_WrongKind;
  const std::string& text = string->str();
  // A C text would end at an embedded NUL: what it holds is incomplete.
  if (std::memchr(text.data(), '\0', text.size())) return kMXPStatus_EmptyOrForbidden;
  if (type == Type::UTF8Buffer) {
    // The NUL needs a byte too: a text of 4 bytes is refused for a buffer of 4 and fits one of 5.
    if (text.size() >= bufferSize) return kMXPStatus_WrongSize;
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return kMXPStatus_NoError;
  }
  if (!out) return kMXPStatus_NoError;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return kMXPStatus_NoMemory;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  *static_cast<char**>(out) = copy;
  return kMXPStatus_NoError;
}

MXPStatus _ReadHardwareAddress(const Value* leaf, uint8_t (&bytes)[kHardwareAddressSize]) {
  if (const wb::Data* data = leaf->asData()) {
    if (data->size() != kHardwareAddressSize) return kMXPStatus_WrongSize;
    std::memcpy(bytes, data->bytes(), kHardwareAddressSize);
    return kMXPStatus_NoError;
  }
  if (const wb::String* string = leaf->asString()) {
    if (string->size() > kMaxParsedText) return kMXPStatus_WrongSize;
    return HardwareAddressFromString(_Text(*string), string->size(), kHardwareAddressSize, bytes);
  }
  return kMXPStatus_WrongKind;
}

// Packs a four-character string with its first byte highest, so "abcd" gives 0x61626364. A number
// is taken as the code itself, cut to its low 32 bits.
MXPStatus _ReadCode(const Value* leaf, void* out) {
  if (const wb::String* string = leaf->asString()) {
    size_t characters = 0;
    // Counts characters by skipping UTF-8 continuation bytes. That separates a wrong length from
    // four characters that are not all ASCII: "Gäst" has four characters in five bytes and gets
    // kMXPStatus_UnsupportedFormat, while "abc" gets kMXPStatus_WrongSize.
    for (char c : string->view()) characters += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    if (characters != 4) return kMXPStatus_WrongSize;
    if (string->size() != 4) return kMXPStatus_UnsupportedFormat;
    const auto* b = reinterpret_cast<const uint8_t*>(string->view().data());
    _Store(out, static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                    static_cast<uint32_t>(b[2]) << 8 | b[3]);
    return kMXPStatus_NoError;
  }
  if (leaf->isNumber()) {
    int64_t value;
    if (MXPStatus status = _GetInt64(leaf, &value)) return status;
    _Store(out, static_cast<uint32_t>(value));
    return kMXPStatus_NoError;
  }
  return kMXPStatus_WrongKind;
}

MXPStatus _ReadUUID(const Value* leaf, uint8_t* out) {
  if (const wb::Data* data = leaf->asData()) {
    if (data->size() != kUUIDSize) return kMXPStatus_WrongSize;
    if (out) std::memcpy(out, data->bytes(), kUUIDSize);
    return kMXPStatus_NoError;
  }
  if (const wb::String* string = leaf->asString()) {
    if (string->size() > kMaxParsedText) return kMXPStatus_WrongSize;
    return UUIDFromString(_Text(*string), string->size(), false, out);
  }
  return kMXPStatus_WrongKind;
}

MXPStatus _ReadVersion(const Value* leaf, Type type, void* out) {
  const wb::String* string = leaf->asString();
  if (!string) return kMXPStatus_WrongKind;
  const size_t length = string->size() < kMaxParsedText ? string->size() : kMaxParsedText;
  if (type == Type::Version) {
    NumVersion version;
    if (MXPStatus status = NumVersion_FromString(_Text(*string), length, &version)) return status;
    _Store(out, static_cast<uint32_t>(version));
    return kMXPStatus_NoError;
  }
  const uint32_t version = SourceVersion_FromString(_Text(*string), string->size());
  // Zero serves as the parser's failure mark here, so a successful read never stores 0.
  if (version == 0) return kMXPStatus_Malformed;
  _Store(out, version);
  return kMXPStatus_NoError;
}

MXPStatus _ReadIPv4(const Value* leaf, void* out) {
  const wb::String* string = leaf->asString();
  if (!string) return kMXPStatus_WrongKind;
  if (string->size() > kMaxParsedText) return kMXPStatus_TooLarge;
  uint32_t address;
  if (MXPStatus status = StringToIPv4Address(_Text(*string), 0, &address, nullptr, nullptr, nullptr, nullptr)) {
    return status;
  }
  _Store(out, address);
  return kMXPStatus_NoError;
}

MXPStatus _ReadBytes(const Value* leaf, const ParsedType& parsed, size_t requiredLength, void* out) {
  const wb::Data* data = leaf->asData();
  // A leaf that is not data reports kMXPStatus_WrongSize here, unlike the byte copy below, which
  // reports kMXPStatus_WrongKind. The pointer stored is the data's own and takes no reference, so
  // it must not outlive the leaf.
  if (parsed.type == Type::DataPointer) {
    if (!data || data->size() != requiredLength) return kMXPStatus_WrongSize;
    _Store(out, data->bytes());
    return kMXPStatus_NoError;
  }
  if (!data) return kMXPStatus_WrongKind;
  if (data->size() != parsed.byteCount) return kMXPStatus_WrongSize;
  // The size test keeps memcpy away from empty data, whose pointer may be null.
  if (out && data->size()) std::memcpy(out, data->bytes(), data->size());
  return kMXPStatus_NoError;
}

MXPStatus _ReadKind(const Value* leaf, ValueKind kind, void* out) {
  if (leaf->kind() != kind) return kMXPStatus_WrongKind;
  if (!out) return kMXPStatus_NoError;
  // Stored as a pointer to the kind's own class, as the caller declared it.
  Value* value = const_cast<Value*>(leaf);
  switch (kind) {
    case ValueKind::Dictionary: *static_cast<wb::Dictionary**>(out) = value->asDictionary(); break;
    case ValueKind::Array: *static_cast<wb::Array**>(out) = value->asArray(); break;
    case ValueKind::String: *static_cast<wb::String**>(out) = value->asString(); break;
    case ValueKind::Number: *static_cast<wb::Number**>(out) = value->asNumber(); break;
    case ValueKind::Boolean: *static_cast<wb::Boolean**>(out) = value->asBoolean(); break;
    case ValueKind::Data: *static_cast<wb::Data**>(out) = value->asData(); break;
    case ValueKind::Date: *static_cast<wb::Date**>(out) = value->asDate(); break;
  }
  return kMXPStatus_NoError;
}

// The "int*", "*utf8" and "data*" types each take one size_t from the arguments, so a caller must
// pass that exact type; a plain int literal would be read wrongly where the widths differ.
MXPStatus _Convert(const Value* leaf, const ParsedType& parsed, Args* args, void* out) {
  switch (parsed.type) {
    case Type::Int32:
    case Type::Int8:
    case Type::Int16:
    case Type::Int64:
      return _ReadInteger(leaf, parsed.type, 0, out);
    case Type::IntWidth:
      return _ReadInteger(leaf, parsed.type, va_arg(args->list, size_t), out);
    case Type::UTF8Copy:
      return _ReadUTF8(leaf, parsed.type, 0, out);
    case Type::UTF8Buffer:
      return _ReadUTF8(leaf, parsed.type, va_arg(args->list, size_t), out);
    case Type::Object:
      // Assigns to an existing wb::ValuePtr, so out must point to a constructed one. The pointers
      // stored for class names take no reference.
      if (out) *static_cast<wb::ValuePtr*>(out) = wb::ValuePtr::retain(const_cast<Value*>(leaf));
      return kMXPStatus_NoError;
    case Type::Bool:
      if (!leaf->isBoolean()) return kMXPStatus_WrongKind;
      _Store(out, leaf->asBoolean()->value());
      return kMXPStatus_NoError;
    case Type::Mac:
    case Type::MacText: {
      uint8_t bytes[kHardwareAddressSize];
      if (MXPStatus status = _ReadHardwareAddress(leaf, bytes)) return status;
      if (!out) return kMXPStatus_NoError;
      if (parsed.type == Type::Mac) std::memcpy(out, bytes, sizeof(bytes));
      else HardwareAddressToCString(bytes, kHardwareAddressSize, static_cast<char*>(out));
      return kMXPStatus_NoError;
    }
    case Type::Code:
      return _ReadCode(leaf, out);
    case Type::IPv4:
      return _ReadIPv4(leaf, out);
    case Type::Version:
    case Type::SourceVersion:
      return _ReadVersion(leaf, parsed.type, out);
    case Type::UUID:
      return _ReadUUID(leaf, static_cast<uint8_t*>(out));
    case Type::StringUUID: {
      // Only a string will do, though _ReadUUID would also accept 16 bytes of data. The call below
      // merely checks the text; what gets stored is the borrowed string itself.
      const wb::String* string = leaf->asString();
      if (!string) return kMXPStatus_WrongKind;
      if (MXPStatus status = _ReadUUID(leaf, nullptr)) return status;
      _Store(out, const_cast<wb::String*>(string));
      return kMXPStatus_NoError;
    }
    case Type::DataPointer:
      return _ReadBytes(leaf, parsed, va_arg(args->list, size_t), out);
    case Type::Bytes:
      return _ReadBytes(leaf, parsed, 0, out);
    case Type::Kind:
      return _ReadKind(leaf, parsed.kind, out);
  }
  return kMXPStatus_EmptyOrForbidden;
}

}  // namespace

MXPStatus CFDictionaryGetTypedValueV(const Value* root, void* outValue, const char* path, va_list list) {
  if (!path) {
    WB_LOG(cf_typed_value, kLogLevelError, "### typed read: no path\n");
    return kMXPStatus_BadArgument;
  }
  if (!*path) return kMXPStatus_NotFound;
  Args args;
  // Works on a copy, so the caller's list keeps its position and remains the caller's to end.
  va_copy(args.list, list);
  const Value* leaf = nullptr;
  const char* typeText = nullptr;
  MXPStatus status = _Walk(root, path, &args, &leaf, &typeText);
  // A path without steps, such as ":int", passes _Walk even with a null root; the readers use the
  // leaf without a null check, so it must stop here.
  if (!status && !leaf) status = kMXPStatus_NotFound;
  if (!status) {
    if (!typeText) {
      // Without a type the leaf is stored as a plain borrowed pointer, whatever its kind.
      _Store(outValue, const_cast<Value*>(leaf));
    } else {
      ParsedType parsed;
      status = _ParseType(typeText, &parsed);
      if (!status) status = _Convert(leaf, parsed, &args, outValue);
    }
  }
  va_end(args.list);
  // A missing key is an everyday answer: a quieter level than a bad read.
  if (status == kMXPStatus_NotFound) WB_LOG(cf_typed_value, kLogLevelVerbose, "### typed read '%s': not found\n", path);
  else if (status) WB_LOG(cf_typed_value, kLogLevelError, "### typed read '%s': %d\n", path, status);
  return status;
}

MXPStatus CFDictionaryGetTypedValue(const Value* root, void* outValue, const char* path, ...) {
  va_list args;
  va_start(args, path);
  const MXPStatus status = CFDictionaryGetTypedValueV(root, outValue, path, args);
  va_end(args);
  return status;
}

// Plain decimal text is read here; every other form goes through the scanner,
// which gives the same value for this one.
static bool _ReadPlainDecimal(std::string_view text, int64_t* out) {
  // At most 18 digits stay below 10^18 and so fit int64_t without an overflow test. A leading zero
  // goes to the scanner, where "010" is octal and means 8; "0" alone is accepted.
  if (text.empty() || text.size() > 18 || (text[0] == '0' && text.size() > 1)) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = value;
  return true;
}

// Numbers, booleans (true is 1) and numeric strings have an integer value; other kinds are
// refused. It logs nothing itself, so each public function can report a failure once, and
// *outValue is written only on success.
static MXPStatus _GetInt64(const Value* value, int64_t* outValue) {
  if (!value) return kMXPStatus_BadArgument;
  int64_t result = 0;
  switch (value->kind()) {
    case ValueKind::Number:
      if (!value->asNumber()->exactInt64(&result)) return kMXPStatus_WrongKind;
      break;
    case ValueKind::Boolean:
      result = value->asBoolean()->value() ? 1 : 0;
      break;
    case ValueKind::String: {
      const wb::String& string = *value->asString();
      if (string.size() > kMaxParsedText) return kMXPStatus_TooLarge;
      if (!_ReadPlainDecimal(string.view(), &result)) {
        long long scanned = 0;
        if (SNScanFExt(string.view().data(), string.size(), "%lli", &scanned) != 1) return kMXPStatus_WrongKind;
        // The scanner wraps on overflow; a number too large has no value here.
        errno = 0;
        // Called only for its range check; base 0 reads prefixes the way "%lli" does. strtoll
        // never clears errno, so without the reset above an old ERANGE would reject a good number.
        std::strtoll(string.str().c_str(), nullptr, 0);
        if (errno == ERANGE) return kMXPStatus_WrongKind;
        result = scanned;
      }
      break;
    }
    default:
      return kMXPStatus_WrongKind;
  }
  if (outValue) *outValue = result;
  return kMXPStatus_NoError;
}

MXPStatus CFGetInt64(const Value* value, int64_t* outValue) {
  const MXPStatus status = _GetInt64(value, outValue);
  if (status) {
    WB_LOG(cf_typed_value, kLogLevelError, "### integer of a %s: %d\n",
           value ? wb::ValueKindName(value->kind()) : "missing value", status);
  }
  return status;
}
