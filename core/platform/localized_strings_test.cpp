#include "core/platform/localized_strings.h"

#include "core/platform/product_data_service.h"

#include <gtest/gtest.h>

namespace {

using wb::Ref;
using wb::String;

Ref<String> CopyBundleName(uint32_t productID, const char* key) {
  if (productID == 121) return String::create(std::string(key) == "longProductName" ? "Wavebox Hub Pro" : "Hub Pro");
  if (productID == 122) return String::create(key);  // a bundle without the name answers the key
  return nullptr;
}

class ProductNameTest : public ::testing::Test {
 protected:
  void SetUp() override { ProductDataService_Register(&m_cache); }
  void TearDown() override { ProductDataService_Register(nullptr); }
  const ProductDataService m_cache{CopyBundleName, nullptr};
};

TEST_F(ProductNameTest, TablesThenBundleThenGenericName) {
  struct { uint32_t id; int32_t kind; bool isLong; const char* expected; } cases[] = {
      {120, 1, true, "Wavebox Hub (model 120)"},
      {120, 1, false, "Wavebox Hub"},
      {121, 1, true, "Wavebox Hub Pro"},           // unknown to the tables: the bundle names it
      {121, 3, false, "Hub Pro"},                  // certified accessories skip the tables
      {120, 4, true, "Wavebox Base Station"},      // ... and fall back to the generic name
      {122, 1, false, "Base Station"},             // an answer equal to the key is none
      {999, 2, true, "Wavebox Sonacast Receiver"},
      {999, 2, false, "Sonacast"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ProductName_CopyLocalized(c.id, c.kind, c.isLong)->str(), c.expected);
  }
  EXPECT_EQ(ProductName_CopyLong(120, 1)->str(), "Wavebox Hub (model 120)");
}

TEST(LocalizedStrings, MissingKeysAndTables) {
  EXPECT_EQ(LocString_SettingValueName("syWV", 4242)->str(), "");
  EXPECT_EQ(LocString_FromTable("noSuchKey", "WaveboxSettings")->str(), "noSuchKey");
  EXPECT_EQ(LocString_FromTable("syWV.0", "NoSuchTable")->str(), "syWV.0");
}

}  // namespace
