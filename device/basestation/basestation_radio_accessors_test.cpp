/*
 * Checks how a BaseStation model turns convenient per-radio settings, such as one number for
 * security or for the channel choice, into the stored fields of the "WiFi" dictionary and back,
 * and which values the allowed-value lists offer. Each test builds its own models from a feature
 * string and a small "WiFi" dictionary written as original values, then writes through paths like
 * "WiFi.radios.[0].bsSM" and reads the affected fields back. Reads default to the current value,
 * which falls back to the original when no change is pending. The feature string matters
 * throughout: the same write or list request gives other results when a four-letter code is
 * present or absent.
 */
#include "device/basestation/basestation.h"

#include "core/crypto/wpa_key.h"
#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_allowed_values.h"
#include "device/basestation/basestation_internal.h"

#include "testing/fixtures/wpa_reference_key.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using wb::ValuePtr;

// A write to the original value sets the baseline, while a write to the current value is a pending
// change that leaves the original as it was.
constexpr int kOriginal = eWhichValue_Original;
constexpr int kCurrent = eWhichValue_Current;

// Features are four-character codes run together, so "sbDBwiPL" holds two, and they are stored as
// bytes by length without a terminator. Failures are reported with EXPECT because the ASSERT
// macros return without a value and so cannot be used in a function that returns one.
std::unique_ptr<BaseStation> MakeModel(const std::string& features, const ValuePtr& wifi) {
  auto model = std::make_unique<BaseStation>();
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("feat"), wb::MakeData(features.data(), features.size()).get(), kOriginal),
            0);
  EXPECT_EQ(model->SetPropertyIntForCode(MXPCode("hw01"), 1, kOriginal), 0);
  EXPECT_EQ(model->SetPropertyForCode(MXPCode("WiFi"), wifi.get(), kOriginal), 0);
  return model;
}

// The security kind lands in "raWM". "raKT" starts at 0 and the password and key start empty, so a
// test can tell what a setter filled in. "%D" takes two arguments, a pointer and a length, which
// is why the list ends with "" and 0.
ValuePtr OneRadio(int securityKind) {
  ValuePtr wifi;
  EXPECT_EQ(CFCreateWithFormat(&wifi, "{radios=[{raNm=Net;raWM=%iraEA=%brTSN=%braKT=%iraCr=;raWE=%D}]}", securityKind,
                               0, 0, 0, "", 0),
            0);
  return wifi;
}

// Radio 0 is the 5 GHz radio, radio 1 the 2.4 GHz radio.
ValuePtr TwoRadios() {
  ValuePtr wifi;
  // The arguments fill one radio after the other, eight for each. Radio 0 gets phymodes 0x30, raMd
  // 4, raSt 0, raCA 0, raCh 36, raWM 0, raMu 6 and wdFl 0; radio 1 gets 0x0E, 3, 0, 0, 6, 0, 2 and
  // 0. A key added to the format needs its argument at the same place in both groups.
  EXPECT_EQ(CFCreateWithFormat(&wifi,
                               "{radios=[{phymodes=%iraNm=Net 5;raMd=%iraSt=%iraCA=%braCh=%iraWM=%iraCr=;raMA=00:11:22:33:44:40;"
                               "raMu=%iwdFl=%i}"
                               "{phymodes=%iraNm=Net;raMd=%iraSt=%iraCA=%braCh=%iraWM=%iraCr=;raMA=00:11:22:33:44:41;"
                               "raMu=%iwdFl=%i}]}",
                               0x30, 4, 0, 0, 36, 0, 6, 0, 0x0E, 3, 0, 0, 6, 0, 2, 0),
            0);
  return wifi;
}

int32_t Int(BaseStation& model, const std::string& path, int which = kCurrent) {
  // The start value -99 matches no expected result, so a getter that leaves it untouched also
  // fails the caller's comparison.
  int32_t value = -99;
  EXPECT_EQ(model.GetPropertyInt(path.c_str(), &value, which), 0) << path;
  return value;
}

