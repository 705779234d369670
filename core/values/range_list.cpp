/*
 * Text is parsed into a vector of inclusive ranges, which the public functions turn into an array,
 * compare by span or test for overlap. Each public function runs its work inside _Guarded, so an
 * allocation failure comes back as a status instead of an exception. Parse errors are logged
 * together with the text by _ParseLogged and passed on unchanged. Nothing is kept between calls.
 */
#include "core/values/range_list.h"

#include "core/log/log.h"
#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"

#include <cstdint>
#include <new>
#include <vector>

WB_LOG_CATEGORY_DEFINE(range_list, "RangeList", kLogLevelOff, 0);

namespace {

// Both ends are inclusive, so the single number 7 is {7, 7}. Ranges parsed from text have begin <=
// end.
struct Range {
  int64_t begin;
  int64_t end;
};

bool _IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool _IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* _SkipSpace(const char* p) {
  while (_IsSpace(*p)) ++p;
  return p;
}

// Ranges are 32-bit numbers; a longer one is refused rather than wrapped.
MXPStatus _ReadNumber(const char** cursor, int64_t* out) {
  // Works on a copy, so the caller's cursor and number change only on success.
  const char* p = *cursor;
  if (!_IsDigit(*p)) return kMXPStatus_Malformed;
  int64_t value = 0;
  for (; _IsDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // Tested after every digit, so `value` is at most 4294967295 before the next multiplication
    // and the result, at most 42949672959, fits easily in 64 bits.
    if (value > UINT32_MAX) return kMXPStatus_OutOfRange;
  }
  *cursor = p;
  *out = value;
  return kMXPStatus_NoError;
}

MXPStatus _Parse(const char* text, std::vector<Range>* out) {
  if (!text) return kMXPStatus_BadArgument;
  const char* p = _SkipSpace(text);
  // Each pass starts on a character that is not white space, so empty or blank text gives an empty
  // list. For "5-1, 7" the first pass stores {1, 5} and stops at the 7; the second stores {7, 7}.
  while (*p) {
    int64_t first;
    if (MXPStatus status = _ReadNumber(&p, &first)) return status;
    int64_t second = first;
    p = _SkipSpace(p);
    if (*p == '-') {
      p = _SkipSpace(p + 1);
      if (MXPStatus status = _ReadNumber(&p, &second)) return status;
      p = _SkipSpace(p);
    }
    // Takes at most one comma: in "1,,2" the second one reaches _ReadNumber and is malformed. A
    // comma after the last item is accepted, since the loop then ends.
    if (*p == ',') ++p;
    p = _SkipSpace(p);
    out->push_back(first <= second ? Range{first, second} : Range{second, first});
  }
  return kMXPStatus_NoError;
}

MXPStatus _ParseLogged(const char* text, std::vector<Range>* out) {
  const MXPStatus status = _Parse(text, out);
  if (status) WB_LOG(range_list, kLogLevelError, "### range list '%s': %d\n", text ? text : "(none)", status);
  return status;
}

// Touching ends count: 100-200 and 200-300 overlap because 200 <= 200, while 100-200 and 201-300
// do not.
bool _Overlap(const Range& a, const Range& b) { return a.begin <= b.end && b.begin <= a.end; }

MXPStatus _CheckOverlap(const std::vector<Range>& ranges, const std::vector<Range>& others) {
  // Compares every pair until one overlaps, so neither list has to be sorted. An empty list
  // overlaps nothing.
  for (const Range& range : ranges) {
    for (const Range& other : others) {
      if (_Overlap(range, other)) return kMXPStatus_InUse;
    }
  }
  return kMXPStatus_NoError;
}

// The lists' vectors and values are allocated; running out is a status.
template <class Body>
MXPStatus _Guarded(const char* operation, Body body) {
  // The body runs before this function returns, so the lambdas below can capture their parameters
  // by reference.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    WB_LOG(range_list, kLogLevelError, "### %s: no memory\n", operation);
    return kMXPStatus_NoMemory;
  }
}

