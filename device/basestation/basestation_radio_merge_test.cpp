/*
 * Runs the import and export steps for radio settings against small models built in memory. Most
 * merge tests start from one dual-band model whose radio 0 is the 5 GHz one, feed it radios
 * written as format strings, and read the current values back. Fixtures are stored as original
 * values, so a later change shows up as a difference from them. Other tests cover the multicast
 * rate table, the replacement of values that are not allowed, the check after an import and the
 * stripping of secrets.
 */
#include "device/basestation/basestation.h"

#include "core/log/log.h"
#include "host/syslog/system_log.h"
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using wb::ValuePtr;

constexpr int kOriginal = eWhichValue_Original;
constexpr int kCurrent = eWhichValue_Current;
const std::string kRadio0 = "WiFi.radios.[0].";
const std::string kRadio1 = "WiFi.radios.[1].";

// The value starts at -99, which no test expects, and the read itself is checked with the path in
// the message. A failed read is reported without ending the test.
int32_t Int(BaseStation& model, const std::string& path) {
  int32_t value = -99;
  EXPECT_EQ(model.GetPropertyInt(path.c_str(), &value, kCurrent), 0) << path;
  return value;
}

// Radio 0 is the 5 GHz radio (channels 36 and 149 in region 1), radio 1 the
// 2.4 GHz radio (channels 1, 6 and 11).
std::unique_ptr<BaseStation> DualBandModel(const char* features = "sbDBGstN") {
  auto model = std::make_unique<BaseStation>();
  // The features are four-letter codes written without separators: "sbDBGstN" holds "sbDB" and
  // "GstN". MergeRadiosArraySettings asks for "GstN" before it imports guest records.
  const std::string f(features);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("feat"), wb::MakeData(f.data(), f.size()).get(), kOriginal), 0);
  ValuePtr wifi, limits;
  // The arguments fill radio 0 first (mode 4, channel 36, rate 6) and then radio 1 (mode 3,
  // channel 6, rate 2). Tests that expect an unchanged radio compare with these numbers.
  EXPECT_EQ(CFCreateWithFormat(&wifi,
                               "{radios=[{phymodes=%iraMd=%iraCh=%iraMu=%iwdFl=%iraWC=%braNm=Net 5;}"
                               "{phymodes=%iraMd=%iraCh=%iraMu=%iwdFl=%iraWC=%braNm=Net;}]}",
                               0x30, 4, 36, 6, 0, 0, 0x0E, 3, 6, 2, 0, 0),
            0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), kOriginal), 0);
  EXPECT_EQ(CFCreateWithFormat(&limits, "{regions=[{region=%i5GHz_channels=[%i%i]2_4GHz_channels=[%i%i%i]}]}", 1, 36,
                               149, 1, 6, 11),
            0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("syLR"), limits.get(), kOriginal), 0);
  // Selects the region 1 entry of the limits above, which gives each radio its allowed channels.
  // The channel tests depend on both settings.
  EXPECT_EQ(model->SetPropertyIntForCode(MXPCode("syRe"), 1, kOriginal), 0);
  EXPECT_EQ(model->SetPropertyIntForCode(MXPCode("raLC"), 0x3FFF, kOriginal), 0);
  EXPECT_EQ(model->SetPropertyIntForCode(MXPCode("syWV"), 120, kOriginal), 0);
  return model;
}

// The reference is built from the same radios as the values, so the band indexes found in it fit
// the array. With the default empty settings there is no "syLR", so a "raWC" of a single source
// radio would not be imported into two.
MXPStatus Merge(BaseStation& model, const ValuePtr& radios, const wb::Dictionary* settings = nullptr) {
  ValuePtr reference;
  EXPECT_EQ(CFCreateWithFormat(&reference, "{WiFi={radios=%O}}", radios.get()), 0);
  wb::Ref<wb::Dictionary> empty = wb::Dictionary::create();
  return model.MergeRadiosArraySettings(settings ? settings : empty.get(), reference->asDictionary(),
                                        radios->asArray());
}