bool Bool(BaseStation& model, const std::string& path, int which = kCurrent) {
  bool value = false;
  EXPECT_EQ(model.GetPropertyBool(path.c_str(), &value, which), 0) << path;
  return value;
}

std::string Stored(BaseStation& model, const std::string& path, int which = kCurrent) {
  // Raw access makes the getter return the stored field instead of a converted one. For a WEP
  // radio "raCr" normally reads as the key in hex even while the stored "raCr" is empty. The guard
  // lasts until the function returns, so it covers the read and then switches raw access off
  // again.
  BaseStation::RawAccess raw(model);
  std::string value;
  EXPECT_EQ(model.GetPropertyString(path.c_str(), &value, which), 0) << path;
  return value;
}

std::vector<uint8_t> Bytes(BaseStation& model, const std::string& path, int which = kCurrent) {
  ValuePtr value;
  EXPECT_EQ(model.GetPropertyCF(path.c_str(), &value, which), 0) << path;
  // A missing value and a value that is not data both give an empty vector, so an empty result
  // alone does not tell them from an empty key. The bytes are copied out before the value is
  // released.
  const wb::Data* data = value ? value->asData() : nullptr;
  return data ? data->vector() : std::vector<uint8_t>{};
}

std::vector<uint8_t> PBKDF2(const std::string& passphrase, const std::string& name) {
  return wb::testing::WPAReferenceKey(passphrase, name);
}

// The trailing dot lets a test append a four-character key directly. The index form "[*]" used
// further down addresses every radio at once.
const std::string kRadio0 = "WiFi.radios.[0].";
const std::string kRadio1 = "WiFi.radios.[1].";

TEST(BaseStationRadioAccessors, SecurityModesWrittenAndReadBack) {
  struct Device {
    const char* features;
    // Slot 0 is filler, since the loop starts at mode 1. What reads back depends on what the
    // device can express: with "AES-", mode 4 comes back as 6 and mode 9 as 11; without it, modes
    // 4 to 8 all read 4 and modes 9 to 12 all read 9. With "AES-" but no "TSN-", mode 8 reads as
    // 5.
    int readBack[13];  // by mode written
  } devices[] = {
      {"AES-TSN-", {0, 1, 2, 3, 6, 5, 6, 7, 8, 11, 10, 11, 12}},
      {"AES-", {0, 1, 2, 3, 6, 5, 6, 7, 5, 11, 10, 11, 12}},
      {"TSN-", {0, 1, 2, 3, 4, 4, 4, 4, 4, 9, 9, 9, 9}},
      {"", {0, 1, 2, 3, 4, 4, 4, 4, 4, 9, 9, 9, 9}},
  };
  for (const auto& device : devices) {
    for (int mode = 1; mode <= 12; ++mode) {
      SCOPED_TRACE(std::string(device.features) + " mode " + std::to_string(mode));
      // A fresh model for each mode keeps the fields written by one mode from showing up in the
      // checks of the next.
      auto model = MakeModel(device.features, OneRadio(0));
      // Both low bits start set, so the clearing done by modes above 8 is visible, as is the fact
      // that modes up to 8 leave them alone.
      ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("raFl"), 0x3, kOriginal), 0);
      ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), mode, kOriginal), 0);
      EXPECT_EQ(Int(*model, kRadio0 + "bsSM"), device.readBack[mode]);
      EXPECT_EQ(Bool(*model, kRadio0 + "raEA"), mode > 8);
      EXPECT_EQ(Int(*model, "raFl"), mode > 8 ? 0 : 3);
      // The radio starts with a timeout of 0, and modes from 4 up replace it with 3600.
      EXPECT_EQ(Int(*model, kRadio0 + "raKT"), mode >= 4 ? 3600 : 0);
    }
  }
  auto model = MakeModel("AES-", OneRadio(0));
  ASSERT_EQ(model->SetPropertyBoolForCode(MXPCode("mxEn"), true, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), 9, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raWM"), 3);
  EXPECT_FALSE(Bool(*model, "mxEn"));
  EXPECT_EQ(Int(*model, "raF2"), 0);
  // Without "TSN-" mode 8 writes no "rTSN".
  ASSERT_EQ(model->SetPropertyBool((kRadio0 + "rTSN").c_str(), true, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), 8, kOriginal), 0);
  EXPECT_TRUE(Bool(*model, kRadio0 + "rTSN"));
  EXPECT_EQ(Int(*model, kRadio0 + "raWM"), 4);
  // A set group key timeout stays.
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "raKT").c_str(), 1800, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), 5, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raKT"), 1800);
  // Modes run from 1 to 12, so the numbers just outside are refused. A string is refused with a
  // different status even when its text is a valid mode, because text is not parsed into a number
  // here.
  EXPECT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), 13, kOriginal), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(model->SetPropertyInt((kRadio0 + "bsSM").c_str(), 0, kOriginal), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(model->SetPropertyString((kRadio0 + "bsSM").c_str(), "5", kOriginal), kMXPStatus_WrongSize);
}

