/*
 * Checks the built-in product and problem-code tables, and the fallback that reads family and port
 * count from cached identity information. The fixture owns a fake identity source that knows
 * product 121 alone; a test registers it when it wants the fallback to answer, and teardown
 * unregisters it. The problem-code test needs no such source and runs without the fixture.
 */
#include "device/mxp/mxp_product_table.h"

#include "core/platform/product_data_service.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using wb::Dictionary;
using wb::Number;
using wb::Ref;

// Builds the nested shape the lookup reads: the numbers sit under "productEntry", not at the top
// level. Null stands for a product without cached information.
Ref<Dictionary> CopyIdentityOf121(uint32_t productID) {
  if (productID != 121) return nullptr;
  Ref<Dictionary> entry = Dictionary::create();
  entry->set("productFamily", Number::create(9));
  entry->set("ethernetPortCount", Number::create(3));
  Ref<Dictionary> info = Dictionary::create();
  info->set("productEntry", entry);
  return info;
}

class ProductTableTest : public ::testing::Test {
 protected:
  // GoogleTest calls TearDown before the fixture's members are destroyed, so the registered
  // pointer is dropped while m_cache still exists.
  void TearDown() override { ProductDataService_Register(nullptr); }
  const ProductDataService m_cache{nullptr, CopyIdentityOf121};
};

TEST_F(ProductTableTest, KnownRowsGiveTheirValues) {
  struct { uint32_t id; uint32_t family; uint8_t ports; const char* name; } cases[] = {
      {1, 2, 2, "Base Station"}, {106, 6, 4, "Wavebox Vaultbox"}, {115, 10, 2, "Base Station"},
      {118, 12, 0, "Base Station"}, {120, 7, 4, "Base Station"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(MXPProduct_IsKnownProductID(c.id));
    EXPECT_EQ(MXPProduct_GetProductFamily(c.id), c.family);
    EXPECT_EQ(MXPProduct_GetEthernetPortCount(c.id), c.ports);
    EXPECT_STREQ(MXPProduct_GetName(c.id), c.name);
  }
  // A null text means a known row without that text, whereas "<unknown>" means no row at all;
  // callers must handle both.
  EXPECT_EQ(MXPProduct_GetModelDescription(104), nullptr);
  EXPECT_EQ(MXPProduct_GetModelTag(104), nullptr);
  EXPECT_STREQ(MXPProduct_GetModelDescription(999), "<unknown>");
  EXPECT_STREQ(MXPProduct_GetModelTag(999), "<unknown>");
}

TEST_F(ProductTableTest, UnknownProductReadsTheIdentityInformation) {
  EXPECT_FALSE(MXPProduct_IsKnownProductID(121));
  EXPECT_STREQ(MXPProduct_GetName(121), "Base Station");
  EXPECT_EQ(MXPProduct_GetProductFamily(121), 0u);  // nothing registered yet
  EXPECT_EQ(MXPProduct_GetEthernetPortCount(121), 0);
  ProductDataService_Register(&m_cache);
  // The same ID gave 0 before the registration, so an earlier miss must not be remembered.
  EXPECT_EQ(MXPProduct_GetProductFamily(121), 9u);
  EXPECT_EQ(MXPProduct_GetEthernetPortCount(121), 3);
  EXPECT_EQ(MXPProduct_GetProductFamily(122), 0u);  // no bundle cached for it
  EXPECT_FALSE(MXPProduct_IsKnownProductID(0));
  EXPECT_EQ(MXPProduct_GetProductFamily(0), 0u);
}

TEST(ProblemCodeTable, IgnorableAndKnown) {
  struct { const char code[5]; bool known; bool ignorable; } cases[] = {
      {"pubP", true, true}, {"waNL", true, true}, {"6rEr", true, true}, {"unkn", true, false},
      {"raHN", true, false}, {"anyP", true, false}, {"zzzz", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // MXPCode takes five characters here, the last being the zero that ends a string literal.
    MXPPropertyCode code = MXPCode({c.code[0], c.code[1], c.code[2], c.code[3], 0});
    EXPECT_EQ(MXPProblemCode_IsKnown(code), c.known);
    EXPECT_EQ(MXPProblemCode_IsIgnorable(code), c.ignorable);
  }
}

}  // namespace
