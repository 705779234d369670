/*
 * Checks the reading side of the device model and the helpers around it: typed getters, defaults
 * by path, radio and region queries, value converters, lookup tables and the paths of guest
 * records. Tests that need only a few values write them into a bare model, while the radio queries
 * use the dual-band fixture. A value written as original shows up in current reads, whereas an
 * edit of the current value leaves the original as it was; several checks rest on that difference.
 */
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_converters.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

namespace {

using wb::ValuePtr;

TEST(BaseStationQueries, TypedReads) {
  BaseStation model;
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("syWV"), 42, eWhichValue_Original), 0);
  std::string text;
  ASSERT_EQ(model.GetPropertyStringForCode(MXPCode("syWV"), &text, eWhichValue_Current), 0);
  EXPECT_EQ(text, "42");
  int16_t small = 0;
  EXPECT_EQ(model.GetPropertyInt16ForCode(MXPCode("syWV"), &small, eWhichValue_Current), 0);
  EXPECT_EQ(small, 42);
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("syWV"), 70000, eWhichValue_Original), 0);
  // 70000 is above the int16_t limit of 32767. The read has to fail rather than cut the number
  // down to 4464.
  EXPECT_EQ(model.GetPropertyInt16ForCode(MXPCode("syWV"), &small, eWhichValue_Current), kMXPStatus_WrongSize);
  bool flag = true;
  // "syNm" was not set on this model. Current reads of the wrong type report WrongSize, while the
  // read of the new value below reports Absent.
  EXPECT_EQ(model.GetPropertyBoolForCode(MXPCode("syNm"), &flag, eWhichValue_Current), kMXPStatus_WrongSize);
  int32_t number = 0;
  EXPECT_EQ(model.GetPropertyIntForCode(MXPCode("syNm"), &number, eWhichValue_Current), kMXPStatus_WrongSize);
  EXPECT_EQ(model.GetPropertyIntForCode(MXPCode("syNm"), &number, eWhichValue_New), kMXPStatus_Absent);
  // Device words above the signed range read as their 32 bits.
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("fe01"), wb::MakeNumber(0x80000001LL).get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.GetPropertyIntForCode(MXPCode("fe01"), &number, eWhichValue_Current), 0);
  // 0x80000001 is 2147483649, too large for int32_t, so it arrives as a negative number. Casting
  // back shows that no bit was lost.
  EXPECT_EQ(static_cast<uint32_t>(number), 0x80000001u);
}

TEST(BaseStationQueries, DefaultIntegerForPath) {
  BaseStation model;
  // The default of "raMu" follows "raMd" of the same radio: modes 4, 5 and 10 give 6, the others
  // here give 2. Mode 3 gives 2 although SetBSRaMu counts that mode as 5 GHz.
  struct Case {
    int32_t radioMode;
    int32_t rate;
  } cases[] = {{3, 2}, {4, 6}, {5, 6}, {6, 2}, {10, 6}, {11, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radioMode);
    ASSERT_EQ(model.SetPropertyInt("WiFi.radios.[0].raMd", c.radioMode, eWhichValue_Original), 0);
    int32_t rate = 0;
    ASSERT_EQ(model.GetDefaultIntForPath("WiFi.radios.[0].raMu", &rate), 0);
    EXPECT_EQ(rate, c.rate);
  }
  int32_t value = -1;
  ASSERT_EQ(model.GetDefaultIntForPath("SUFq", &value), 0);
  EXPECT_EQ(value, 604800);
  // The variable still holds 604800 from the call before, so the 0 expected next proves that the
  // default was written.
  ASSERT_EQ(model.GetDefaultIntForPath("syNm", &value), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(model.GetDefaultIntForPath("WiFi.band_pref", &value), kMXPStatus_MissingOrWrongType);
}

TEST(BaseStationQueries, RadioQueriesOnTheDualBandDevice) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  EXPECT_TRUE(model->HasManualChannel(eWhichValue_Current));
  // The wildcard reaches both radios. Only the current values change, so the query on the original
  // values must still find a manual channel.
  ASSERT_EQ(model->SetPropertyBool("WiFi.radios.[*].raCA", true, eWhichValue_Current), 0);
  EXPECT_FALSE(model->HasManualChannel(eWhichValue_Current));
  EXPECT_TRUE(model->HasManualChannel(eWhichValue_Original));

  bool found = true;
  uint32_t bit = 9;
  ASSERT_EQ(model->GetWDSRadioState(&found, &bit, eWhichValue_Current), 0);
  EXPECT_FALSE(found);
  // One radio with flags is enough. The answer is 2 while "wdFl" is 3, so the out value is not a
  // copy of the setting.
  ASSERT_EQ(model->SetPropertyInt("WiFi.radios.[1].wdFl", 3, eWhichValue_Current), 0);
  ASSERT_EQ(model->GetWDSRadioState(&found, &bit, eWhichValue_Current), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(bit, 2u);
  EXPECT_EQ(model->GetWDSRadioState(&found, &bit, eWhichValue_New), 0);

  EXPECT_TRUE(model->IsGuestNetworkEnabled());  // radio 1's guest record is on
  EXPECT_FALSE(model->IsWirelessClientMode());  // the default radio is no wireless client
  EXPECT_TRUE(model->IsFeatureAvailableForCode(MXPCode("WiFi")));
  EXPECT_FALSE(model->IsFeatureAvailableForCode(MXPCode("6Wad")));
  EXPECT_TRUE(model->IsFeatureAvailableForCode(MXPCode("syNm")));
}

TEST(BaseStationQueries, RegionLimits) {
  BaseStation model;
  ValuePtr limits;
  // The arguments fill the format from left to right: region 1 gets false and region 3 gets true.
  ASSERT_EQ(CFCreateWithFormat(&limits, "{regions=[{region=%i80211n_5GHz=%b}{region=%i80211n_5GHz=%b}]}", 1, 0, 3, 1),
            0);
  ASSERT_EQ(model.SetPropertyForCode(MXPCode("syLR"), limits.get(), eWhichValue_Original), 0);
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("syRe"), 3, eWhichValue_Original), 0);
  EXPECT_TRUE(model.IsAllowedInRegion("80211n_5GHz"));
  // A limit that the region's record does not name counts as not allowed. SetBSRadioMode asks for
  // this same limit before it sets "raWC".
  EXPECT_FALSE(model.IsAllowedInRegion("ht40_5GHz"));
  ASSERT_EQ(model.SetPropertyIntForCode(MXPCode("syRe"), 1, eWhichValue_Original), 0);
  EXPECT_FALSE(model.IsAllowedInRegion("80211n_5GHz"));
  // The limit exists with the value false. CopyRegionLimit returns it, so a caller can tell a
  // false limit from a missing one, which IsAllowedInRegion does not show.
  EXPECT_TRUE(model.CopyRegionLimit("80211n_5GHz"));
}