// With security kind 1 the key bytes in "raWE" are what counts, and both password properties are
// produced from them. Each byte gives two digits, so 0x01 reads "01" and the zero byte in the
// middle neither ends the text nor drops out.
TEST(BaseStationRadioAccessors, WEPKeysAreBytesAndReadAsUpperCaseHex) {
  auto model = MakeModel("", OneRadio(1));
  const uint8_t key[] = {0x01, 0xab, 0x00, 0xff, 0x10};
  ASSERT_EQ(model->SetPropertyCF((kRadio0 + "raWE").c_str(), wb::MakeData(key, sizeof(key)).get(), kOriginal), 0);
  std::string password;
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "raCr").c_str(), &password, kCurrent), 0);
  EXPECT_EQ(password, "01AB00FF10");
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "bsSK").c_str(), &password, kCurrent), 0);
  EXPECT_EQ(password, "01AB00FF10");

  // Five characters are taken as the five key bytes themselves. The stored "raCr" stays empty, so
  // "raWE" is the one place that holds the key.
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "bsSK").c_str(), "abcde", kCurrent), 0);
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(Stored(*model, kRadio0 + "raCr"), "");
  EXPECT_FALSE(model->IsRawAccess());
}

// With security kind 4 the pass phrase stays in "raCr" and the key derived from it goes to "raWE".
// The network name is an input to that derivation, so a pass phrase, a name and a key must change
// together.
TEST(BaseStationRadioAccessors, WPAPassPhrasesAndRenames) {
  auto model = MakeModel("", OneRadio(4));
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "raCr").c_str(), "password1", kCurrent), 0);
  EXPECT_EQ(Stored(*model, kRadio0 + "raCr"), "password1");
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), PBKDF2("password1", "Net"));
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE", kOriginal), std::vector<uint8_t>{});  // a pending change

  // Renaming derives the key again from the same pass phrase and the new name.
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "raNm").c_str(), "Renamed", kCurrent), 0);
  EXPECT_EQ(Stored(*model, kRadio0 + "raNm"), "Renamed");
  EXPECT_EQ(Stored(*model, kRadio0 + "raCr"), "password1");
  // The expected key is worked out twice, by WPA_DerivePSK and by the test fixture. The lengths
  // are passed explicitly: 9 for "password1" and 7 for "Renamed".
  uint8_t expected[kWPAKeyLength];
  ASSERT_EQ(WPA_DerivePSK("password1", 9, reinterpret_cast<const uint8_t*>("Renamed"), 7, expected), 0);
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), std::vector<uint8_t>(expected, expected + sizeof(expected)));
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), PBKDF2("password1", "Renamed"));

  // Under raw access "raNm" is only the stored name.
  {
    // The guard sits in its own block so that raw access ends before the next read. Afterwards the
    // name is "Quiet" but the key still belongs to "Renamed", because a raw write derives nothing.
    BaseStation::RawAccess raw(*model);
    ASSERT_EQ(model->SetPropertyString((kRadio0 + "raNm").c_str(), "Quiet", kCurrent), 0);
  }
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), PBKDF2("password1", "Renamed"));

  // A pass phrase of 7 characters makes no key: "raCr" empties, "raWE" stays.
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "bsSK").c_str(), "short12", kCurrent), 0);
  EXPECT_EQ(Stored(*model, kRadio0 + "raCr"), "");
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), PBKDF2("password1", "Renamed"));
  // The empty password empties both.
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "bsSK").c_str(), "password1", kCurrent), 0);
  // A null password counts as the empty one. The password is set again just before, since the
  // short pass phrase had already emptied "raCr" and the clearing would not show otherwise.
  ASSERT_EQ(model->SetPropertyCF((kRadio0 + "bsSK").c_str(), nullptr, kCurrent), 0);
  EXPECT_EQ(Bytes(*model, kRadio0 + "raWE"), std::vector<uint8_t>{});
  EXPECT_EQ(Stored(*model, kRadio0 + "raCr"), "");
  EXPECT_FALSE(model->IsRawAccess());
}