TEST(BaseStationRadioMerge, OneRadioIntoTwo) {
  auto model = DualBandModel();
  ValuePtr radios;
  ASSERT_EQ(CFCreateWithFormat(&radios, "[{phymodes=%iraCh=%i}]", 0x0E, 149), 0);
  ASSERT_EQ(Merge(*model, radios), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 149);  // allowed on the 5 GHz radio only
  // Radio 1 allows 1, 6 and 11, so it refuses 149 and keeps the channel from the fixture.
  EXPECT_EQ(Int(*model, kRadio1 + "raCh"), 6);

  // A fresh model, so that the channel written by the first merge can't influence the second.
  model = DualBandModel();
  ASSERT_EQ(CFCreateWithFormat(&radios, "[{phymodes=%iraMd=%iraMu=%i}]", 0x0E, 5, 24), 0);
  ASSERT_EQ(Merge(*model, radios), 0);
  // Mode 5 sets the flag for MapMulticastRate and 24 is then a fast rate, which becomes 17 on the
  // 2.4 GHz radio and 36 on the 5 GHz one.
  EXPECT_EQ(Int(*model, kRadio1 + "raMu"), 17);
  EXPECT_EQ(Int(*model, kRadio0 + "raMu"), 36);
  EXPECT_EQ(Int(*model, kRadio1 + "raMd"), 5);  // the radio mode goes to every radio
  EXPECT_EQ(Int(*model, kRadio0 + "raMd"), 5);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BaseStationRadioMerge, LinesNameRefusedChannelsAndHideSecrets) {
  auto model = DualBandModel();
  ValuePtr radios;
  ASSERT_EQ(CFCreateWithFormat(&radios, "[{phymodes=%iraCh=%iraCr=TopSecretWord;raNm=Home;}]", 0x0E, 149), 0);
  // The merge logs its progress at error level, so this level is enough to see every line the test
  // looks for.
  ASSERT_EQ(LogUtils_ApplyConfigString("basestation_core:level=error"), 0);
  std::string lines;
  MXPStatus status = 0;
  {
    // The capture lives in its own block and ends before the checks. Its texts have to be
    // collected while it exists.
    SystemLogCapture capture;
    status = Merge(*model, radios);
    for (const std::string& line : capture.texts()) lines += line + "\n";
  }
  // Logging is switched off before the merge status is checked, so a failed merge doesn't leave it
  // on for later tests.
  ASSERT_EQ(LogUtils_ApplyConfigString("basestation_core:level=off"), 0);
  ASSERT_EQ(status, 0);
  // The one refusal is channel 149 on radio 1. The line for a code without a branch uses the same
  // words, so a second hit could also mean that a setting was not handled.
  EXPECT_EQ(Count(lines, "isn't supported"), 1u) << lines.substr(0, 600);
  EXPECT_EQ(Count(lines, "TopSecretWord"), 0u);
  // Together with the check above this shows that the password was imported and its line logged,
  // but with the value hidden.
  EXPECT_GE(Count(lines, "<redacted>"), 1u);
  EXPECT_GE(Count(lines, "Home"), 1u);
}

TEST(BaseStationRadioMerge, TwoIntoTwoFollowTheBands) {
  auto model = DualBandModel();
  ValuePtr radios;
  // The source's 2.4 GHz radio is its radio 0; this device's is radio 1.
  ASSERT_EQ(CFCreateWithFormat(&radios, "[{phymodes=%iraCh=%iraNm=Home;}{phymodes=%iraCh=%iraNm=Home 5;}]", 0x0E, 11,
                               0x30, 149),
            0);
  ASSERT_EQ(Merge(*model, radios), 0);
  // Channel 11 moves from source index 0 to index 1 and 149 the other way, which a copy by index
  // would get wrong.
  EXPECT_EQ(Int(*model, kRadio1 + "raCh"), 11);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 149);
  // "raNm" is written to all radios when one goes into two, but with two on both sides each radio
  // must receive the name of its own band.
  wb::ValuePtr name;
  ASSERT_EQ(model->GetPropertyCF((kRadio0 + "raNm").c_str(), &name, kCurrent), 0);
  EXPECT_EQ(name->asString()->str(), "Home 5");
}

TEST(BaseStationRadioMerge, LargerLayoutsMergeNothing) {
  auto model = DualBandModel();
  ValuePtr radios;
  ASSERT_EQ(CFCreateWithFormat(&radios, "[{raCh=%i}{raCh=%i}{raCh=%i}]", 1, 2, 3), 0);
  EXPECT_EQ(Merge(*model, radios), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 36);
  EXPECT_EQ(Int(*model, kRadio1 + "raCh"), 6);
  // The merge has to return before its first write: even writing equal values back is not expected
  // here.
  EXPECT_FALSE(model->HasChanges());
  // A null reference is success as well, and returns before settings or the radios are looked at.
  EXPECT_EQ(model->MergeRadiosArraySettings(nullptr, nullptr, radios->asArray()), 0);
}

