#pragma once
// Test support for checking a built-in table row by row against a checked-in
// listing: one row per line, fields separated by tabs, lines starting with
// '#' skipped. Header-only; used only by tests.
#include "device/mxp/mxp_property_table.h"
#include "device/mxp/mxp_types.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace wb::testing_support {

struct ListingRow {
  int line;  // 1-based line of the file, for messages
  std::vector<std::string> fields;
};

// The rows of the listing; a file that cannot be read adds a failure and gives none.
inline std::vector<ListingRow> ReadTableListing(const std::string& path) {
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::vector<ListingRow> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.empty() || text[0] == '#') continue;
    ListingRow row{line, {}};
    size_t start = 0;
    for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1) {
      row.fields.push_back(text.substr(start, tab - start));
    }
    row.fields.push_back(text.substr(start));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A number written in decimal or as "0x" and hex digits; an empty field is 0.
// A malformed field adds a failure naming `where`.
inline uint32_t ListingNumber(const std::string& field, const std::string& where) {
  if (field.empty()) return 0;
  const bool hex = field.size() > 2 && field[0] == '0' && field[1] == 'x';
  const char* first = field.data() + (hex ? 2 : 0);
  const char* last = field.data() + field.size();
  uint32_t value = 0;
  auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  if (error != std::errc() || end != last) ADD_FAILURE() << where << ": \"" << field << "\" is not a number";
  return value;
}

// The text form a listing uses for a code: its four characters, or "0x" and
// eight hex digits when a byte is not printable (a zero first byte).
inline std::string ListingCodeText(MXPPropertyCode code) {
  char text[5];
  MXPPropertyCode_ToCString(code, text);
  for (int i = 0; i < 4; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) {
      char hex[11];
      std::snprintf(hex, sizeof hex, "0x%08X", code);
      return hex;
    }
  }
  return text;
}

// Checks that `table` has as many rows as the listing and hands each row to
// `check` (row, fields, where) with its listing line's fields and a "where"
// text naming the row by position and by the listing's field `nameField`.
template <class Row, class Check>
void CheckRowsAgainstListing(std::span<const Row> table, const std::string& path, size_t fieldCount,
                             size_t nameField, Check check) {
  const auto listing = ReadTableListing(path);
  ASSERT_EQ(table.size(), listing.size()) << "rows in the table and in " << path;
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& fields = listing[i].fields;
    ASSERT_EQ(fields.size(), fieldCount) << path << " line " << listing[i].line;
    check(table[i], fields, "row " + std::to_string(i) + " \"" + fields[nameField] + "\"");
  }
}

}  // namespace wb::testing_support