TEST(BaseStationRadioAccessors, RenamingAnOpenRadioChangesOnlyItsName) {
  auto model = MakeModel("", OneRadio(0));
  ASSERT_EQ(model->SetPropertyString((kRadio0 + "raNm").c_str(), "Open", kCurrent), 0);
  auto changed = model->CopyChangedSettings();
  auto original = model->CopyOriginalSettings();
  auto* radio = changed->get("WiFi")->asDictionary()->get("radios")->asArray()->at(0)->asDictionary();
  auto* before = original->get("WiFi")->asDictionary()->get("radios")->asArray()->at(0)->asDictionary();
  EXPECT_EQ(radio->get("raNm")->asString()->str(), "Open");
  // Putting the old name back into the changed copy leaves the two dictionaries equal only if the
  // rename touched no other key. The value is retained because both dictionaries then hold it.
  radio->set("raNm", wb::ValuePtr::retain(before->get("raNm")));
  EXPECT_TRUE(radio->equals(*before));
}

TEST(BaseStationRadioAccessors, RawAccessIsClearAfterAFailedWrite) {
  auto model = MakeModel("", OneRadio(4));
  // A number is no network name: the raw write inside the setter fails.
  EXPECT_EQ(model->SetPropertyInt((kRadio0 + "raNm").c_str(), 5, kCurrent), kMXPStatus_MissingOrWrongType);
  EXPECT_FALSE(model->IsRawAccess());
  // The two setters report the same bad type with different statuses, but both must leave raw
  // access off. If the flag stayed on after an early return, later reads and writes would skip
  // their conversions.
  EXPECT_EQ(model->SetPropertyInt((kRadio0 + "bsSK").c_str(), 5, kCurrent), kMXPStatus_ConversionFailed);
  EXPECT_FALSE(model->IsRawAccess());
  // The dictionary has one radio, so index 3 makes the lookup itself fail.
  wb::Value* value = nullptr;
  EXPECT_NE(model->GetPropertyCFInternal("WiFi.radios.[3].raNm", &value, kCurrent), 0);
  EXPECT_FALSE(model->IsRawAccess());
}

