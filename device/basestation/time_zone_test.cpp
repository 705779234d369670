/*
 * Checks the time zone functions against the real zone data of the machine, with no replacement
 * database. The tests therefore need an installed zoneinfo folder with "tzdata.zi", and ICU names
 * for English and German. Expected values are kept loose where they depend on the installed data.
 */
#include "device/basestation/time_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Goes through the public list, so it also covers the conversion of the names to values.
bool Known(const char* name) {
  const wb::Ref<wb::Array> names = TimeZone_CopyKnownNames();
  return std::any_of(names->begin(), names->end(),
                     [name](const wb::ValuePtr& item) { return item->asString()->str() == name; });
}

TEST(TimeZone, HostDatabase) {
  for (const char* name : {"Europe/Berlin", "America/Los_Angeles", "Asia/Tokyo", "GMT"}) {
    EXPECT_TRUE(Known(name)) << name;
  }
  // Each stands for one filter of the folder walk: a skipped subfolder, names with a dot, and a
  // zone file that names no place.
  for (const char* name : {"posix/Europe/Berlin", "zone.tab", "tzdata.zi", "localtime"}) {
    EXPECT_FALSE(Known(name)) << name;
  }
  const std::string version = TimeZone_CopyDataVersion();
  // A four-digit year and one letter; the size is asserted first because the next check cuts out
  // the year.
  ASSERT_EQ(version.size(), 5u) << version;  // "2025b"
  EXPECT_GE(version.substr(0, 4), "2020");

  wb::Ref<wb::Dictionary> info;
  ASSERT_EQ(TimeZone_CopyInfoDict("Europe/Berlin", &info), 0);
  EXPECT_EQ(info->get("zoneName")->asString()->str(), "Europe/Berlin");
  EXPECT_EQ(info->get("zoneVersion")->asString()->str(), version);
  const wb::Data* file = info->get("zoneFile")->asData();
  ASSERT_TRUE(file);
  EXPECT_EQ(std::vector<uint8_t>(file->bytes(), file->bytes() + file->size()),
            FileBytes("/usr/share/zoneinfo/Europe/Berlin"));

  // Older device data is recognised by its version text.
  wb::Ref<wb::Dictionary> device = wb::Dictionary::create();
  // Without a "zoneVersion" the age is unknown, which does not count as older.
  EXPECT_FALSE(TimeZone_DeviceDataIsOlder(device.get()));
  // The capital letter shows that case does not matter; the year already decides the comparison.
  device->set("zoneVersion", wb::MakeString("2005A"));
  EXPECT_TRUE(TimeZone_DeviceDataIsOlder(device.get()));
  device->set("zoneVersion", wb::MakeString(version));
  EXPECT_FALSE(TimeZone_DeviceDataIsOlder(device.get()));
}

TEST(TimeZone, AbbreviationsAndLocalizedNames) {
  wb::Ref<wb::Dictionary> info;
  ASSERT_EQ(TimeZone_CopyInfoDict("JST", &info), 0);
  EXPECT_EQ(info->get("zoneName")->asString()->str(), "Asia/Tokyo");
  ASSERT_EQ(TimeZone_CopyInfoDict("PST", &info), 0);
  // rfind with position 0 tests for a prefix. Several American zones use PST, and which comes
  // first depends on the installed data.
  EXPECT_EQ(info->get("zoneName")->asString()->str().rfind("America/", 0), 0u);

  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  wb::Ref<wb::String> name = TimeZone_CopyLocalizedName("America/Los_Angeles");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->str(), "Pacific Time");
  name = TimeZone_CopyLocalizedName("JST");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->str(), "Japan Time");
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  name = TimeZone_CopyLocalizedName("Europe/Berlin");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->str(), "Mitteleuropäische Zeit");
  // The default locale is process-wide, so the German one must not remain for later tests.
  QLocale::setDefault(QLocale::c());
  EXPECT_FALSE(TimeZone_CopyLocalizedName(""));
  EXPECT_FALSE(TimeZone_CopyLocalizedName("Nowhere/Town"));
}

TEST(TimeZone, OnlyKnownZonesReachTheFileSystem) {
  wb::Ref<wb::Dictionary> info;
  // None of these equals a list entry, so the search fails before a path is built.
  // "Europe/Berlin/" shows that even a trailing slash prevents a match.
  for (const char* name : {"../../../etc/passwd", "/etc/passwd", "Europe/../../../../etc/passwd",
                           "posix/Europe/Berlin", "Europe/Berlin/", "Nowhere/Town", "zone.tab"}) {
    EXPECT_EQ(TimeZone_CopyInfoDict(name, &info), kMXPStatus_NotFound) << name;
  }
  EXPECT_EQ(TimeZone_CopyInfoDict("", &info), kMXPStatus_BadArgument);
  EXPECT_EQ(TimeZone_CopyInfoDict(nullptr, &info), kMXPStatus_BadArgument);
  EXPECT_EQ(TimeZone_CopyInfoDict("Europe/Berlin", nullptr), kMXPStatus_BadArgument);
}

TEST(TimeZone, LegacyNames) {
  std::string zone = "untouched";
  EXPECT_TRUE(TimeZone_MapLegacyName("canada/atlantic", &zone));
  EXPECT_EQ(zone, "America/Halifax");
  EXPECT_TRUE(TimeZone_MapLegacyName("NZ", &zone));
  EXPECT_EQ(zone, "Pacific/Auckland");
  zone = "untouched";
  // A real zone name, but not in the legacy table, so the text set above must survive both failed
  // calls.
  EXPECT_FALSE(TimeZone_MapLegacyName("US/Arizona", &zone));
  EXPECT_FALSE(TimeZone_MapLegacyName("", &zone));
  EXPECT_EQ(zone, "untouched");
}

TEST(TimeZone, ClientVersion) {
  char buffer[16];
  ASSERT_EQ(CopyClientVersionString(buffer, sizeof(buffer)), 0);
  // Holds only when the build defines WB_BUILD_VERSION as "0.1"; the fallback would give
  // "0-DskWB".
  EXPECT_STREQ(buffer, "0.1-DskWB");
  // The text needs just 10 bytes, yet 15 are refused: the minimum of 16 applies whatever the
  // text's length.
  EXPECT_EQ(CopyClientVersionString(buffer, 15), kMXPStatus_BadArgument);
  EXPECT_EQ(CopyClientVersionString(nullptr, 16), kMXPStatus_BadArgument);
}

}  // namespace
