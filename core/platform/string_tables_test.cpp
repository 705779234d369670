#include "core/platform/string_table_test_support.h"

#include "core/platform/localized_strings.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace wb::testing;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

const std::filesystem::path kTestData = WB_TEST_DATA_DIR "/string_tables";
const std::filesystem::path kResources = WB_SOURCE_DIR "/resources";

TEST(StringTablePlaceholders, KindsInArgumentOrder) {
  struct { const char* text; const char* placeholders; } cases[] = {
      {"plain", ""},
      {"%@’s %@", "@@"},
      {"%d of %lu, %ld", "dud"},
      {"%2$@ before %1$d", "d@"},
      {"%1$@ and %1$@", "@"},
      {"100% sure, 50%% off", ""},
      {"%1$@ and %@", "!"},   // positional and plain mixed
      {"%2$@", "!"},          // the first argument left out
      {"%1$@ %1$d", "!"},     // one argument of two kinds
  };
  for (const auto& c : cases) EXPECT_EQ(StringTable_Placeholders(c.text), c.placeholders) << c.text;
}

// The checks find each fault of a small faulty table, and nothing in its sound entries.
TEST(StringTableChecks, ReportEachFault) {
  const StringTableFile table = StringTable_Read(kTestData / "faulty/strings/Faulty.plist");
  EXPECT_EQ(table.texts.size(), 7u);
  EXPECT_THAT(StringTable_Problems(table, StringTable_ReadFormats(kTestData / "faulty/formats.txt")),
              UnorderedElementsAre("Faulty empty: empty text", "Faulty itself: text equal to its key",
                                   "Faulty filled: placeholders \"@d\", callers fill \"@u\"",
                                   "Faulty unlisted: placeholders \"@\", callers fill \"\"",
                                   "Faulty missing: format listed but no entry"));
  const StringTableFile twice = StringTable_Read(kTestData / "faulty/strings/Twice.plist");
  ASSERT_EQ(twice.problems.size(), 2u);
  EXPECT_EQ(twice.problems[0], "Twice twice: duplicate key");
  const StringTableFile missing = StringTable_Read(kTestData / "faulty/strings/NoSuchTable.plist");
  ASSERT_EQ(missing.problems.size(), 1u);
  EXPECT_NE(missing.problems[0].find("does not parse"), std::string::npos);
}

// Every shipped table is sound, and each format text takes what its callers fill.
TEST(StringTables, ShippedTablesAreSound) {
  const auto tables = StringTable_ReadAll(kResources);
  ASSERT_TRUE(tables.count("WaveboxSettings"));
  ASSERT_TRUE(tables.count("GuestNetwork"));
  const StringTableFormats formats = StringTable_ReadFormats(kTestData / "formats.txt");
  for (const auto& [name, table] : tables) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(table.texts.empty());
    EXPECT_THAT(StringTable_Problems(table, formats), IsEmpty());
  }
  for (const auto& [name, keys] : formats) EXPECT_TRUE(tables.count(name)) << name << " listed but not shipped";
}

// Every key the program looks up by name, gathered per table, has its entry.
TEST(StringTables, NamedKeysHaveEntries) {
  const auto tables = StringTable_ReadAll(kResources);
  size_t lists = 0;
  for (const auto& file : std::filesystem::directory_iterator(kTestData / "keys")) {
    const std::string name = file.path().stem().string();
    SCOPED_TRACE(name);
    const auto table = tables.find(name);
    ASSERT_NE(table, tables.end());
    const auto keys = StringTable_ReadList(file.path());
    EXPECT_FALSE(keys.empty());
    for (const auto& key : keys) EXPECT_EQ(table->second.texts.count(key[0]), 1u) << key[0];
    ++lists;
  }
  EXPECT_GE(lists, 1u);
}

// The private-network choices of the DHCP range selectors are the address
// prefixes these entries hold; the selectors match addresses against them.
TEST(StringTables, PrivateRangePrefixesAreAddresses) {
  struct { const char* key; const char* prefix; } cases[] = {
      {"DHCPPrivateRange.0", "10.0"}, {"DHCPPrivateRange.1", "192.168"}, {"DHCPPrivateRange.2", "172.16"}};
  for (const auto& c : cases) EXPECT_EQ(LocString_FromTable(c.key, kStringTable_WaveboxSettings)->str(), c.prefix);
  EXPECT_EQ(LocString_FromTable("DHCPPrivateRange.3", kStringTable_WaveboxSettings)->str(), "DHCPPrivateRange.3");
}

// Keys whose callers rely on the lookup answering the key have no entry.
TEST(StringTables, DeliberateGapsStayAbsent) {
  const auto tables = StringTable_ReadAll(kResources);
  const auto gaps = StringTable_ReadList(kTestData / "absent.txt");
  ASSERT_FALSE(gaps.empty());
  for (const auto& gap : gaps) {
    ASSERT_EQ(gap.size(), 2u);
    const auto table = tables.find(gap[0]);
    ASSERT_NE(table, tables.end()) << gap[0];
    EXPECT_EQ(table->second.texts.count(gap[1]), 0u) << gap[0] << " " << gap[1];
  }
  // The guest network's names and the general validation messages come through that fallback.
  EXPECT_EQ(LocString_ForSettingKey("bsGN")->str(), "Guest Network Name");
  EXPECT_EQ(LocString_ValidationErrorText("bsGN.C")->str(), "Guest Network Name is too long.");
}

}  // namespace