TEST(BaseStationRadioMerge, MulticastRateTable) {
  struct Case {
    // Passed as sourceModeFlag. Rates 9 and 36 appear with both settings: 9 changes from slow to
    // fast without the flag, while 36 is fast either way.
    bool fiveGHzSource;
    int32_t source;
    int32_t rate24;
    int32_t rate5;
  } cases[] = {
      {true, 24, 17, 36}, {true, 36, 17, 36}, {true, 9, 85, 18},   {true, 17, 85, 18}, {true, 18, 85, 18},
      {true, 6, 2, 6},    {false, 9, 17, 36}, {false, 36, 17, 36}, {false, 6, 85, 18}, {false, 85, 85, 18},
      {false, 2, 2, 6},   {false, 0, 2, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + (c.fiveGHzSource ? " from a 5 GHz mode" : ""));
    int32_t out = 0;
    ASSERT_EQ(BaseStation::MapMulticastRate(MXPCode("raMu"), c.fiveGHzSource, 0, c.source, &out), 0);
    EXPECT_EQ(out, c.rate24);
    ASSERT_EQ(BaseStation::MapMulticastRate(MXPCode("raMu"), c.fiveGHzSource, 1, c.source, &out), 0);
    EXPECT_EQ(out, c.rate5);
  }
  int32_t out = 0;
  // Any code other than "raMu" is refused, even with a rate that could be mapped.
  EXPECT_EQ(BaseStation::MapMulticastRate(MXPCode("raCh"), false, 0, 24, &out), kMXPStatus_MissingOrWrongType);
}

TEST(BaseStationRadioMerge, ConformValueToAllowed) {
  auto model = DualBandModel("ChUp");
  wb::ValuePtr replacement;
  ASSERT_EQ(model->ConformValueToAllowed("SUFq", wb::MakeNumber(2678400).get(), kCurrent, &replacement), 0);
  ASSERT_TRUE(replacement);
  EXPECT_EQ(Int(*model, "SUFq"), 2592000);
  // ConformValueToAllowed doesn't clear the output, so it is reset before each call whose result
  // is checked.
  replacement.reset();
  ASSERT_EQ(model->ConformValueToAllowed("SUFq", wb::MakeNumber(0).get(), kCurrent, &replacement), 0);
  EXPECT_EQ(Int(*model, "SUFq"), 604800);
  replacement.reset();
  ASSERT_EQ(model->ConformValueToAllowed("SUFq", wb::MakeNumber(86400).get(), kCurrent, &replacement), 0);
  EXPECT_FALSE(replacement);  // allowed: kept
  ASSERT_EQ(model->ConformValueToAllowed("syNm", wb::MakeString("x").get(), kCurrent, &replacement), 0);
  EXPECT_FALSE(replacement);  // not a pop-up
  // ConformPathToAllowedValues takes no value and reads the model, so the number has to be stored
  // before the call.
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("SUFq"), 2678400, kCurrent), 0);
  ASSERT_EQ(model->ConformPathToAllowedValues("SUFq"), 0);
  EXPECT_EQ(Int(*model, "SUFq"), 2592000);

  // The security modes of a WDS radio in mixed 802.11n mode: 1, 8888, 5, 7.
  // A mode moves to the first one of its kind at least as secure; one
  // without such a mode is kept, never opened to 1.
  struct Case {
    int32_t value;
    // Mode 2 becomes 5 because 1 and 8888 have no kind and 5 is the first pass phrase mode in the
    // list. Mode 10 finds no RADIUS mode there, and 13 ranks above 7, the strongest one offered.
    int32_t expected;  // 0: allowed and kept, -1: not allowed and kept
  } cases[] = {{7, 0}, {4, 5}, {2, 5}, {3, 5}, {10, -1}, {13, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Each case gets its own model, since HasChanges would otherwise still report the replacement
    // written by an earlier case.
    auto wds = DualBandModel("");
    BaseStation::RawAccess raw(*wds);
    // These three settings bring about the list of modes named above. They are stored as original
    // values so that HasChanges stays false until a replacement is written.
    ASSERT_EQ(wds->SetPropertyInt((kRadio0 + "bs8M").c_str(), 6, kOriginal), 0);
    ASSERT_EQ(wds->SetPropertyInt((kRadio0 + "raSt").c_str(), 0, kOriginal), 0);
    ASSERT_EQ(wds->SetPropertyInt((kRadio0 + "wdFl").c_str(), 1, kOriginal), 0);
    replacement.reset();
    ASSERT_EQ(wds->ConformValueToAllowed((kRadio0 + "bsSM").c_str(), wb::MakeNumber(c.value).get(), kCurrent,
                                         &replacement),
              c.expected < 0 ? kMXPStatus_UnusableValue : kMXPStatus_NoError);
    if (c.expected <= 0) {
      EXPECT_FALSE(replacement);
      // The tested mode is passed in and not stored, so a kept value must leave the model without
      // any change.
      EXPECT_FALSE(wds->HasChanges());
    } else {
      ASSERT_TRUE(replacement);
      EXPECT_EQ(Int(*wds, kRadio0 + "bsSM"), c.expected);
    }
  }
}

