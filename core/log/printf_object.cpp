// "%@": property-list values. Booleans, numbers and strings are one piece
// with padding and quotes; every other value goes through the pretty printer,
// which indents nested containers four spaces a level and, in its template
// modes, prints scalars as the builder conversions that would create them.
#include "core/log/printf_printers.h"

#include "core/log/printf_internal.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cmath>
#include <cstring>
#include <ctime>

using wb::Value;
using wb::ValueKind;

namespace {

// Turns a property-list value into text along two paths. PrintFConvert_Object writes null,
// booleans, numbers and strings itself and hands the other kinds to PrintFWriteObject. There
// _WriteValue picks a writer by kind and recurses through arrays directly and through dictionaries
// by way of PrintFWriteObjectPair. The writers share one PrintFObjectContext, which holds the
// indentation level, the running count and the first failure. Their output results pass through
// _Step, which adds to the count or stores the error; once an error is stored it returns false,
// and callers use that to stop.
bool _Step(PrintFObjectContext* object, int32_t result) {
  if (object->error) return false;
  if (result < 0) {
    object->error = result;
    return false;
  }
  object->count += result;
  return true;
}

bool _Text(PrintFObjectContext* object, const char* text) {
  return _Step(object, PrintFWriteRaw(object->context, text, std::strlen(text)));
}

// One '#' turns keys into builder conversions and two turn values into them: for k="x", "%#@"
// gives %ks="x" and "%##@" gives k=%s.
bool _IsTemplate(const PrintFObjectContext* object, bool isValue) {
  const uint8_t mode = object->format->hashCount;
  return (mode == 1 && !isValue) || (mode == 2 && isValue);
}

void _WriteNumber(PrintFObjectContext* object, const wb::Number& number) {
  int64_t exact = 0;
  // A number with an exact 64-bit value prints as an integer, so 3.0 becomes 3 while 2.5 becomes
  // 2.500000.
  if (number.exactInt64(&exact)) {
    _Step(object, PrintFToContext(object->context, "%lld", static_cast<long long>(exact)));
  } else {
    // Every number of the value model has a double value.
    _Step(object, PrintFToContext(object->context, "%f", number.doubleValue()));
  }
}

void _WriteDate(PrintFObjectContext* object, const wb::Date& date) {
  struct tm fields = {};
  // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1, where a bare cast
  // would give 0.
  const time_t when = static_cast<time_t>(std::floor(date.unixSeconds()));
  const bool made = localtime_r(&when, &fields) != nullptr;
  // If the local time can't be worked out, the cleared fields print as 0000-00-00 00:00:00.
  if (!made) fields = {};
  _Step(object, PrintFToContext(object->context, "%04d-%02d-%02d %02d:%02d:%02d", made ? fields.tm_year + 1900 : 0,
                                made ? fields.tm_mon + 1 : 0, fields.tm_mday, fields.tm_hour, fields.tm_min,
                                fields.tm_sec));
}

void _WriteValue(PrintFObjectContext* object, const Value* value, bool isValue, bool isArrayItem, bool indent);

void _WriteArray(PrintFObjectContext* object, const wb::Array& array, bool isValue) {
  if (array.empty()) {
    _Text(object, "[]");
    return;
  }
  if (!_Text(object, "[\n")) return;
  ++object->level;
  for (const wb::ValuePtr& item : array) {
    // Items inherit isValue from the array, so the template mode that applies to the array also
    // applies to them.
    _WriteValue(object, item.get(), isValue, true, true);
    if (!_Text(object, "\n")) break;
  }
  // The level drops before the closing bracket, which lines up with the opening line. A break out
  // of the loop also passes here, so the level stays balanced after an error.
  --object->level;
  if (_Step(object, PrintFWriteIndent(object->context, object->level))) _Text(object, "]");
}

void _WriteDictionary(PrintFObjectContext* object, const wb::Dictionary& dictionary) {
  if (dictionary.empty()) {
    _Text(object, "{}");
    return;
  }
  if (!_Text(object, "{\n")) return;
  ++object->level;
  for (const wb::Dictionary::Entry& entry : dictionary) {
    // The pair writer ends its own line, so no newline is added here as there is for array items.
    PrintFWriteObjectPair(entry.key.get(), entry.value.get(), object);
    if (object->error) break;
  }
  --object->level;
  if (_Step(object, PrintFWriteIndent(object->context, object->level))) _Text(object, "}");
}

void _WriteData(PrintFObjectContext* object, const wb::Data& data, bool isArrayItem) {
  // Up to 16 bytes fit one dump line and can follow "key=". From 17 bytes on, or as an array item,
  // the dump starts on a fresh line one level deeper. Passing the size as the maximum too means
  // nothing is cut.
  if (isArrayItem || data.size() > 16) {
    if (_Text(object, "\n")) {
      _Step(object, PrintFWriteHexDump(object->context, object->level + 1, data.bytes(), data.size(), data.size()));
    }
    return;
  }
  _Step(object, PrintFWriteHexDump(object->context, 0, data.bytes(), data.size(), data.size()));
}

void _WriteValue(PrintFObjectContext* object, const Value* value, bool isValue, bool isArrayItem, bool indent) {
  if (indent && !_Step(object, PrintFWriteIndent(object->context, object->level))) return;
  if (!value) {
    _Text(object, "<<NULL>>");
    return;
  }
  const bool templateMode = _IsTemplate(object, isValue);
  switch (value->kind()) {
    case ValueKind::Array: _WriteArray(object, *value->asArray(), isValue); return;
    case ValueKind::Dictionary: _WriteDictionary(object, *value->asDictionary()); return;
    case ValueKind::Boolean:
      _Text(object, templateMode ? "%b" : value->asBoolean()->value() ? "true" : "false");
      return;
    case ValueKind::Number:
      if (templateMode) _Text(object, "%i");
      else _WriteNumber(object, *value->asNumber());
      return;
    case ValueKind::String: {
      if (templateMode) {
        _Text(object, isValue ? "%s" : "%ks");
        return;
      }
      std::string_view text = value->asString()->view();
      const char* quote = isValue ? "\"" : "";
      // The precision carries the view's length, because a string_view need not end in a NUL. Keys
      // get no quotes.
      _Step(object, PrintFToContext(object->context, "%s%.*s%s", quote, static_cast<int>(text.size()), text.data(), quote));
      return;
    }
    case ValueKind::Data:
      if (templateMode) _Text(object, "%D");
      else _WriteData(object, *value->asData(), isArrayItem);
      return;
    case ValueKind::Date:
      if (templateMode) _Text(object, "%T");
      else _WriteDate(object, *value->asDate());
      return;
  }
  // Each case above returns, so this is reached only by a kind the switch doesn't list.
  _Step(object, PrintFToContext(object->context, "<<UNKNOWN CF OBJECT TYPE: %d>>", static_cast<int>(value->kind())));
}

}  // namespace

