/*
 * Exercises the product bundle cache against real files: property lists are written into a
 * temporary cache directory, then read back through the cache functions, the product table and the
 * localized names. The fixture redirects the cache directory and registers the cache as product
 * data service before each test, which is how the general lookups come to see the bundles. Bundles
 * must be written before the lookups that expect them.
 */
#include "update/wb_data_cache.h"

#include "core/platform/localized_strings.h"
#include "core/values/property_list_file.h"
#include "device/mxp/mxp_product_table.h"
#include "core/platform/product_data_service.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

namespace {

using wb::Dictionary;
using wb::Number;
using wb::Ref;
using wb::String;

class DataCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_home.isValid());
    // The old value is copied into a string because the pointer from getenv may not survive the
    // setenv below.
    const char* old = getenv("XDG_CACHE_HOME");
    if (old) m_oldCacheHome = old;
    setenv("XDG_CACHE_HOME", m_home.path().toStdString().c_str(), 1);
    WBDataCache_RegisterProductDataService();
  }
  void TearDown() override {
    ProductDataService_Register(nullptr);
    // An empty saved string stands for a variable that was not set, so it is removed rather than
    // restored.
    if (m_oldCacheHome.empty()) unsetenv("XDG_CACHE_HOME");
    else setenv("XDG_CACHE_HOME", m_oldCacheHome.c_str(), 1);
  }
  // A cached bundle of product 121 with its identity information and names.
  void writeBundle() {
    std::string resources = WBDataCache_CopyBundlePath(121) + "/Resources";
    std::filesystem::create_directories(resources);
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("productFamily", Number::create(9));
    entry->set("ethernetPortCount", Number::create(3));
    Ref<Dictionary> info = Dictionary::create();
    info->set("productEntry", entry);
    ASSERT_EQ(CFPropertyListWriteToFile(*info, "xml1", (resources + "/IdentityInfo.plist").c_str()), 0);
    Ref<Dictionary> strings = Dictionary::create();
    strings->set("longProductName", String::create("Wavebox Hub Pro"));
    ASSERT_EQ(CFPropertyListWriteToFile(*strings, "xml1", (resources + "/Localizable.plist").c_str()), 0);
  }

  // Each test gets its own fixture object, so it starts with an empty directory, which is deleted
  // with the object after TearDown.
  QTemporaryDir m_home;
  std::string m_oldCacheHome;
};

TEST_F(DataCacheTest, EmptyCacheAnswersNone) {
  EXPECT_FALSE(WBDataCache_GetBundleForProductID(121));
  EXPECT_FALSE(WBDataCache_GetIdentityInfo(121));
  EXPECT_FALSE(WBDataCache_GetBundleForProductID(0));
  EXPECT_EQ(MXPProduct_GetProductFamily(121), 0u);
  // With no bundle to supply a name, a generic one is expected.
  EXPECT_EQ(ProductName_CopyLocalized(121, 1, true)->str(), "Wavebox Base Station");
}

TEST_F(DataCacheTest, CachedBundleNamesAndDescribesItsProduct) {
  writeBundle();
  ASSERT_TRUE(WBDataCache_GetBundleForProductID(121));
  EXPECT_EQ(MXPProduct_GetProductFamily(121), 9u);
  EXPECT_EQ(MXPProduct_GetEthernetPortCount(121), 3);
  EXPECT_EQ(ProductName_CopyLocalized(121, 1, true)->str(), "Wavebox Hub Pro");
  // The bundle has no short name: it answers the key, which counts as none.
  EXPECT_EQ(ProductName_CopyLocalized(121, 1, false)->str(), "Base Station");
  EXPECT_FALSE(WBDataCache_GetIdentityInfo(0));
}

}  // namespace

namespace {

// Supported products, and the one case that is not: a cached bundle that
// asks for a newer program than this one, or that has no identity information.
TEST_F(DataCacheTest, ProductIsSupportedUnlessItsBundleNeedsANewerProgram) {
  // A null minimum leaves the version key out but still writes the identity file, which differs
  // from having no file at all.
  auto writeIdentity = [](uint32_t product, const char* minimum) {
    std::string resources = WBDataCache_CopyBundlePath(product) + "/Resources";
    std::filesystem::create_directories(resources);
    Ref<Dictionary> info = Dictionary::create();
    if (minimum) info->set("minimumLibConfigVersion", String::create(minimum));
    ASSERT_EQ(CFPropertyListWriteToFile(*info, "xml1", (resources + "/IdentityInfo.plist").c_str()), 0);
  };
  writeIdentity(121, "99.0");
  writeIdentity(122, "0.1");
  writeIdentity(123, nullptr);
  std::filesystem::create_directories(WBDataCache_CopyBundlePath(124));  // a bundle without identity information
  writeIdentity(120, "99.0");  // a built-in product never uses the cache
  // Products 0 and 125 have no bundle and count as supported. Product 123 has identity information
  // without a minimum and passes, while 124 has only a directory and fails.
  struct Case {
    uint32_t product;
    bool supported;
  } cases[] = {{0, true}, {120, true}, {121, false}, {122, true}, {123, true}, {124, false}, {125, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(WBDataCache_IsProductIDSupported(c.product), c.supported);
    // The registered service must give the same answer as the direct call.
    EXPECT_EQ(ProductDataService_IsProductIDSupported(c.product), c.supported);
  }
  // Without a service the answer falls back to supported, so 121 changes from false to true
  // although its bundle is still on disk.
  ProductDataService_Register(nullptr);
  EXPECT_TRUE(ProductDataService_IsProductIDSupported(121));
}

}  // namespace
