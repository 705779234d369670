// Fuzz target of the XML property-list reader. Whatever it accepts must write,
// read back equal, and write again to the same bytes.
#include "host/values/xml_plist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// NaN is the one value that is not equal to itself.
bool _HoldsNaN(const wb::Value& value) {
  if (const wb::Number* number = value.asNumber()) return number->isReal() && std::isnan(number->doubleValue());
  if (const wb::Array* array = value.asArray()) {
    for (const wb::ValuePtr& item : *array) {
      if (_HoldsNaN(*item)) return true;
    }
  }
  if (const wb::Dictionary* dictionary = value.asDictionary()) {
    for (const auto& entry : *dictionary) {
      if (_HoldsNaN(*entry.value)) return true;
    }
  }
  return false;
}

[[noreturn]] void _Fail(const char* what, MXPStatus status) {
  std::fprintf(stderr, "### xml plist round trip: %s (%d)\n", what, status);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wb::ValuePtr first;
  if (wb::PropertyList_ReadXML({data, size}, wb::Mutability::Immutable, &first) != kMXPStatus_NoError) return 0;
  std::vector<uint8_t> written;
  MXPStatus status = wb::PropertyList_WriteXML(*first, &written);
  if (status != kMXPStatus_NoError) _Fail("an accepted value does not write", status);
  wb::ValuePtr second;
  status = wb::PropertyList_ReadXML(written, wb::Mutability::MutableContainersAndLeaves, &second);
  if (status != kMXPStatus_NoError) _Fail("written document does not read", status);
  if (!first->equals(*second) && !_HoldsNaN(*first)) _Fail("value changed", 0);
  std::vector<uint8_t> rewritten;
  status = wb::PropertyList_WriteXML(*second, &rewritten);
  if (status != kMXPStatus_NoError || rewritten != written) _Fail("second writing differs", status);
  return 0;
}