// "bsRC" folds three stored fields into one number: 3000 when "raSt" is 3, otherwise 1000 when
// "raCA" is true, otherwise the channel in "raCh". Radio 0 therefore starts at 36.
TEST(BaseStationRadioAccessors, ChannelChoice) {
  auto model = MakeModel("sbDB", TwoRadios());
  EXPECT_EQ(Int(*model, kRadio0 + "bsRC"), 36);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsRC").c_str(), 1000, kOriginal), 0);
  EXPECT_TRUE(Bool(*model, kRadio0 + "raCA"));
  EXPECT_EQ(Int(*model, kRadio0 + "bsRC"), 1000);
  // Type 3 reads 3000 without reading "raCA".
  ValuePtr unreadable;
  ASSERT_EQ(CFCreateWithFormat(&unreadable, "{radios=[{raSt=%iraCA=unreadable;}]}", 3), 0);
  auto typeThree = MakeModel("", unreadable);
  EXPECT_EQ(Int(*typeThree, kRadio0 + "bsRC"), 3000);
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "raSt").c_str(), 3, kOriginal), 0);

  // 3000 on the 5 GHz radio while the 2.4 GHz radio is type 3: they swap.
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "raSt").c_str(), 1, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsRC").c_str(), 3000, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raSt"), 3);
  EXPECT_EQ(Int(*model, kRadio1 + "raSt"), 1);
  // A channel on a type-3 radio takes the other radio's type back.
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsRC").c_str(), 40, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raSt"), 1);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 40);
  EXPECT_FALSE(Bool(*model, kRadio0 + "raCA"));
  // Removing the pending choice.
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsRC").c_str(), 44, kCurrent), 0);
  // Writing null to the new value drops the pending 44, and the current value falls back to the
  // original 40.
  ASSERT_EQ(model->SetPropertyCF((kRadio0 + "bsRC").c_str(), nullptr, eWhichValue_New), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raCh"), 40);
  EXPECT_EQ(model->SetPropertyString((kRadio0 + "bsRC").c_str(), "1", kCurrent), kMXPStatus_WrongSize);
}

// The lists differ from one another, so a result shows which of them was used: 1, 6, 11 can come
// only from "bg_channels", 149 only from "5GHz_channels" and 38 only from the wide list. The
// region number 1 must match the "syRe" value that the tests write.
ValuePtr RegionLimits() {
  ValuePtr limits;
  EXPECT_EQ(CFCreateWithFormat(&limits,
                               "{regions=[{region=%ia_only_channels=[%i%i%i]bg_channels=[%i%i%i]"
                               "2_4GHz_channels=[%i%i]5GHz_channels=[%i%i]5GHz_wide_channels=[%i]ht40_5GHz=%b}]}",
                               1, 36, 40, 44, 1, 6, 11, 1, 2, 36, 149, 38, 1),
            0);
  return limits;
}

// Writing 2000 to "bsRC" switches between automatic and manual channels, so the outcome depends on
// the state before it. From manual, radio 0 becomes automatic and reads 1000. From automatic, both
// radios become manual, and a stored channel that is not allowed is replaced: 100 becomes 36,
// while 6 is kept.
TEST(BaseStationRadioAccessors, ChannelRepair) {
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual channels" : "automatic channels");
    auto model = MakeModel("sbDBwiPL", TwoRadios());
    ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), RegionLimits().get(), kOriginal), 0);
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syRe"), 1, kOriginal), 0);
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("raLC"), 0x7FF, kOriginal), 0);
    ASSERT_EQ(model->SetPropertyInt((kRadio0 + "raCh").c_str(), 100, kOriginal), 0);  // not allowed
    // Mode 2 selects "bg_channels" for radio 1, and its stored channel 6 is in that list.
    ASSERT_EQ(model->SetPropertyInt((kRadio1 + "raMd").c_str(), 2, kOriginal), 0);
    // This writes both radios, and the next line sets radio 1 back to automatic. The order
    // matters: in the manual case only radio 0 is left manual.
    ASSERT_EQ(model->SetPropertyBool("WiFi.radios.[*].raCA", !manual, kOriginal), 0);
    ASSERT_EQ(model->SetPropertyBool((kRadio1 + "raCA").c_str(), true, kOriginal), 0);
    ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bsRC").c_str(), 2000, kCurrent), 0);
    if (manual) {
      EXPECT_EQ(Int(*model, kRadio0 + "bsRC"), 1000);
      EXPECT_TRUE(Bool(*model, kRadio0 + "raCA"));
    } else {
      EXPECT_EQ(Int(*model, kRadio0 + "bsRC"), 36);  // the first allowed channel
      EXPECT_EQ(Int(*model, kRadio1 + "bsRC"), 6);   // already allowed
      EXPECT_FALSE(Bool(*model, kRadio1 + "raCA"));
    }
  }
}

