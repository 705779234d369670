// Fuzz target of the binary property-list reader. Whatever it accepts must
// write, read back equal, and write again to the same bytes: the writer is
// deterministic and keeps every representation (5 and 5.0, NaN bits, -0.0),
// so equal bytes also show that no representation changed.
#include "host/values/binary_plist.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void _Fail(const char* what, MXPStatus status) {
  std::fprintf(stderr, "binary_plist_fuzz: %s (%d)\n", what, status);
  std::abort();
}

// NaN is the one value unequal to itself; for it the bytes alone decide.
bool _HasNaN(const wb::Value& value) {
  if (const wb::Number* number = value.asNumber()) return number->doubleValue() != number->doubleValue();
  if (const wb::Date* date = value.asDate()) return date->secondsSince2001() != date->secondsSince2001();
  if (const wb::Array* array = value.asArray()) {
    for (const auto& item : *array) {
      if (_HasNaN(*item)) return true;
    }
  }
  if (const wb::Dictionary* dictionary = value.asDictionary()) {
    for (const auto& entry : *dictionary) {
      if (_HasNaN(*entry.value)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const auto mutability = static_cast<wb::Mutability>(size % 3);
  wb::ValuePtr value;
  if (wb::PropertyList_ReadBinary(input, mutability, &value) != kMXPStatus_NoError) return 0;

  std::vector<uint8_t> first;
  MXPStatus status = wb::PropertyList_WriteBinary(*value, &first);
  if (status != kMXPStatus_NoError) _Fail("a value read could not be written", status);
  wb::ValuePtr again;
  status = wb::PropertyList_ReadBinary(first, wb::Mutability::Immutable, &again);
  if (status != kMXPStatus_NoError) _Fail("written bytes could not be read", status);
  if (!_HasNaN(*value) && !wb::ValueEquals(value.get(), again.get())) _Fail("values differ", 0);
  std::vector<uint8_t> second;
  status = wb::PropertyList_WriteBinary(*again, &second);
  if (status != kMXPStatus_NoError) _Fail("a value read back could not be written", status);
  if (first != second) _Fail("round trip changed the value", 0);
  return 0;
}
