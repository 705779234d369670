/*
 * Tests the time zone table in three steps: parsing file bytes built in memory and asking for
 * spans, refusing damaged or unsupported files, and finding the current zone's file through TZ.
 * The first two call the parser directly and do not depend on the current zone; the last writes
 * real files and also needs the C library to agree with the table.
 */
#include "core/values/local_zone_table.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing::ScopedTempDir;
using wb::testing::ScopedTimeZone;
using wb::testing::ZoneFileBytes;

constexpr int64_t kSummer2024 = 1711846800;  // 2024-03-31 01:00 UTC
constexpr int64_t kWinter2024 = 1729990800;  // 2024-10-27 01:00 UTC

// Central European time for 2024 only, then the footer's rule.
std::vector<uint8_t> Zone2024(char version = '2',
                              std::string_view footer = "CET-1CEST,M3.5.0,M10.5.0/3") {
  // The indexes {1, 0} pick the offsets: 7200 from the March instant, 3600 again from October.
  // Before March the first type without summer time applies, also 3600.
  return ZoneFileBytes(version, {kSummer2024, kWinter2024}, {1, 0}, {{3600, false}, {7200, true}},
                       footer);
}

TEST(LocalZoneTableTest, SpansComeFromTheTransitionsAndWhatFollowsTheLast) {
  struct {
    const char* what;
    std::vector<uint8_t> file;
    int64_t t;
    // False where a summer-time rule follows the last transition, so the table gives no answer;
    // the span is then not compared.
    bool decided;
    LocalZoneSpan span;
  } cases[] = {
      {"before the first", Zone2024(), 0, true, {-(INT64_C(1) << 60), kSummer2024 - 1, 3600}},
      {"at the first", Zone2024(), kSummer2024, true, {kSummer2024, kWinter2024 - 1, 7200}},
      {"just before the last",
       Zone2024(),
       kWinter2024 - 1,
       true,
       {kSummer2024, kWinter2024 - 1, 7200}},
      {"after the last, a rule follows", Zone2024(), kWinter2024, false, {}},
      {"after the last, one offset follows",
       Zone2024('2', "CET-1"),
       kWinter2024 + 86400,
       true,
       {kWinter2024, INT64_C(1) << 60, 3600}},
      {"after the last, no footer rule",
       Zone2024('2', ""),
       kWinter2024,
       true,
       {kWinter2024, INT64_C(1) << 60, 3600}},
      {"after the last, 32-bit file",
       Zone2024('\0'),
       kWinter2024,
       true,
       {kWinter2024, INT64_C(1) << 60, 3600}},
      {"no transitions: the first type without summer time",
       ZoneFileBytes('2', {}, {}, {{7200, true}, {-18000, false}}, "EST5EDT,M3.2.0,M11.1.0"),
       kWinter2024,
       true,
       {-(INT64_C(1) << 60), INT64_C(1) << 60, -18000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LocalZoneTable table;
    ASSERT_TRUE(LocalZoneTable_Parse(c.file.data(), c.file.size(), &table));
    LocalZoneSpan span{};
    // A transition's own second belongs to the span it opens, so at kSummer2024 the offset is
    // already 7200 and the span before it ends one second earlier. With no transitions, one span
    // covers everything, whatever the footer says.
    ASSERT_EQ(LocalZoneTable_SpanAt(table, c.t, &span), c.decided);
    if (!c.decided) continue;
    EXPECT_EQ(span.from, c.span.from);
    EXPECT_EQ(span.to, c.span.to);
    EXPECT_EQ(span.offset, c.span.offset);
  }
}

TEST(LocalZoneTableTest, FilesOutsideWhatTheTableReadsAreRefused) {
  const std::vector<uint8_t> good = Zone2024();
  LocalZoneTable table;
  // Cuts the file at every length short of the whole. Even the longest cut must fail, since the
  // parser needs the newline that closes the footer.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(LocalZoneTable_Parse(good.data(), n, &table));
  }
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[0] = 'X';
  const std::vector<std::vector<uint8_t>> refused = {
      wrongMagic,
      ZoneFileBytes('2', {kSummer2024}, {0}, {{0, false}}, "UTC0", 1),  // leap seconds
      ZoneFileBytes('2', {kWinter2024, kSummer2024}, {0, 0}, {{0, false}},
                    "UTC0"),                                         // not ascending
      ZoneFileBytes('2', {kSummer2024}, {1}, {{0, false}}, "UTC0"),  // no such type
      ZoneFileBytes('2', {}, {}, {}, "UTC0"),                        // no type
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    // One table can serve all the cases, as the parser writes to it only on success.
    EXPECT_FALSE(LocalZoneTable_Parse(refused[i].data(), refused[i].size(), &table));
  }
}

// The table follows TZ and the file it names, as the C library reads them.
TEST(LocalZoneTableTest, TheCurrentTableIsTheFileTZNames) {
  ScopedTempDir dir;
  const std::string path = dir.file("zone");
  auto write = [&](const std::vector<uint8_t>& bytes) {
    wb::testing::WriteFileBytes(
        path + ".new", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Renaming a new file over the old one gives the path another inode, so a cached table is seen
    // to be stale even if size and time match.
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
  };
  write(Zone2024());
  {
    // A leading colon is dropped, and an absolute path is used as it stands.
    ScopedTimeZone zone((":" + path).c_str());
    const LocalZoneTable* table = LocalZoneTable_Current();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->transitions, (std::vector<int64_t>{kSummer2024, kWinter2024}));
  }
  // 5:30 hours are 5 * 3600 + 30 * 60 = 19,800 seconds. The footer's sign is reversed: minus means
  // east of UTC.
  write(ZoneFileBytes('2', {}, {}, {{19800, false}}, "IST-5:30"));
  {
    ScopedTimeZone zone(path.c_str());
    const LocalZoneTable* table = LocalZoneTable_Current();
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->transitions.empty());
    EXPECT_EQ(table->before, 19800);
  }
  // A rule instead of a file name: it is looked up as a path in the zone folder, no such file is
  // found, and the caller gets no table.
  ScopedTimeZone rule("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(LocalZoneTable_Current(), nullptr);
}

}  // namespace
