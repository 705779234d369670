#pragma once
// Test code only: the XML property-list reader over QXmlStreamReader that the
// product's byte reader replaced. Same contract as PropertyList_ReadXML
// (host/values/xml_plist.h); the differential test compares the two.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <span>

namespace wb::testing {

MXPStatus XMLPlistReference_Read(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out);

// Whether two values read from one document are the same: equal kinds,
// representations and mutability throughout, dictionary entries in the same
// order, and NaN the same as NaN.
bool XMLPlistReference_SameValue(const Value& a, const Value& b);

}  // namespace wb::testing
