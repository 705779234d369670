/*
 * Builds the inputs and expected results that the value tests compare. Byte builders frame hex as
 * CFB0 data and lay out compiled zone files, two scope classes change process state and undo it on
 * destruction, and two recursive walks turn a value into its CFB0 round-trip form or into text. A
 * typical comparison passes both the decoded value and the result of AsCFB0ReadsBack through
 * Describe. The time zone scope changes the environment of the whole process, so nested scopes
 * must end in reverse order.
 */
#include "core/values/values_test_support.h"

#include "testing/fixtures/hex_bytes.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wb::testing {

// The frame adds eight bytes: four of marker in front and four behind, so an object of 3 bytes
// gives 11.
std::vector<uint8_t> CFB0(std::string_view objectHex) {
  std::vector<uint8_t> out = {'C', 'F', 'B', '0'};
  std::vector<uint8_t> object = HexBytes(objectHex);
  out.insert(out.end(), object.begin(), object.end());
  out.insert(out.end(), {'E', 'N', 'D', '!'});
  return out;
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  // Copied into a string before setenv runs, because the pointer from getenv may not outlive a
  // change to the variable.
  if (const char* old = std::getenv("TZ")) m_old = old;
  setenv("TZ", tz, 1);
  // The C library keeps the parsed zone, so changing TZ alone is not enough for every local time
  // function.
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  // An unset TZ and an empty one mean different things to the C library, so a variable that was
  // absent is removed, not set to "".
  if (m_old) {
    setenv("TZ", m_old->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folder would land in the file system root.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/wb-values-XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why the pattern is a writable string
  // and is stored only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

// A file that cannot be opened gives an empty vector, the same result as an empty file.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  // Binary mode keeps newline bytes as they are; the stream closes on return, so a reader can open
  // the path right after.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Counts down from the highest byte: 0x0102 with size 4 gives 00 00 01 02. A size under 8 keeps
// only the low bytes.
void PutBigEndian(std::vector<uint8_t>* out, uint64_t value, size_t size) {
  for (size_t i = size; i-- > 0;) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutZoneBlock(std::vector<uint8_t>* out, char version, size_t timeSize, const std::vector<int64_t>& transitions,
                  const std::vector<uint8_t>& typeIndexes, const std::vector<ZoneFileType>& types,
                  uint32_t leapSeconds) {
  // The explicit length of 7 keeps the NUL inside the literal; without it the string would end at
  // "STD". "DST" therefore starts at index 4.
  const std::string names("STD\0DST", 7);
  out->insert(out->end(), {'T', 'Z', 'i', 'f', static_cast<uint8_t>(version)});
  // The reserved bytes; with the five before them and the six 4-byte counts the header is 44
  // bytes.
  out->insert(out->end(), 15, 0);
  // The zone format fixes this order: UT indicators, standard indicators, leap seconds,
  // transitions, types, name characters. The last is 8 here, the 7 bytes plus the closing NUL.
  const uint32_t counts[6] = {0, 0, leapSeconds, static_cast<uint32_t>(transitions.size()),
                              static_cast<uint32_t>(types.size()), static_cast<uint32_t>(names.size() + 1)};
  for (uint32_t count : counts) PutBigEndian(out, count, 4);
  for (int64_t t : transitions) PutBigEndian(out, static_cast<uint64_t>(t), timeSize);
  out->insert(out->end(), typeIndexes.begin(), typeIndexes.end());
  for (const ZoneFileType& type : types) {
    // The cast keeps the two's complement bits, so -3600 is written as FF FF F1 F0.
    PutBigEndian(out, static_cast<uint32_t>(type.offset), 4);
    out->push_back(type.summer ? 1 : 0);
    // Index of the abbreviation in the names: 0 for "STD", 4 for "DST".
    out->push_back(type.summer ? 4 : 0);
  }
  out->insert(out->end(), names.begin(), names.end());
  out->push_back(0);
  // Each leap record is a time plus a 4-byte correction, zero-filled: two of them take 16 bytes in
  // the 32-bit block and 24 in the 64-bit one.
  out->insert(out->end(), size_t{leapSeconds} * (timeSize + 4), 0);
}

}  // namespace

std::vector<uint8_t> ZoneFileBytes(char version, const std::vector<int64_t>& transitions,
                                   const std::vector<uint8_t>& typeIndexes, const std::vector<ZoneFileType>& types,
                                   std::string_view footer, uint32_t leapSeconds) {
  std::vector<uint8_t> out;
  PutZoneBlock(&out, version, 4, transitions, typeIndexes, types, leapSeconds);
  // Compared as characters, so '1' or a zero byte stops after the 32-bit block and the footer is
  // ignored.
  if (version < '2') return out;
  PutZoneBlock(&out, version, 8, transitions, typeIndexes, types, leapSeconds);
  out.push_back('\n');
  out.insert(out.end(), footer.begin(), footer.end());
  out.push_back('\n');
  return out;
}

ValuePtr AsCFB0ReadsBack(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Number: {
      const Number& n = *value.asNumber();
      if (n.representation() == Number::Representation::Unsigned) {
        // The cast keeps the bits: 2^64 - 1 becomes -1.
        return Number::create(static_cast<int64_t>(n.uint64Value()));
      }
      return Number::create(n.int64Value());
    }
    case ValueKind::String: {
      std::string_view text = value.asString()->view();
      // Without a NUL, find gives npos and substr keeps the whole text.
      return String::create(text.substr(0, text.find('\0')));
    }
    case ValueKind::Date:
      // Rounds towards the past, not towards zero: -0.5 becomes -1.
      return Date::create(std::floor(value.asDate()->secondsSince2001()));
    case ValueKind::Array: {
      auto array = Array::create();
      for (const ValuePtr& item : *value.asArray()) array->append(AsCFB0ReadsBack(*item));
      return array;
    }
    case ValueKind::Dictionary: {
      auto dict = Dictionary::create();
      for (const auto& entry : *value.asDictionary()) {
        dict->set(AsCFB0ReadsBack(*entry.key), AsCFB0ReadsBack(*entry.value));
      }
      return dict;
    }
    case ValueKind::Boolean:
    case ValueKind::Data:
      break;
  }
  // Booleans and data come back as the same object, with no conversion.
  return Ref<Value>::retain(const_cast<Value*>(&value));
}

}  // namespace wb::testing

namespace wb::testing {

std::string Describe(const Value* value) {
  if (!value) return "null";
  switch (value->kind()) {
    case ValueKind::String: return "\"" + value->asString()->str() + "\"";
    case ValueKind::Number: {
      const Number& n = *value->asNumber();
      // Tested first so that reals keep a fraction; to_string prints six decimals, so 1.5 reads
      // "1.500000".
      if (n.isReal()) return std::to_string(n.doubleValue());
      if (n.representation() == Number::Representation::Unsigned) return std::to_string(n.uint64Value());
      return std::to_string(n.int64Value());
    }
    case ValueKind::Boolean: return value->asBoolean()->value() ? "true" : "false";
    case ValueKind::Data: {
      std::string text = "<";
      for (uint8_t b : value->asData()->span()) {
        text += "0123456789abcdef"[b >> 4];
        text += "0123456789abcdef"[b & 15];
      }
      return text + ">";
    }
    // The cast cuts towards zero, so -0.5 prints as "@0", whereas AsCFB0ReadsBack would make it
    // -1.
    case ValueKind::Date: return "@" + std::to_string(static_cast<long long>(value->asDate()->secondsSince2001()));
    case ValueKind::Array: {
      std::string text = "[";
      for (const ValuePtr& item : value->asArray()->items()) {
        // Anything longer than the opening bracket means an item has been written, because no
        // item's text is empty.
        if (text.size() > 1) text += ",";
        text += Describe(item.get());
      }
      return text + "]";
    }
    case ValueKind::Dictionary: {
      std::string text = "{";
      for (const Dictionary::Entry& entry : *value->asDictionary()) {
        if (text.size() > 1) text += ",";
        const Value* key = entry.key.get();
        // String keys go without quotes, other keys as Describe prints them, so a string key a
        // with the number 1 reads {a=1}.
        text += key->isString() ? key->asString()->str() : Describe(key);
        text += "=" + Describe(entry.value.get());
      }
      return text + "}";
    }
  }
  return "?";
}

}  // namespace wb::testing
