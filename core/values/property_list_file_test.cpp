/*
 * Exercises property-list reading and writing through real files in temporary directories. Tables
 * drive the round trips, the raw forms and the refused writes; separate tests cover streams, write
 * failures and the choice of decoder. Results are checked as exact file bytes, as equal values or
 * as returned statuses, and refused writes must also leave an earlier file and its folder
 * unchanged.
 */
#include "core/values/property_list_file.h"

#include "core/values/values_test_support.h"
#include "testing/fixtures/settings_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using wb::testing::ReadFileBytes;
using wb::testing::ScopedTempDir;
using wb::testing::ScopedTimeZone;
using wb::testing::WriteFileBytes;

std::vector<uint8_t> Vec(std::string_view text) { return {text.begin(), text.end()}; }

bool StartsWith(const std::vector<uint8_t>& bytes, std::string_view prefix) {
  // The size test must come first: std::equal walks the whole prefix and would run past the end of
  // a shorter vector.
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

TEST(PropertyListFileTest, WritesAndReadsBackEveryFormat) {
  ScopedTimeZone zone("UTC0");
  ScopedTempDir dir;
  auto fixture = wb::testing::MakeSettingsFixture();
  struct {
    const char* format;
    const char* magic;
    // What reading must return. CFB0 has an expected value of its own, built by AsCFB0ReadsBack,
    // while the XML and binary forms must give back the fixture itself.
    wb::ValuePtr readBack;
  } cases[] = {
      {"xml1", "<?xml", fixture},
      {"xml", "<?xml", fixture},
      {"binary1", "bplist00", fixture},
      {"cflbinary", "CFB0", wb::testing::AsCFB0ReadsBack(*fixture)},
      {"raw-xml1", "<?xml", fixture},
      {"raw-binary1", "bplist00", fixture},
      {"raw-cflbinary", "CFB0", wb::testing::AsCFB0ReadsBack(*fixture)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Each format gets its own file, so no case can pass by reading what another one wrote.
    std::string path = dir.file(std::string("settings.") + c.format);
    ASSERT_EQ(CFPropertyListWriteToFile(*fixture, c.format, path.c_str()), kMXPStatus_NoError);
    EXPECT_TRUE(StartsWith(ReadFileBytes(path), c.magic));
    wb::ValuePtr back;
    ASSERT_EQ(CFPropertyListReadFromFile(path.c_str(), wb::Mutability::MutableContainers, &back),
              kMXPStatus_NoError);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->equals(*c.readBack));
    // Holds for CFB0 as well, although its decoder is given no mutability.
    EXPECT_TRUE(back->isMutable());
  }
}

TEST(PropertyListFileTest, RawFormatsWriteStringsAndDataAlone) {
  ScopedTempDir dir;
  // The zero byte shows that data is written by length and does not end early as a C string would.
  const uint8_t bytes[] = {0x00, 0xFF, 0x10};
  struct {
    const char* format;
    wb::ValuePtr value;
    // The complete expected content, with no header or terminator around it; an empty string gives
    // an empty file.
    std::vector<uint8_t> file;
  } cases[] = {
      {"raw-xml1", wb::MakeString("Gr\xC3\xBC\xC3\x9F" "e"), Vec("Gr\xC3\xBC\xC3\x9F" "e")},
      {"raw-cflbinary", wb::MakeString(""), {}},
      {"raw-binary1", wb::MakeData(bytes, sizeof(bytes)), {0x00, 0xFF, 0x10}},
      {"raw-unknown", wb::MakeString("text"), Vec("text")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string path = dir.file(c.format);
    ASSERT_EQ(CFPropertyListWriteToFile(*c.value, c.format, path.c_str()), kMXPStatus_NoError);
    EXPECT_EQ(ReadFileBytes(path), c.file);
  }
}

TEST(PropertyListFileTest, UnwritableValueOrUnknownFormatLeavesTheOldFile) {
  ScopedTimeZone zone("UTC0");
  ScopedTempDir dir;
  std::string path = dir.file("keep.plist");
  WriteFileBytes(path, "old good copy");
  auto dict = wb::Dictionary::create();
  // 20000 years of 365.25 days are about 6.3e11 seconds, which puts the date near the year 21970.
  // The "cflbinary" case expects this value to be refused.
  dict->set("farFuture", wb::Date::createFromUnix(20000.0 * 365.25 * 86400.0));
  auto numberKey = wb::Dictionary::create();
  // A number as a dictionary key: both encoders must refuse it, but with different statuses, which
  // pass through unchanged.
  numberKey->set(wb::MakeNumber(1), wb::MakeBoolean(true));
  struct {
    const char* format;
    wb::ValuePtr value;
    // With a dictionary, "raw-" leaves an empty format name, which matches no format.
    MXPStatus status;
  } cases[] = {
      {"yaml", wb::Dictionary::create(), kMXPStatus_Unsupported},
      {"XML1", wb::Dictionary::create(), kMXPStatus_Unsupported},  // names are case-sensitive
      {"raw-", wb::Dictionary::create(), kMXPStatus_Unsupported},
      {nullptr, wb::Dictionary::create(), kMXPStatus_Unsupported},
      {"cflbinary", dict, kMXPStatus_Unsupported},
      {"binary1", numberKey, kMXPStatus_WrongKind},
      {"xml1", numberKey, kMXPStatus_Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "(null)");
    EXPECT_EQ(CFPropertyListWriteToFile(*c.value, c.format, path.c_str()), c.status);
    EXPECT_EQ(ReadFileBytes(path), Vec("old good copy"));
  }
  // Only keep.plist may remain; a temporary file left behind by a refused write would raise the
  // count to 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PropertyListFileTest, WritesToAGivenStreamAndLeavesItOpen) {
  ScopedTempDir dir;
  std::string path = dir.file("stream");
  FILE* stream = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(stream);
  ASSERT_EQ(CFPropertyListWriteToFileOrStream(*wb::MakeString("one "), "raw-xml1", nullptr, stream),
            kMXPStatus_NoError);
  // Given both a stream and a path, the write goes to the stream. The file "unused" must not
  // appear, and the text must follow the first write's.
  ASSERT_EQ(CFPropertyListWriteToFileOrStream(*wb::MakeString("two"), "raw-xml1", dir.file("unused").c_str(), stream),
            kMXPStatus_NoError);
  EXPECT_EQ(std::fputs("!", stream), 1);  // still open
  std::fclose(stream);
  EXPECT_EQ(ReadFileBytes(path), Vec("one two!"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("unused")));

  // On Linux every write to /dev/full fails with ENOSPC. The few bytes here fit in the stream's
  // buffer, so the error shows up at the flush.
  FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(full);
  EXPECT_EQ(CFPropertyListWriteToFileOrStream(*wb::Dictionary::create(), "xml1", nullptr, full), ENOSPC);
  std::fclose(full);
}

TEST(PropertyListFileTest, WriteFailuresReturnTheirStatus) {
  ScopedTempDir dir;
  auto dict = wb::Dictionary::create();
  // The dictionary encodes without trouble, so this status comes from the missing target.
  EXPECT_EQ(CFPropertyListWriteToFileOrStream(*dict, "xml1", nullptr, nullptr), kMXPStatus_BadPath);
  // Missing parent folders are not created.
  EXPECT_EQ(CFPropertyListWriteToFile(*dict, "xml1", dir.file("no/folder/file").c_str()), ENOENT);
}

TEST(PropertyListFileTest, ReadingKnowsEachFormatAndRefusesOthers) {
  ScopedTempDir dir;
  std::string cfb0 = dir.file("cfb0");
  // The explicit length, 4 + 6 + 4 = 14, keeps the zero bytes, at which a plain C string would
  // stop. The literal is split before "END!" because E is a hex digit and would otherwise join the
  // \x00 escape.
  WriteFileBytes(cfb0, std::string("CFB0\xD0\x70k\x00\x09\x00" "END!", 14));
  wb::ValuePtr back;
  ASSERT_EQ(CFPropertyListReadFromFile(cfb0.c_str(), wb::Mutability::Immutable, &back), kMXPStatus_NoError);
  auto expected = wb::Dictionary::create();
  expected->set("k", wb::MakeBoolean(true));
  EXPECT_TRUE(back->equals(*expected));

  std::string xml = dir.file("xml");
  ASSERT_EQ(CFPropertyListWriteToFile(*expected, "xml1", xml.c_str()), kMXPStatus_NoError);
  for (auto mutability : {wb::Mutability::Immutable, wb::Mutability::MutableContainers}) {
    // Drops the previous result, so the checks below see only what this read produced.
    back.reset();
    ASSERT_EQ(CFPropertyListReadFromFile(xml.c_str(), mutability, &back), kMXPStatus_NoError);
    EXPECT_TRUE(back->equals(*expected));
    EXPECT_EQ(back->isMutable(), mutability != wb::Mutability::Immutable);
  }

  std::string text = dir.file("text");
  WriteFileBytes(text, "just some notes\n");
  back.reset();
  EXPECT_EQ(CFPropertyListReadFromFile(text.c_str(), wb::Mutability::Immutable, &back),
            kMXPStatus_UnsupportedFormat);
  EXPECT_EQ(CFPropertyListReadFromFile(dir.file("missing").c_str(), wb::Mutability::Immutable, &back), ENOENT);
  // Neither failed read may have stored a value.
  EXPECT_FALSE(back);
}

}  // namespace