// A null list gives an empty vector, which lets the cases that expect an error share the same
// comparison. The elements have to be numbers, as each is used without a check.
std::vector<int64_t> Numbers(const wb::Array* list) {
  std::vector<int64_t> out;
  for (size_t i = 0; list && i < list->count(); ++i) out.push_back(list->at(i)->asNumber()->int64Value());
  return out;
}

// Besides channel numbers the lists can hold 1000, 2000, 3000 and 8888. The value 8888 stands
// between groups, after 1000 or before 3000, and is not first or last in these cases. With "AChS"
// the single-radio list starts with 1000, but WDS flags of 1 remove it, and they also cut the
// dual-band list from 1000, 2000 to 2000 alone.
TEST(BaseStationAllowedValues, Channels) {
  struct Case {
    const char* name;
    const char* features;
    bool limits;
    int32_t mode;
    bool wide;
    int32_t wdsFlags;
    const char* path;
    // Region channels in the 5 GHz modes are listed only when this is true: mode 4 without it
    // gives an empty list, and with it 36, 40, 44.
    bool includeAll;
    std::vector<int64_t> expected;
  } cases[] = {
      {"dual band, every radio", "sbDB", true, 4, false, 0, "WiFi.radios.[*].raCh", false, {1000, 2000}},
      {"dual band, every radio, WDS", "sbDB", true, 4, false, 1, "WiFi.radios.[*].bsRC", false, {2000}},
      {"no limits, mode 2", "AChS", false, 2, false, 0, "WiFi.radios.[0].raCh", false,
       {1000, 8888, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"no limits, mode 1", "", false, 1, false, 0, "WiFi.radios.[0].raCh", false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"no limits, WDS", "AChS", false, 2, false, 1, "WiFi.radios.[0].raCh", false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"no limits, 5 GHz", "AChS11ac", false, 4, false, 0, "WiFi.radios.[0].raCh", false, {1000, 8888, 3000}},
      {"limits, mode key", "", true, 2, false, 0, "WiFi.radios.[0].raCh", false, {1, 6, 11}},
      {"limits, band key", "AChS", true, 6, false, 0, "WiFi.radios.[0].raCh", false, {1000, 8888, 1, 2}},
      {"limits, 5 GHz only", "", true, 4, false, 0, "WiFi.radios.[0].raCh", false, {}},
      {"limits, 5 GHz, all", "11ac", true, 4, false, 0, "WiFi.radios.[0].raCh", true, {36, 40, 44, 8888, 3000}},
      {"limits, wide", "", true, 5, true, 0, "WiFi.radios.[0].raCh", true, {38}},
      {"limits, narrow", "", true, 5, false, 0, "WiFi.radios.[0].raCh", true, {36, 149}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ValuePtr wifi;
    ASSERT_EQ(CFCreateWithFormat(&wifi, "{radios=[{raMd=%iwdFl=%iraWC=%b}]}", c.mode, c.wdsFlags, c.wide ? 1 : 0), 0);
    auto model = MakeModel(c.features, wifi);
    // The mask 0x3FFF has 14 bits set, and mode 1 without region limits lists channels 1 to 14;
    // mode 2 stops at 13 with the same mask. Once region limits are present their lists decide:
    // modes 2 and 4 use the per-mode keys, modes 5 and 6 the band keys, and a wide radio in mode 5
    // the wide list.
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("raLC"), 0x3FFF, kOriginal), 0);
    if (c.limits) {
      ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), RegionLimits().get(), kOriginal), 0);
      ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syRe"), 1, kOriginal), 0);
    }
    wb::Ref<wb::Array> list;
    ASSERT_EQ(PropertyInfo_CopyAllowedValues(model.get(), c.path, &list, c.includeAll), 0);
    EXPECT_EQ(Numbers(list.get()), c.expected);
  }
}

