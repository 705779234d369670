/*
 * Checks the compiled descriptor table against a text listing in the test data, one line per row.
 * CheckRowsAgainstListing calls _CheckRow with a row, the text fields of its line and a location
 * for messages. The fields are read by position, so the listing's columns and the indexes used
 * here must change together.
 */
#include "device/properties/property_info.h"
#include "device/mxp/table_listing_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing_support::CheckRowsAgainstListing;
using wb::testing_support::ListingCodeText;
using wb::testing_support::ListingNumber;

// A code of 0 becomes empty text, so a row that needs no feature matches an empty column.
std::string _FeatureText(MXPPropertyCode code) { return code ? ListingCodeText(code) : std::string(); }

// The listing's name for a row's procedure: "-" for none, "accepts all" for
// the validator that reports nothing.
std::string _ProcText(const char* name) {
  if (!name) return "-";
  if (std::string(name) == kPropertyValidator_AcceptsAll) return "accepts all";
  return name;
}

void _CheckRow(const PropertyInfo& row, const std::vector<std::string>& f, const std::string& where) {
  // The position is the row's address minus the start of the table, so the row must be a reference
  // into the table and not a copy.
  EXPECT_EQ(ListingNumber(f[0], where), static_cast<uint32_t>(&row - PropertyInfoTable().data()))
      << where << ": position in the listing";
  EXPECT_EQ(ListingCodeText(row.code), f[1]) << where << ": code";
  // An equals sign stands for the row's own code; otherwise the column holds a number, such as 0
  // for a derived row.
  if (f[2] == "=") {
    EXPECT_EQ(ListingCodeText(row.deviceCode), f[1]) << where << ": device code";
  } else {
    EXPECT_EQ(row.deviceCode, ListingNumber(f[2], where)) << where << ": device code";
  }
  EXPECT_EQ(row.valueType, ListingNumber(f[3], where)) << where << ": value type";
  EXPECT_EQ(row.uiType, ListingNumber(f[4], where)) << where << ": UI type";
  EXPECT_EQ(row.minimum, ListingNumber(f[5], where)) << where << ": minimum";
  EXPECT_EQ(row.maximum, ListingNumber(f[6], where)) << where << ": maximum";
  EXPECT_EQ(row.flags, ListingNumber(f[7], where)) << where << ": flags";
  EXPECT_EQ(row.inputFormat, ListingNumber(f[8], where)) << where << ": input format";
  EXPECT_EQ(_FeatureText(row.requiredFeature), f[9]) << where << ": required feature";
  EXPECT_EQ(_ProcText(row.validatorName), f[10]) << where << ": validator";
  EXPECT_EQ(_ProcText(row.allowedValuesName), f[11]) << where << ": allowed values";
}

// testdata/descriptor_rows.txt: every column of every row, in table order.
TEST(PropertyInfoTable, EveryRowMatchesTheListing) {
  CheckRowsAgainstListing(PropertyInfoTable(), WB_TEST_DATA_DIR "/descriptor_rows.txt", 12, 1, _CheckRow);
}

}  // namespace
