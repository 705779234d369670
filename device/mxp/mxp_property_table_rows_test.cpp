/*
 * Compares the compiled property table with a text listing, row by row and in order, so a change
 * to a row's code, type or flags, or to the row order, needs the same change in the listing.
 */
#include "device/mxp/mxp_property_table.h"
#include "device/mxp/table_listing_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing_support::CheckRowsAgainstListing;
using wb::testing_support::ListingCodeText;
using wb::testing_support::ListingNumber;

// testdata/protocol_property_rows.txt: code, type, flags of every row in table order.
TEST(MXPPropertyTable, EveryRowMatchesTheListing) {
  CheckRowsAgainstListing(MXPPropertyTable(), WB_TEST_DATA_DIR "/protocol_property_rows.txt", 3, 0,
                          [](const MXPPropertyInfo& row, const std::vector<std::string>& f, const std::string& where) {
                            // The code is compared as text, the other two fields as parsed
                            // numbers; `where` marks the failing row.
                            EXPECT_EQ(ListingCodeText(row.code), f[0]) << where << ": code";
                            EXPECT_EQ(row.type, ListingNumber(f[1], where)) << where << ": type";
                            EXPECT_EQ(row.flags, ListingNumber(f[2], where)) << where << ": flags";
                          });
}

}  // namespace