TEST(BaseStationAllowedValues, MulticastRates) {
  // The mode picks the groups of rates: 1, 2, 85, 17 for one band, 6 to 36 for the other, or both
  // in mode 3. Modes 0 and 11 are cut down to 1 and 2. Without "MCRt" the product number decides,
  // so product 2 still gets a list and product 3 gets an error.
  struct Case {
    int32_t mode;
    const char* features;
    int32_t product;
    MXPStatus status;
    std::vector<int64_t> expected;
  } cases[] = {
      {3, "MCRt", 120, 0, {1, 2, 85, 17, 6, 9, 18, 24, 36}},
      {0, "MCRt", 120, 0, {1, 2}},
      {6, "", 2, 0, {1, 2, 85, 17}},
      {10, "MCRt", 120, 0, {6, 9, 18, 24, 36}},
      {11, "MCRt", 120, 0, {1, 2}},
      {3, "", 3, kMXPStatus_NoDHCPReservations, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ValuePtr wifi;
    ASSERT_EQ(CFCreateWithFormat(&wifi, "{radios=[{raMd=%i}]}", c.mode), 0);
    auto model = MakeModel(c.features, wifi);
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syWV"), c.product, kOriginal), 0);
    wb::Ref<wb::Array> list;
    EXPECT_EQ(PropertyInfo_CopyAllowedValues(model.get(), "WiFi.radios.[0].raMu", &list, false), c.status);
    EXPECT_EQ(Numbers(list.get()), c.expected);
    // A failing call must leave the reference empty, not hold a partly built list.
    if (c.status != 0) { EXPECT_FALSE(list); }
  }
  // The function is called directly with neither a model nor a place for the list, and has to
  // report the error without using either.
  EXPECT_EQ(AllowedValues_raMu(nullptr, "raMu", nullptr, false), kMXPStatus_MissingOrWrongType);
}

TEST(BaseStationRadioAccessors, MulticastLevels) {
  auto model = MakeModel("sbDB", TwoRadios());
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "raMd").c_str(), 2, kOriginal), 0);  // mode 3 counts as 5 GHz
  struct Case {
    // A reference is enough here, because the two path prefixes live as long as the program.
    const std::string& radio;
    int32_t written;
    int32_t stored;
    int32_t read;
  } cases[] = {
      {kRadio0, 2000, 18, 2000}, {kRadio0, 3000, 36, 3000}, {kRadio0, 1500, 6, 1000}, {kRadio0, 4000, 6, 1000},
      {kRadio1, 2000, 85, 2000}, {kRadio1, 3000, 17, 3000}, {kRadio1, 85, 85, 2000},  {kRadio1, 1, 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio + std::to_string(c.written));
    ASSERT_EQ(model->SetPropertyInt((c.radio + "bsMu").c_str(), c.written, kOriginal), 0);
    EXPECT_EQ(Int(*model, c.radio + "raMu"), c.stored);
    EXPECT_EQ(Int(*model, c.radio + "bsMu"), c.read);
  }
  EXPECT_EQ(model->SetPropertyString((kRadio0 + "bsMu").c_str(), "1", kOriginal), kMXPStatus_DeviceNoMemory);
  // Without "sbDB" no translation takes place, and 2000 is stored as it is.
  auto single = MakeModel("", TwoRadios());
  ASSERT_EQ(single->SetPropertyInt((kRadio0 + "bsMu").c_str(), 2000, kOriginal), 0);
  EXPECT_EQ(Int(*single, kRadio0 + "raMu"), 2000);
}