TEST(BaseStationRadioMerge, PostImportValidationReplacesWhatTheDeviceCannotRun) {
  auto model = std::make_unique<BaseStation>();
  // Three codes in a row: "noLS", "RaMS" and "MCRt". The first makes the validation replace modes
  // 2 and 3 with 1.
  const std::string features = "noLSRaMSMCRt";
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("feat"), wb::MakeData(features.data(), features.size()).get(), kOriginal),
            0);
  ValuePtr wifi;
  // The %D item takes two arguments, the bytes and their count, here 13. The radio holds all four
  // settings the validation requires, so the walk reaches "raWM".
  ASSERT_EQ(CFCreateWithFormat(&wifi,
                               "{radios=[{raMd=%iraMu=%iraCh=%iraWM=%iraEA=%brTSN=%bwdFl=%iraNm=Net;raCr=secret1;"
                               "raWE=%D}]}",
                               3, 2, 6, 2, 0, 0, 0, "0123456789abc", 13),
            0);
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), kOriginal), 0);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("raLC"), 0x3FFF, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syWV"), 120, kOriginal), 0);
  ASSERT_EQ(model->PostImportValidateWiFiPlistSettings(), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "bsSM"), 1);  // WEP needs the legacy ciphers this device lacks
  // Starts with a text that is not empty, so the comparison below proves that the read delivered
  // the cleared key.
  std::string key = "unread";
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "bsSK").c_str(), &key, kCurrent), 0);
  EXPECT_EQ(key, "");
  // The mode and the channel need no replacement and must come through the validation unchanged.
  EXPECT_EQ(Int(*model, kRadio0 + "raMd"), 3);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 6);

  // "raMd" is present, but "raMu", the next setting in the walk, is not, so the validation stops
  // there.
  ValuePtr bare;
  ASSERT_EQ(CFCreateWithFormat(&bare, "{radios=[{raMd=%i}]}", 3), 0);
  BaseStation incomplete;
  ASSERT_EQ(incomplete.SetPropertyForCode(MXPCode("WiFi"), bare.get(), kOriginal), 0);
  EXPECT_EQ(incomplete.PostImportValidateWiFiPlistSettings(), kMXPStatus_Absent);  // a radio without a rate
}

TEST(BaseStationRadioMerge, ConvertVAPsStripsRadioSecrets) {
  BaseStation model;
  ValuePtr wifi;
  // The second record, with "Mode" 6, is the one resolved as the guest record. Both records carry
  // "raCr", so the checks can tell which one was stripped.
  ASSERT_EQ(CFCreateWithFormat(&wifi,
                               "{radios=[{raNm=Net;raCr=pass;raSe=radius;raWE=%Dvaps=[{Mode=%iraCr=other;raNm=x;}"
                               "{Mode=%iraCr=guest;raNm=Guest;}]}]}",
                               "k", 1, 1, 6),
            0);
  // Retains the same dictionary instead of copying it, so ConvertVAPs edits wifi itself.
  wb::Ref<wb::Dictionary> copy = wb::Ref<wb::Dictionary>::retain(wifi->asDictionary());
  ASSERT_EQ(model.ConvertVAPs(copy.get()), 0);
  const wb::Dictionary* radio = copy->get("radios")->asArray()->at(0)->asDictionary();
  EXPECT_FALSE(radio->get("raCr"));
  EXPECT_FALSE(radio->get("raSe"));
  EXPECT_FALSE(radio->get("raWE"));
  EXPECT_TRUE(radio->get("raNm"));
  const wb::Array* vaps = radio->get("vaps")->asArray();
  EXPECT_TRUE(vaps->at(0)->asDictionary()->get("raCr"));   // not the guest record
  EXPECT_FALSE(vaps->at(1)->asDictionary()->get("raCr"));  // the guest record's secret goes as well
  EXPECT_TRUE(vaps->at(1)->asDictionary()->get("raNm"));
  wb::Ref<wb::Dictionary> none = wb::Dictionary::create();
  // A dictionary without "radios" is reported as absent, not as a successful export with nothing
  // to strip.
  EXPECT_EQ(model.ConvertVAPs(none.get()), kMXPStatus_Absent);
}

}  // namespace
