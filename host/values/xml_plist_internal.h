#pragma once
// Text forms of the XML property-list leaves (integer, real, date, data) and
// the check of string text, shared by the XML reader, the writer and their
// test. Plain functions without state. Parsers accept surrounding XML
// whitespace and return the statuses documented in xml_plist.h.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// Decimal or 0x-hexadecimal with an optional sign, from -2^63 to 2^64 - 1.
MXPStatus XMLPlist_ParseInteger(std::string_view text, Ref<Number>* out);
// Decimal or exponent notation, or "nan", "inf", "-inf" (any case, also
// "infinity").
MXPStatus XMLPlist_ParseReal(std::string_view text, double* out);
// "YYYY-MM-DDTHH:MM:SSZ", years 1 to 9999.
MXPStatus XMLPlist_ParseDate(std::string_view text, double* secondsSince2001);
// Standard base64 with padding; whitespace anywhere is skipped.
MXPStatus XMLPlist_DecodeBase64(std::string_view text, std::vector<uint8_t>* out);

// Each appends to *out.
void XMLPlist_FormatInteger(const Number& number, std::string* out);
// The shortest text that reads back to the same double; "nan", "inf", "-inf".
void XMLPlist_FormatReal(double value, std::string* out);
// Whole seconds, rounded towards the past.
MXPStatus XMLPlist_FormatDate(double secondsSince2001, std::string* out);
void XMLPlist_EncodeBase64(std::span<const uint8_t> bytes, std::string* out);

// Whether `utf8` can be written as XML character data: valid UTF-8 holding
// only characters XML 1.0 allows. *hasCR tells whether it holds a carriage
// return, which an XML reader would turn into a line feed unless escaped.
MXPStatus XMLPlist_CheckText(std::string_view utf8, bool* hasCR);

}  // namespace wb
