/*
 * Checks the radio helpers against fixed tables of inputs and results: which codes count as radio
 * settings, key paths in buffers of the smallest accepted size, the bands of mode values and the
 * mode number of security settings. No device or model object is set up.
 */
#include "device/bsref/bs_radios.h"

#include "core/text/hex_text.h"
#include "core/values/cf_build_format.h"

#include <gtest/gtest.h>

namespace {

TEST(BSRadios, RadioSettingCodes) {
  for (const char* code : {"raCh", "bsSM", "bsGE", "wdLs", "raNm", "eaRA"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(BSIsRadioPropertyCode(FourCharCode_FromText(code, 4)));
  }
  // Kept per radio by the model, but not settings that conformance walks per radio.
  for (const char* code : {"raLC", "raLF", "6Lfx", "bsRM", "bsWM", "syNm"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(BSIsRadioPropertyCode(FourCharCode_FromText(code, 4)));
  }
}

TEST(BSRadios, KeyPathsFitTheirBuffers) {
  // Exactly the 16 characters of the prefix and its NUL, so a larger minimum in the function would
  // fail here.
  char prefix[17];
  EXPECT_STREQ(BSBuildRadioKeyPrefix(prefix, sizeof(prefix), -1), "WiFi.radios.[*].");
  EXPECT_STREQ(BSBuildRadioKeyPrefix(prefix, sizeof(prefix), 1), "WiFi.radios.[1].");
  // One byte below the minimum; the old text must survive.
  char small[16] = "untouched";
  EXPECT_STREQ(BSBuildRadioKeyPrefix(small, sizeof(small), 0), "untouched");
  char path[21];
  EXPECT_STREQ(BSBuildRadioKeyPath(path, sizeof(path), 0, MXPCode("raNm")), "WiFi.radios.[0].raNm");
}

TEST(BSRadios, BandsOfModeValues) {
  struct Case {
    uint32_t value;
    bool five;
    // The values cover combined modes such as 0x50003, single modes of either band, and 0 and 9,
    // which belong to neither.
    bool two;
  } cases[] = {{0x50003, true, true}, {0xa0006, true, true}, {9, false, false}, {4, true, false},
               {10, true, false},     {6, false, true},      {1, false, true},  {0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(BSPhyModeIncludes5GHz(c.value), c.five);
    EXPECT_EQ(BSPhyModeIncludes24GHz(c.value), c.two);
  }
}

TEST(BSRadios, WirelessModeFromSecuritySettings) {
  struct Case {
    const char* format;
    int security;
    int enterprise;
    MXPStatus status;
    int32_t mode;
  } cases[] = {
      {"{raWM=%iraEA=%b}", 0, 0, 0, 1},          {"{raWM=%iraEA=%b}", 2, 0, 0, 3},
      {"{raWM=%iraEA=%b}", 4, 0, 0, 5},          {"{raWM=%iraEA=%b}", 4, 1, 0, 10},
      {"{raWM=%iraEA=%brTSN=%b}", 3, 1, 0, 8},   {"{raWM=%iraEA=%b}", 3, 1, 0, 11},
      {"{raWM=%iraEA=%b}", 5, 1, 0, 12},         {"{raWM=%iraEA=%b}", 5, 0, 0, 7},
      {"{raWM=%iraEA=%b}", 9, 0, 0, 0},          {"{raWM=%i}", 4, 0, kMXPStatus_NotFound, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.security << "/" << c.enterprise);
    wb::ValuePtr settings;
    // All three arguments are passed each time, but a format uses only as many as it names. The
    // final 1 is therefore read as "rTSN" only in the row that lists it.
    ASSERT_EQ(CFCreateWithFormat(&settings, c.format, c.security, c.enterprise, 1), 0);
    // Starts at -1, so the row without "raEA" also shows that a failed read leaves the output
    // alone.
    int32_t mode = -1;
    EXPECT_EQ(BSGetWirelessModeFromSettings(settings->asDictionary(), &mode), c.status);
    EXPECT_EQ(mode, c.mode);
  }
  int32_t mode = 0;
  EXPECT_EQ(BSGetWirelessModeFromSettings(nullptr, &mode), kMXPStatus_BadArgument);
}

}  // namespace
