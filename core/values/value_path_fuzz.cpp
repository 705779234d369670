// Range lists, typed key paths and setter paths from arbitrary text. The
// first byte picks the parser; the rest is the text. Key paths run on the
// settings fixture with a fixed list of int arguments, so only paths whose
// arguments are all "[*]" indexes (at most four) are read; the others would
// take arguments of other types.
#include "core/values/cf_typed_value.h"
#include "core/values/cf_value_at_path.h"
#include "core/values/range_list.h"
#include "testing/fixtures/settings_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void _RangeList(const std::string& text) {
  wb::ValuePtr array;
  if (RangeList_CreateArrayFromString(text.c_str(), &array) != kMXPStatus_NoError) return;
  for (const wb::ValuePtr& entry : array->asArray()->items()) {
    int64_t begin = -1, end = -1;
    if (CFDictionaryGetTypedValue(entry.get(), &begin, "begin:int64") ||
        CFDictionaryGetTypedValue(entry.get(), &end, "end:int64") || begin < 0 || begin > end ||
        end > UINT32_MAX) {
      std::abort();
    }
  }
  if (RangeList_CompareSpans(text.c_str(), text.c_str()) != kMXPStatus_NoError) std::abort();
  const MXPStatus overlap = RangeList_CheckOverlap(text.c_str(), text.c_str());
  if (overlap != (array->asArray()->empty() ? kMXPStatus_NoError : kMXPStatus_InUse)) std::abort();
}

// True when every argument the path would take is an int.
bool _TakesOnlyIndexes(std::string_view path) {
  const std::string_view segments = path.substr(0, path.find(':'));
  const std::string_view type = path.substr(segments.size());
  if (path.find('%') != std::string_view::npos || type.find('*') != std::string_view::npos) return false;
  size_t stars = 0;
  for (size_t at = segments.find("[*]"); at != std::string_view::npos; at = segments.find("[*]", at + 1)) ++stars;
  return stars <= 4;
}

void _TypedRead(const wb::Value& root, const std::string& path) {
  if (!_TakesOnlyIndexes(path)) return;
  CFDictionaryGetTypedValue(&root, nullptr, path.c_str(), 1, 0, 1, 0);
}

void _SetAtPath(const wb::Value& root, const std::string& path) {
  wb::ValuePtr copy = wb::ValueDeepCopy(&root, wb::Mutability::MutableContainers);
  auto value = wb::MakeNumber(7);
  CFSetValueAtPath(copy.get(), path.c_str(), value.get());
  CFSetValueAtPath(copy.get(), path.c_str(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const wb::Ref<wb::Dictionary> settings = wb::testing::MakeSettingsFixture(2, 4);
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: _RangeList(text); break;
    case 1: _TypedRead(*settings, text); break;
    case 2: _SetAtPath(*settings, text); break;
  }
  return 0;
}