TEST(BaseStationConverters, CoercionBetweenKinds) {
  // Rows that must fail carry a null result. Only the numbers 0 and 1 become booleans, and the
  // text "1" is not parsed into a number.
  struct Case {
    ValuePtr value;
    wb::ValueKind wanted;
    MXPStatus status;
    ValuePtr result;
  } cases[] = {
      {wb::MakeString("ab"), wb::ValueKind::Data, 0, wb::MakeData("ab", 2)},
      {wb::MakeData("ab", 2), wb::ValueKind::String, 0, wb::MakeString("ab")},
      {wb::MakeBoolean(true), wb::ValueKind::Number, 0, wb::MakeNumber(1)},
      {wb::MakeBoolean(false), wb::ValueKind::Number, 0, wb::MakeNumber(0)},
      {wb::MakeNumber(1), wb::ValueKind::Boolean, 0, wb::MakeBoolean(true)},
      {wb::MakeNumber(0), wb::ValueKind::Boolean, 0, wb::MakeBoolean(false)},
      {wb::MakeNumber(2), wb::ValueKind::Boolean, kMXPStatus_MissingOrWrongType, nullptr},
      {wb::MakeNumber(-1), wb::ValueKind::Boolean, kMXPStatus_MissingOrWrongType, nullptr},
      {wb::MakeString("1"), wb::ValueKind::Number, kMXPStatus_MissingOrWrongType, nullptr},
      {wb::MakeNumber(5), wb::ValueKind::Number, 0, wb::MakeNumber(5)},
  };
  for (const auto& c : cases) {
    ValuePtr result;
    EXPECT_EQ(CoerceCFValueToType(nullptr, c.value.get(), c.wanted, &result), c.status);
    // Compares contents, not pointers, so a converter may return either a new value or the one it
    // was given.
    if (c.result) { EXPECT_TRUE(result && result->equals(*c.result)); }
  }
}

