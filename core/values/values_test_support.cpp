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

std::vector<uint8_t> CFB0(std::string_view objectHex) {
  std::vector<uint8_t> out = {'C', 'F', 'B', '0'};
  std::vector<uint8_t> object = HexBytes(objectHex);
  out.insert(out.end(), object.begin(), object.end());
  out.insert(out.end(), {'E', 'N', 'D', '!'});
  return out;
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  if (const char* old = std::getenv("TZ")) m_old = old;
  setenv("TZ", tz, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (m_old) {
    setenv("TZ", m_old->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/wb-values-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ValuePtr AsCFB0ReadsBack(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Number: {
      const Number& n = *value.asNumber();
      if (n.representation() == Number::Representation::Unsigned) {
        return Number::create(static_cast<int64_t>(n.uint64Value()));
      }
      return Number::create(n.int64Value());
    }
    case ValueKind::String: {
      std::string_view text = value.asString()->view();
      return String::create(text.substr(0, text.find('\0')));
    }
    case ValueKind::Date:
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
  return Ref<Value>::retain(const_cast<Value*>(&value));
}

}  // namespace wb::testing