int32_t PrintFWriteObject(PrintFObjectContext* object, const Value* value, bool isValue, bool isArrayItem) {
  const int32_t before = object->count;
  _WriteValue(object, value, isValue, isArrayItem, true);
  // The context's count may already hold earlier output, so the result is the difference made by
  // this call.
  return object->error ? object->error : object->count - before;
}

void PrintFWriteObjectPair(const Value* key, const Value* value, PrintFObjectContext* object) {
  if (object->error) return;
  _WriteValue(object, key, false, false, true);
  if (!_Text(object, "=")) return;
  // A null value is treated as a scalar here, which leads to _WriteValue printing <<NULL>> after
  // the '='.
  const ValueKind kind = value ? value->kind() : ValueKind::String;
  if (value && (kind == ValueKind::Array || kind == ValueKind::Dictionary)) {
    const bool empty = kind == ValueKind::Array ? value->asArray()->empty() : value->asDictionary()->empty();
    // An empty container stays on the key's line; a filled one starts below the key at the same
    // indentation.
    if (empty) {
      _Text(object, kind == ValueKind::Array ? "[]\n" : "{}\n");
      return;
    }
    if (!_Text(object, "\n")) return;
    _WriteValue(object, value, true, false, true);
    _Text(object, "\n");
    return;
  }
  _WriteValue(object, value, true, false, false);
  // A hex dump already ends its line, so a second newline would leave a blank one. The "%D"
  // template has no line end and still needs it.
  const bool dumpEndsLine = value && kind == ValueKind::Data && !_IsTemplate(object, true);
  if (!dumpEndsLine) _Text(object, "\n");
}

int32_t PrintFConvert_Object(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const Value* value = va_arg(args->list, const Value*);
  if (!value) return PrintFWriteText(context, format, "<<NULL>>", 8);
  switch (value->kind()) {
    case ValueKind::Boolean: {
      PrintFApplyQuotes(format);
      const bool flag = value->asBoolean()->value();
      return PrintFWriteText(context, format, flag ? "true" : "false", flag ? 4 : 5);
    }
    case ValueKind::Number: {
      int64_t exact = 0;
      // A number such as 1.5 or UINT64_MAX fails the whole conversion here, although inside a
      // container it would print through "%f".
      if (!value->asNumber()->exactInt64(&exact)) return kMXPStatus_UnusableValue;
      PrintFApplyQuotes(format);
      // The longest text, -9223372036854775808, takes 20 characters plus the NUL.
      char work[24];
      int length = std::snprintf(work, sizeof(work), "%lld", static_cast<long long>(exact));
      return PrintFWriteText(context, format, work, static_cast<size_t>(length));
    }
    case ValueKind::String: {
      PrintFApplyQuotes(format);
      std::string_view text = value->asString()->view();
      size_t length = text.size();
      if (format->flags & kPrintFFlag_PrecisionGiven) {
        length = std::min<uint64_t>(length, format->precision);
        // The byte limit may split a character: "h\xC3\xA9llo" at precision 2 leaves a lone lead
        // byte, which is dropped, giving "h".
        length = PrintFUTF8DropIncompleteTail(text.data(), length);
      }
      return PrintFWriteText(context, format, text.data(), length);
    }
    default: {
      // The field width serves as the starting indentation level, not as padding.
      PrintFObjectContext object = {context, format, format->fieldWidth, 0, 0};
      PrintFWriteObject(&object, value, true, false);
      // Arrays and dictionaries end at their closing bracket, so the line end is added here. Data
      // dumps bring their own, and dates get none.
      if (!object.error && (value->isArray() || value->isDictionary())) _Text(&object, "\n");
      return object.error ? object.error : object.count;
    }
  }
}
