/*
 * Builds trees of arrays, dictionaries and leaf values from a format string and variadic
 * arguments. The public functions end in CFBuildWithFormatV, which checks the container and has a
 * Builder walk the format once from left to right. Conversions take their arguments in that order,
 * and add puts each new value into the current array, under the pending key of the current
 * dictionary, or at top level. An opening bracket saves the current container on a stack and a
 * closing one brings it back. An error stops the walk at once, and what was already put into a
 * caller's container stays there.
 */
#include "core/values/cf_build_format.h"

#include "core/log/log.h"
#include "core/log/printf_engine.h"
#include "core/text/hex_text.h"
#include "core/values/cf_format_key.h"
#include "host/values/utf8.h"

#include <array>
#include <climits>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

WB_LOG_CATEGORY_DEFINE(cf_build, "CFBuild", kLogLevelOff, 0);

using wb::Array;
using wb::Dictionary;
using wb::Value;
using wb::ValuePtr;

namespace {

// The containers current before one open '{' or '['.
struct SavedPair {
  Array* array;
  Dictionary* dictionary;
};

// Formats nest a few levels; deeper ones spill to the heap.
class PairStack {
 public:
  void push(SavedPair pair) {
    // The first 16 pairs stay inline; the 17th is the first to go to the heap.
    if (m_count < m_inline.size()) m_inline[m_count] = pair;
    else m_spill.push_back(pair);
    ++m_count;
  }
  bool empty() const { return m_count == 0; }
  // The caller checks empty() first, as the count would wrap below zero. The count drops before
  // the comparison, so it is the index of the last pair: 16 reads the spill, 15 the inline array.
  SavedPair pop() {
    --m_count;
    if (m_count < m_inline.size()) return m_inline[m_count];
    SavedPair pair = m_spill.back();
    m_spill.pop_back();
    return pair;
  }