TEST(BaseStationRadioAccessors, RadioModesPackBothRadios) {
  auto model = MakeModel("sbDBMCRt", TwoRadios());
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("syLR"), RegionLimits().get(), kOriginal), 0);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syRe"), 1, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("syWV"), 120, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "bs8M"), 262147);  // 4 × 65536 + 3
  EXPECT_EQ(Int(*model, kRadio1 + "bs8M"), 262147);
  // This is 327682. The radio named in the path decides which half is used: through radio 0 the
  // high half gives mode 5, and through radio 1 the low half gives mode 2.
  const int32_t packed = 5 * 65536 + 2;
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "raMu").c_str(), 17, kOriginal), 0);
  ASSERT_EQ(model->SetPropertyInt((kRadio0 + "bs8M").c_str(), packed, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio0 + "raMd"), 5);
  EXPECT_TRUE(Bool(*model, kRadio0 + "raWC"));  // wide channels allowed in the region
  EXPECT_FALSE(Bool(*model, kRadio0 + "raRo"));
  EXPECT_EQ(Int(*model, kRadio0 + "raMu"), 6);  // 17 is no 5 GHz rate: the path's default
  ASSERT_EQ(model->SetPropertyInt((kRadio1 + "bs8M").c_str(), packed, kOriginal), 0);
  EXPECT_EQ(Int(*model, kRadio1 + "raMd"), 2);
  EXPECT_FALSE(Bool(*model, kRadio1 + "raWC"));
  EXPECT_EQ(Int(*model, kRadio1 + "bs8M"), 5 * 65536 + 2);
  EXPECT_EQ(model->SetPropertyInt((kRadio1 + "bs8M").c_str(), 0, kOriginal), -12);

  // Without "sbDB" nothing is packed and the number is the radio's mode itself.
  auto single = MakeModel("", TwoRadios());
  ASSERT_EQ(single->SetPropertyInt((kRadio0 + "bs8M").c_str(), 6, kOriginal), 0);
  EXPECT_EQ(Int(*single, kRadio0 + "bs8M"), 6);
}

TEST(BaseStationRadioAccessors, NamesAndAddressesOfBothRadios) {
  auto model = MakeModel("sbDB", TwoRadios());
  bool differ = false;
  ASSERT_EQ(model->GetPropertyBool((kRadio0 + "bs5N").c_str(), &differ, kCurrent), 0);
  EXPECT_TRUE(differ);
  std::string text;
  ASSERT_EQ(model->GetPropertyString((kRadio1 + "bs5S").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "Net 5");
  // An empty 5 GHz name means the name of the 2.4 GHz radio, so radio 0 is stored as "Net" and the
  // names no longer differ. Null is not treated as empty here and is refused.
  ASSERT_EQ(model->SetPropertyString((kRadio1 + "bs5S").c_str(), "", kCurrent), 0);
  EXPECT_EQ(Stored(*model, kRadio0 + "raNm"), "Net");
  ASSERT_EQ(model->GetPropertyBool((kRadio0 + "bs5N").c_str(), &differ, kCurrent), 0);
  EXPECT_FALSE(differ);
  EXPECT_EQ(model->SetPropertyCF((kRadio1 + "bs5S").c_str(), nullptr, kCurrent), kMXPStatus_BadArgument);

  // Which radio the path names makes no difference for these: "bs5M" asked through radio 1 gives
  // radio 0's address, and "bs2M" through radio 0 gives radio 1's.
  ASSERT_EQ(model->GetPropertyString((kRadio1 + "bs5M").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "00:11:22:33:44:40");
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "bs2M").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "00:11:22:33:44:41");
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "bsAI").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "00:11:22:33:44:40 / 00:11:22:33:44:41");
  // A radio without its own address gives the device's.
  ASSERT_EQ(model->SetPropertyForCode(MXPCode("raMA"), wb::MakeString("00:11:22:33:44:04").get(), kOriginal), 0);
  // An all-zero address counts as having none, so the lookup falls back to the device-wide "raMA"
  // set just before.
  ASSERT_EQ(model->SetPropertyString((kRadio1 + "raMA").c_str(), "00:00:00:00:00:00", kCurrent), 0);
  ASSERT_EQ(model->GetPropertyString((kRadio0 + "bs2M").c_str(), &text, kCurrent), 0);
  EXPECT_EQ(text, "00:11:22:33:44:04");
  EXPECT_EQ(model->SetPropertyString((kRadio0 + "bsAI").c_str(), "x", kCurrent), 0);  // read only

  auto single = MakeModel("", OneRadio(0));
  ASSERT_EQ(single->GetPropertyBool((kRadio0 + "bs5N").c_str(), &differ, kCurrent), 0);
  EXPECT_FALSE(differ);
}

}  // namespace