TEST(BaseStationConverters, GuestPasswordsSkipEntriesWithoutOne) {
  ValuePtr radio;
  // Each %D takes a pointer and a length, so the arguments pair up as "one" with 3, Mode 6 for the
  // middle entry, and "three" with 5.
  ASSERT_EQ(CFCreateWithFormat(&radio, "{vaps=[{raCr=%D}{Mode=%i}{raCr=%D}]}", "one", 3, 6, "three", 5), 0);
  ASSERT_EQ(BSVAPs_PasswordsToText(radio->asDictionary()), 0);
  // This pointer is used again after the second conversion, so both converters have to change the
  // entries in place.
  const wb::Array* vaps = radio->asDictionary()->get("vaps")->asArray();
  EXPECT_EQ(vaps->at(0)->asDictionary()->get("raCr")->asString()->str(), "one");
  // The entry without a password must not gain an empty one, and the loop must go on to the third
  // entry.
  EXPECT_FALSE(vaps->at(1)->asDictionary()->contains("raCr"));
  EXPECT_EQ(vaps->at(2)->asDictionary()->get("raCr")->asString()->str(), "three");
  ASSERT_EQ(BSVAPs_PasswordsToData(radio->asDictionary()), 0);
  EXPECT_TRUE(vaps->at(2)->asDictionary()->get("raCr")->isData());
  EXPECT_EQ(BSVAPs_PasswordsToText(nullptr), kMXPStatus_MissingOrWrongType);

  ValuePtr peers;
  // The explicit length of 6 is needed because the first byte is zero and would end a C string at
  // once.
  ASSERT_EQ(CFCreateWithFormat(&peers, "{legacywds=[{PeerMAC=%D}]}", "\x00\x11\x22\x33\x44\x55", 6), 0);
  ASSERT_EQ(BSLegacyWDS_PeerMACsToText(peers->asDictionary()), 0);
  const wb::Dictionary* peer = peers->asDictionary()->get("legacywds")->asArray()->at(0)->asDictionary();
  EXPECT_EQ(peer->get("PeerMAC")->asString()->str(), "00:11:22:33:44:55");
}

TEST(BaseStationConverters, ProblemAndModemCountryTables) {
  EXPECT_EQ(ProblemCode_GetSettingCode(MXPCode("ppBP")), MXPCode("pePW"));
  // 0 means that no setting belongs to the problem code; a code that is not in the table gives the
  // same answer.
  EXPECT_EQ(ProblemCode_GetSettingCode(MXPCode("fsck")), 0u);
  EXPECT_EQ(ProblemCode_GetSettingCode(MXPCode("zzzz")), 0u);
  EXPECT_EQ(ModemCountryTable().size(), 38u);
  EXPECT_EQ(ModemCountryTable().back().countryIndex, -1);

  // The same "moCI" maps differently by modem: 33 gives 31 for version 1 and 30 for version 2.
  // Rows without a match give 37, the index of the last of the 38 table rows, whose country index
  // is -1.
  struct Case {
    const char* modem;
    int32_t moCI;
    int32_t country;
  } cases[] = {{"VANTO VERSION 1", 33, 31}, {"VANTO VERSION 2", 33, 30}, {"VANTO VERSION 4", 0, 37},
               {"VANTO VERSION 2", 5, 1},   {"VANTO VERSION 2", 99, 37}, {"VANTO VERSION 1", 6, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.modem << " " << c.moCI);
    // A new model for each row keeps one modem's version from reaching the next; "moVs" is written
    // before Prepare runs.
    BaseStation model;
    ASSERT_EQ(model.SetPropertyForCode(MXPCode("moVs"), wb::MakeString(c.modem).get(), eWhichValue_Original), 0);
    ASSERT_EQ(model.Prepare(true), 0);
    EXPECT_EQ(model.MapModemCountryIndex(c.moCI), c.country);
  }
}

TEST(BaseStationGuestRecord, NormalizedPaths) {
  BaseStation model;
  std::string path;
  ASSERT_EQ(model.NormalizeVAPPath("WiFi.radios.[1].bsGN", "raNm", &path), 0);
  EXPECT_EQ(path, "WiFi.radios.[1].vaps.[*].raNm");
  EXPECT_EQ(model.NormalizeVAPPath("bsGN", "raNm", &path), kMXPStatus_MissingOrWrongType);
  // On failure the output holds the input path unchanged.
  EXPECT_EQ(path, "bsGN");
  ValuePtr wifi;
  ASSERT_EQ(CFCreateWithFormat(&wifi, "{radios=[{vaps=[{Mode=%i}{Mode=%i}]}]}", 1, 6), 0);
  // Two records are stored, with Mode 1 at index 0 and Mode 6 at index 1. The wildcard becomes the
  // index of the second one.
  ASSERT_EQ(model.GetBSVAPs(wifi.get(), "WiFi.radios.[0].vaps.[*].raNm", false, &path), 0);
  EXPECT_EQ(path, "WiFi.radios.[0].vaps.[1].raNm");
  ASSERT_EQ(CFCreateWithFormat(&wifi, "{radios=[{vaps=[{Mode=%i}]}]}", 1), 0);
  EXPECT_EQ(model.GetBSVAPs(wifi.get(), "WiFi.radios.[0].vaps.[*].raNm", false, &path), kMXPStatus_Absent);
  // With the flag set, a missing guest record is no error: one record is stored at index 0, so the
  // path names index 1, the place where the next one would go.
  ASSERT_EQ(model.GetBSVAPs(wifi.get(), "WiFi.radios.[0].vaps.[*].raNm", true, &path), 0);
  EXPECT_EQ(path, "WiFi.radios.[0].vaps.[1].raNm");
  // A path without the "vaps" part is refused even with the flag set.
  EXPECT_EQ(model.GetBSVAPs(wifi.get(), "WiFi.radios.[0].raNm", true, &path), kMXPStatus_MissingOrWrongType);
}

}  // namespace