 private:
  std::array<SavedPair, 16> m_inline;
  std::vector<SavedPair> m_spill;
  size_t m_count = 0;
};

// One parsed conversion.
struct Conversion {
  // For 'O' and 'o', one '#' deep-copies the value and two or more merge a dictionary; for 'a',
  // exactly two select the form without a precision.
  int hashes = 0;
  // Two or more make 'i' read a long long.
  int longs = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  char conversion = 0;
};

// State of one walk over a format. At most one of m_array and m_dictionary is set, and with
// neither the walk is at top level. The caller's container is borrowed and has to outlive the
// builder.
class Builder {
 public:
  Builder(Value* container, va_list args) {
    // Works on a copy, which the destructor has to end; this is also why a Builder cannot be
    // copied.
    va_copy(m_args, args);
    if (container) {
      m_array = container->asArray();
      m_dictionary = container->asDictionary();
    }
  }
  ~Builder() { va_end(m_args); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  MXPStatus run(const char* format);
  // Moves the result out, so it is good for one call after run. The result is null if the format
  // produced no value.
  ValuePtr takeResult() { return std::move(m_result); }

 private:
  MXPStatus add(ValuePtr value);
  MXPStatus open(ValuePtr container, Array* array, Dictionary* dictionary);
  MXPStatus literal(const char** cursor);
  MXPStatus conversion(const char** cursor);
  MXPStatus valueConversion(const Conversion& conv);
  MXPStatus keyConversion(const Conversion& conv, const char** cursor);
  MXPStatus mergeDictionary(Value* source);
  MXPStatus addString(const char* text, size_t length);
  MXPStatus addDate();
  MXPStatus addAddress(const Conversion& conv);

  // A second key before the first has received its value is refused, as in "{a=b=".
  bool canTakeKey() const { return m_dictionary && !m_hasKey; }
  // Keeps only a view, so the text has to stay unchanged until add uses it.
  void setKey(std::string_view text) {
    m_keyText = text;
    m_hasKey = true;
  }
  void dropKey() {
    m_hasKey = false;
    m_keyValue.reset();
  }

  va_list m_args;
  Array* m_array = nullptr;            // borrowed: held by its parent, the result or the caller
  Dictionary* m_dictionary = nullptr;  // likewise
  ValuePtr m_result;
  // A top-level value after the result: kept alive while it is current.
  ValuePtr m_orphan;
  PairStack m_stack;
  // The pending key: m_keyValue when one was given as a value, else
  // m_keyText (into the format, the caller's text or m_keyBuffer).
  bool m_hasKey = false;
  ValuePtr m_keyValue;
  std::string_view m_keyText;
  // One buffer is enough, because no new key is accepted while one is pending.
  char m_keyBuffer[kCFFormatKeyTextSize];
};

MXPStatus Builder::add(ValuePtr value) {
  // Taken before the value is moved away, for the retain at the end.
  Value* added = value.get();
  if (m_array) {
    if (!m_array->append(std::move(value))) return kMXPStatus_WrongKind;
  } else if (m_dictionary) {
    // A value in a dictionary needs a key before it.
    if (!m_hasKey) return kMXPStatus_Malformed;
    const bool stored = m_keyValue ? m_dictionary->set(std::move(m_keyValue), std::move(value))
                                   : m_dictionary->set(m_keyText, std::move(value));
    // The key is used up whether or not the dictionary accepted the pair.
    dropKey();
    if (!stored) return kMXPStatus_WrongKind;
  } else if (m_result) {
    // For "a;b;" the result is "a" and "b" is held here until another top-level value replaces it.
    m_orphan = std::move(value);
  } else {
    m_result = std::move(value);
    return kMXPStatus_NoError;
  }
  // With a caller's container the result is the first value added to it, not the container itself.
  if (!m_result) m_result = ValuePtr::retain(added);
  return kMXPStatus_NoError;
}

MXPStatus Builder::open(ValuePtr container, Array* array, Dictionary* dictionary) {
  // The new container is handed over first, while the outer one is still current and its key
  // pending. Only then does it become current through a raw pointer, and after a failure nothing
  // has been pushed.
  if (MXPStatus status = add(std::move(container))) return status;
  m_stack.push({m_array, m_dictionary});
  m_array = array;
  m_dictionary = dictionary;
  return kMXPStatus_NoError;
}

// Takes "{a=b;}" as follows: '{' opens a dictionary, "a=" sets the key, "b;" adds the string and
// '}' returns to the outer level.
MXPStatus Builder::run(const char* format) {
  const char* p = format;
  for (;;) {
    MXPStatus status = kMXPStatus_NoError;
    switch (*p) {
      case '\0':
        return kMXPStatus_NoError;
      case '{': {
        ++p;
        auto dictionary = Dictionary::create();
        Dictionary* raw = dictionary.get();
        status = open(std::move(dictionary), nullptr, raw);
        break;
      }
      case '[': {
        ++p;
        auto array = Array::create();
        Array* raw = array.get();
        status = open(std::move(array), raw, nullptr);
        break;
      }
      case '}':
      case ']': {
        ++p;
        // The stack starts out empty even with a caller's container, so a closing bracket too many
        // cannot leave it. The two kinds of closing bracket are treated alike.
        if (m_stack.empty()) return kMXPStatus_Malformed;
        SavedPair saved = m_stack.pop();
        m_array = saved.array;
        m_dictionary = saved.dictionary;
        break;
      }
      case '%':
        ++p;
        status = conversion(&p);
        break;
      case ';':
        ++p;
        // An empty literal, so "a=;" stores "". Conversions take no ';' after them: in an array
        // "%i;" adds the number and then an empty string.
        status = add(wb::String::create(""));
        break;
      default:
        status = literal(&p);
        break;
    }
    if (status) return status;
  }
}

// Only '=' and ';' end a literal; brackets and '%' inside it are plain text. In "{a=b}" the value
// would be "b}", so a literal value needs its ';' before the bracket.
MXPStatus Builder::literal(const char** cursor) {
  const char* start = *cursor;
  const char* end = start;
  while (*end && *end != '=' && *end != ';') ++end;
  const std::string_view text(start, static_cast<size_t>(end - start));
  // The delimiter is stepped over, but the final NUL is not, so that run still finds the end.
  const char stop = *end;
  *cursor = stop ? end + 1 : end;
  if (stop == '=') {
    // Refuses a key inside an array or at top level too, since neither has a dictionary to take
    // it.
    if (!canTakeKey()) return kMXPStatus_Malformed;
    setKey(text);
    return kMXPStatus_NoError;
  }
  return add(wb::String::create(text));
}

// Starts after the '%' and reads flags, precision and letter, so "%.4s" becomes precision 4 and
// 's'.
MXPStatus Builder::conversion(const char** cursor) {
  const char* p = *cursor;
  Conversion conv;
  for (;; ++p) {
    if (*p == '#') ++conv.hashes;
    else if (*p == 'l') ++conv.longs;
    else break;
  }
  if (*p == '.') {
    ++p;
    conv.hasPrecision = true;
    if (*p == '*') {
      ++p;
      // The '*' argument comes before the conversion's own, as in printf.
      const int precision = va_arg(m_args, int);
      if (precision < 0) return kMXPStatus_WrongSize;
      conv.precision = static_cast<size_t>(precision);
    } else {
      while (*p >= '0' && *p <= '9') {
        conv.precision = conv.precision * 10 + static_cast<size_t>(*p - '0');
        // Capping after each digit keeps the product from overflowing and lets the value fit an
        // int later.
        if (conv.precision > INT_MAX) conv.precision = INT_MAX;
        ++p;
      }
    }
  }
  conv.conversion = *p;
  // A format that ends inside a conversion leaves the cursor on the NUL and is rejected as
  // unsupported.
  if (*p) ++p;
  *cursor = p;
  // The key's kind is the letter after 'k', so keyConversion checks the precision itself.
  if (conv.conversion == 'k') return keyConversion(conv, cursor);
  const bool takesPrecision = conv.conversion == 's' || conv.conversion == 'a';
  if (conv.hasPrecision && !takesPrecision) return kMXPStatus_UnsupportedFormat;
  return valueConversion(conv);
}

MXPStatus Builder::valueConversion(const Conversion& conv) {
  switch (conv.conversion) {
    case 'b':
      return add(wb::Boolean::get(va_arg(m_args, int) != 0));
    case 'i': {
      const int64_t value = conv.longs >= 2 ? static_cast<int64_t>(va_arg(m_args, long long)) : va_arg(m_args, int);
      return add(wb::Number::create(value));
    }
    case 's': {
      const char* text = va_arg(m_args, const char*);
      if (!text) {
        // A null string leaves out the whole pair: the key is dropped so that the next one is
        // accepted. In an array nothing is added.
        dropKey();
        return kMXPStatus_NoError;
      }
      // With a precision the text need not end in a NUL, as strnlen reads no further than the
      // precision.
      const size_t length = conv.hasPrecision ? strnlen(text, conv.precision) : std::strlen(text);
      return addString(text, length);
    }
    case 'C': {
      char buffer[kCFFormatKeyTextSize];
      return add(wb::String::create(CFFormatKey_FourCharCode(va_arg(m_args, uint32_t), buffer)));
    }
    case 'D':
    case 'd': {
      const void* bytes = va_arg(m_args, const void*);
      const int length = va_arg(m_args, int);
      // A null pointer is accepted with length 0 and gives empty data.
      if (length < 0 || (!bytes && length > 0)) return kMXPStatus_BadArgument;
      return add(wb::Data::create(bytes, static_cast<size_t>(length)));
    }
    case 'O':
    case 'o': {
      Value* value = va_arg(m_args, Value*);
      // Comes before the null check because merging has its own rule for null and no key to drop.
      if (conv.hashes >= 2) return mergeDictionary(value);
      if (!value) {
        dropKey();
        return kMXPStatus_NoError;
      }
      // Without '#' the tree shares the caller's object, so later changes to that object show in
      // the tree.
      if (conv.hashes == 0) return add(ValuePtr::retain(value));
      ValuePtr copy = wb::ValueDeepCopy(value, wb::Mutability::MutableContainersAndLeaves);
      if (!copy) return kMXPStatus_NoMemory;
      return add(std::move(copy));
    }
    case 'T':
      return addDate();
    case 'U': {
      const uint8_t* uuid = va_arg(m_args, const uint8_t*);
      if (!uuid) return kMXPStatus_BadArgument;
      char text[kUUIDTextSize];
      return add(wb::String::create(UUIDToCString(uuid, false, text)));
    }
    case 'a':
      return addAddress(conv);
    case '@': {
      // Hands out the current container without a reference, so the pointer is good only as long
      // as the tree holds it. At top level it is null.
      Value** out = va_arg(m_args, Value**);
      if (!out) return kMXPStatus_BadArgument;
      *out = m_array ? static_cast<Value*>(m_array) : static_cast<Value*>(m_dictionary);
      return kMXPStatus_NoError;
    }
    default:
      return kMXPStatus_UnsupportedFormat;
  }
}

// Reads the kind and the '=' that has to follow it. "{%ks=%i}" with "n" and 5 sets the key "n"
// here, and the next conversion stores 5 under it.
MXPStatus Builder::keyConversion(const Conversion& conv, const char** cursor) {
  const char* p = *cursor;
  const char kind = *p;
  if (kind) ++p;
  if (kind != 's' && kind != 'C' && kind != 'O' && kind != 'o' && kind != 'U' && kind != 'i') {
    return kMXPStatus_UnsupportedFormat;
  }
  if (*p != '=') return kMXPStatus_UnsupportedFormat;
  *cursor = p + 1;
  if (conv.hasPrecision && kind != 's') return kMXPStatus_UnsupportedFormat;
  if (!canTakeKey()) return kMXPStatus_Malformed;
  switch (kind) {
    case 's': {
      const char* text = va_arg(m_args, const char*);
      if (!text) return kMXPStatus_BadArgument;
      const size_t length = conv.hasPrecision ? strnlen(text, conv.precision) : std::strlen(text);
      if (!UTF8_IsValid(text, length)) return kMXPStatus_NoMemory;
      setKey(std::string_view(text, length));
      return kMXPStatus_NoError;
    }
    case 'C':
      setKey(CFFormatKey_FourCharCode(va_arg(m_args, uint32_t), m_keyBuffer));
      return kMXPStatus_NoError;
    case 'U': {
      const uint8_t* uuid = va_arg(m_args, const uint8_t*);
      if (!uuid) return kMXPStatus_BadArgument;
      setKey(UUIDToCString(uuid, false, m_keyBuffer));
      return kMXPStatus_NoError;
    }
    case 'i':
      // Reads 64 bits whatever the number of 'l' flags, so the caller has to pass an int64_t and
      // not a plain int.
      setKey(CFFormatKey_Unsigned(static_cast<uint64_t>(va_arg(m_args, int64_t)), m_keyBuffer));
      return kMXPStatus_NoError;
    default: {
      Value* key = va_arg(m_args, Value*);
      if (!key) return kMXPStatus_BadArgument;
      // Retained until add uses it; while it is set, add prefers it to m_keyText.
      m_keyValue = ValuePtr::retain(key);
      m_hasKey = true;
      return kMXPStatus_NoError;
    }
  }
}

MXPStatus Builder::mergeDictionary(Value* source) {
  if (!source) return kMXPStatus_NoError;
  // A merge brings its own keys, so it is refused outside a dictionary and after a key, as in
  // "{a=%##O}".
  if (!canTakeKey()) return kMXPStatus_BadArgument;
  const Dictionary* pairs = source->asDictionary();
  if (!pairs) return kMXPStatus_WrongKind;
  // Merging a dictionary into itself changes nothing, and the entries must
  // not be walked while they are being replaced.
  if (pairs == m_dictionary) return kMXPStatus_NoError;
  // Room for the sum of both counts, which is more than needed when keys coincide.
  m_dictionary->reserve(m_dictionary->count() + pairs->count());
  for (const Dictionary::Entry& entry : *pairs) {
    if (!m_dictionary->set(entry.key, entry.value)) return kMXPStatus_WrongKind;
  }
  return kMXPStatus_NoError;
}

MXPStatus Builder::addString(const char* text, size_t length) {
  // The precision counts bytes, so it can split a character: cutting a two-byte letter in half
  // makes the text invalid and the build fails.
  if (!UTF8_IsValid(text, length)) return kMXPStatus_NoMemory;
  return add(wb::String::create(std::string_view(text, length)));
}

// The fields are those of the current time zone's calendar; mktime
// normalises fields out of their ranges as the calendar does.
MXPStatus Builder::addDate() {
  int fields[6];
  // Year, month from 1, day, hour, minute and second, read one at a time to keep the argument
  // order.
  for (int& field : fields) field = va_arg(m_args, int);
  // Keeps the two subtractions below from overflowing an int.
  if (fields[0] < INT_MIN + 1900 || fields[1] == INT_MIN) return kMXPStatus_NoMemory;
  struct tm calendar = {};
  calendar.tm_year = fields[0] - 1900;
  calendar.tm_mon = fields[1] - 1;
  calendar.tm_mday = fields[2];
  calendar.tm_hour = fields[3];
  calendar.tm_min = fields[4];
  calendar.tm_sec = fields[5];
  // Lets mktime work out whether daylight saving time applies.
  calendar.tm_isdst = -1;
  const time_t t = mktime(&calendar);
  if (t == static_cast<time_t>(-1)) {
    // -1 is also one second before 1970 UTC; mktime leaves no other sign.
    struct tm check;
    const time_t minusOne = -1;
    // Compares the result with the local fields of time -1: if they agree, the date really is that
    // second, otherwise mktime failed.
    if (!localtime_r(&minusOne, &check) || check.tm_year != calendar.tm_year || check.tm_yday != calendar.tm_yday ||
        check.tm_hour != calendar.tm_hour || check.tm_min != calendar.tm_min || check.tm_sec != calendar.tm_sec) {
      return kMXPStatus_NoMemory;
    }
  }
  return add(wb::Date::createFromUnix(static_cast<double>(t)));
}

MXPStatus Builder::addAddress(const Conversion& conv) {
  const void* address = va_arg(m_args, const void*);
  if (!address) return kMXPStatus_BadArgument;
  char text[128];
  // Without a precision the second form passes 0.
  const int32_t length = conv.hashes == 2 ? SNPrintFExt(text, sizeof(text), "%##a", address)
                                          : SNPrintFExt(text, sizeof(text), "%.*a", static_cast<int>(conv.precision),
                                                        address);
  // The engine writes its placeholder ("<< ERROR: ... >>") where it has no
  // address text; that is no value.
  if (length <= 0 || std::strncmp(text, "<<", 2) == 0) return kMXPStatus_ConversionFailed;
  return add(wb::String::create(text));
}

}  // namespace

MXPStatus CFBuildWithFormatV(Value* container, ValuePtr* outValue, const char* format, va_list args) {
  if (!format) {
    WB_LOG(cf_build, kLogLevelError, "### build: no format\n");
    return kMXPStatus_BadArgument;
  }
  if (container && !((container->isDictionary() || container->isArray()) && container->isMutable())) {
    WB_LOG(cf_build, kLogLevelError, "### build '%s': container is an immutable or non-container %s\n", format,
           wb::ValueKindName(container->kind()));
    return kMXPStatus_WrongKind;
  }
  Builder builder(container, args);
  MXPStatus status;
  // Running out of memory becomes a status here, so this exception does not reach the callers.
  try {
    status = builder.run(format);
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status) {
    WB_LOG(cf_build, kLogLevelError, "### build '%s': %d\n", format, status);
    return status;
  }
  // Written only on success; after an error the caller's variable is as it was.
  if (outValue) *outValue = builder.takeResult();
  return kMXPStatus_NoError;
}

MXPStatus CFCreateWithFormat(ValuePtr* outValue, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const MXPStatus status = CFBuildWithFormatV(nullptr, outValue, format, args);
  va_end(args);
  return status;
}

MXPStatus CFSetWithFormatV(Value* container, const char* format, va_list args) {
  // The build function takes a null container to mean a new tree, and the result would be lost
  // here, so null is refused first.
  if (!container) {
    WB_LOG(cf_build, kLogLevelError, "### set with format: no container\n");
    return kMXPStatus_BadArgument;
  }
  return CFBuildWithFormatV(container, nullptr, format, args);
}

MXPStatus CFSetWithFormat(Value* container, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const MXPStatus status = CFSetWithFormatV(container, format, args);
  va_end(args);
  return status;
}