MXPStatus _CreateArray(const char* text, wb::ValuePtr* outArray) {
  std::vector<Range> ranges;
  if (MXPStatus status = _ParseLogged(text, &ranges)) return status;
  // Comes after parsing, so a call without an output still validates the text.
  if (!outArray) return kMXPStatus_NoError;
  // Filled locally and handed over only at the end, so a failure leaves the caller's value
  // untouched.
  auto array = wb::Array::create(true, ranges.size());
  // 64-bit arguments keep every 32-bit unsigned number as it was written.
  for (const Range& range : ranges) {
    if (MXPStatus status = CFSetWithFormat(array.get(), "{begin=%lliend=%lli}", static_cast<long long>(range.begin),
                                           static_cast<long long>(range.end))) {
      return status;
    }
  }
  *outArray = std::move(array);
  return kMXPStatus_NoError;
}

MXPStatus _CompareSpans(const char* text, const char* otherText) {
  std::vector<Range> ranges, others;
  if (MXPStatus status = _ParseLogged(text, &ranges)) return status;
  if (MXPStatus status = _ParseLogged(otherText, &others)) return status;
  // Must precede the loop, which uses one index for both vectors.
  if (ranges.size() != others.size()) return kMXPStatus_CountMismatch;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Only the lengths matter: 1-5 and 10-14 both give 4.
    if (ranges[i].end - ranges[i].begin != others[i].end - others[i].begin) return kMXPStatus_OutOfRange;
  }
  return kMXPStatus_NoError;
}

MXPStatus _CheckOverlapOfTexts(const char* text, const char* otherText) {
  // Both are checked before any parsing, so a missing list is reported even when the other is
  // malformed.
  if (!text || !otherText) {
    WB_LOG(range_list, kLogLevelError, "### range overlap: missing list\n");
    return kMXPStatus_BadArgument;
  }
  std::vector<Range> ranges, others;
  // When both texts are malformed, this one's status is returned.
  if (MXPStatus status = _ParseLogged(otherText, &others)) return status;
  if (MXPStatus status = _ParseLogged(text, &ranges)) return status;
  return _CheckOverlap(ranges, others);
}

MXPStatus _CheckOverlapWithArray(const char* text, const wb::Value* rangeArray) {
  if (!text || !rangeArray) {
    WB_LOG(range_list, kLogLevelError, "### range overlap: missing %s\n", text ? "array" : "list");
    return kMXPStatus_BadArgument;
  }
  const wb::Array* array = rangeArray->asArray();
  if (!array) {
    WB_LOG(range_list, kLogLevelError, "### range overlap: ranges are not an array\n");
    return kMXPStatus_WrongKind;
  }
  std::vector<Range> ranges;
  if (MXPStatus status = _ParseLogged(text, &ranges)) return status;
  std::vector<Range> others;
  others.reserve(array->count());
  for (const wb::ValuePtr& entry : array->items()) {
    Range range;
    MXPStatus status = CFDictionaryGetTypedValue(entry.get(), &range.begin, "begin:int64");
    if (!status) status = CFDictionaryGetTypedValue(entry.get(), &range.end, "end:int64");
    if (status) {
      // One range is stored per entry read, so the size is the index of the failing entry.
      WB_LOG(range_list, kLogLevelError, "### range overlap: entry %zu: %d\n", others.size(), status);
      return status;
    }
    others.push_back(range);
  }
  return _CheckOverlap(ranges, others);
}

}  // namespace

MXPStatus RangeList_CreateArrayFromString(const char* text, wb::ValuePtr* outArray) {
  return _Guarded("range list", [&] { return _CreateArray(text, outArray); });
}

MXPStatus RangeList_CompareSpans(const char* text, const char* otherText) {
  return _Guarded("range spans", [&] { return _CompareSpans(text, otherText); });
}

MXPStatus RangeList_CheckOverlap(const char* text, const char* otherText) {
  return _Guarded("range overlap", [&] { return _CheckOverlapOfTexts(text, otherText); });
}

MXPStatus RangeList_CheckOverlapWithArray(const char* text, const wb::Value* ranges) {
  return _Guarded("range overlap", [&] { return _CheckOverlapWithArray(text, ranges); });
}
