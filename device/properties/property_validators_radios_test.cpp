/*
 * Checks the validators of radio, wireless and guest network properties with tables of cases built
 * on a dual-band fixture. For each row, RunCases takes a fresh model from ModelFor, which applies
 * the row's capabilities first and its settings after them. It then validates one key path and
 * compares the returned status and the ordered list of property and problem codes with the row.
 * Lambdas in the tests write related settings together, so that a row depends less on the
 * fixture's own values. Some tests call ModelFor themselves and validate a property over all
 * instances, collecting the problems in one list.
 */
#include "device/properties/property_validators.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_validation.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Problems = std::vector<BSPropertyProblem>;
using Pairs = std::vector<std::pair<std::string, std::string>>;
constexpr int kCurrent = eWhichValue_Current;

// Radio 1 of the dual-band fixture is the 2.4 GHz radio, which also holds
// the guest network's record; radio 0 is the 5 GHz radio.
const std::string kR0 = "WiFi.radios.[0].";
const std::string kR1 = "WiFi.radios.[1].";
// Reaches the guest network's record on radio 1: kGuest1 + "raNm" is the guest's name, while kR1 +
// "raNm" is the name of the radio's main network.
const std::string kGuest1 = "WiFi.radios.[1].vaps.[*].";

// A value stored at a key path: as stored (`raw`, the accessors bypassed),
// or through the accessors as the interface writes it.
struct Setting {
  std::string path;
  wb::ValuePtr value;
  // The default lets Set() name only a path and a value; Edit() passes false explicitly.
  bool raw = true;
};
Setting Set(std::string path, wb::ValuePtr value) { return {std::move(path), std::move(value)}; }
Setting Edit(std::string path, wb::ValuePtr value) { return {std::move(path), std::move(value), false}; }
wb::ValuePtr Num(int64_t n) { return wb::MakeNumber(n); }
wb::ValuePtr Str(std::string text) { return wb::MakeString(text); }
wb::ValuePtr Flag(bool on) { return wb::MakeBoolean(on); }
// The cases vary only the length of a key, so every byte is the same.
wb::ValuePtr KeyBytes(size_t n) {
  const std::string bytes(n, '\x5A');
  return wb::MakeData(bytes.data(), n);
}
// A format that does not parse marks the test as failed but does not stop it, because a fatal
// gtest assertion cannot be used in a function that returns a value.
wb::ValuePtr Format(const char* format) {
  wb::ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format), 0) << format;
  return value;
}
std::string Bytes(size_t n) { return std::string(n, 'k'); }
// `n` counts repetitions, not bytes: the three bytes of "\xE2\x82\xAC" repeated 11 times make a
// text of 33 bytes. With n = 0 the loop does not run and the text stays empty.
std::string Repeat(const char* text, size_t n) {
  std::string out;
  while (n--) out += text;
  return out;
}

// One row of a table. The rows are brace-initialized by position, so the order of the fields
// matters, and a row that leaves out `status` expects kMXPStatus_NoError.
struct Case {
  const char* name;
  std::string validated;  // the key path validated
  // Capabilities added to the fixture's, or taken away with a leading '!'.
  std::vector<const char*> features;
  // Applied in order, so a later setting of the same path replaces an earlier one. Some tests
  // append to a prepared list and rely on this.
  std::vector<Setting> settings;
  // Compared as a whole: the order of the pairs and the absence of duplicates count too. An empty
  // list means that no problem may be reported.
  Pairs expected;  // property, problem
  // Independent of `expected`: a validator can return an error status and report a problem as
  // well, or return one without reporting anything.
  MXPStatus status = kMXPStatus_NoError;
};

// ModelFor looks only for these capabilities in a case. One named in a row but absent from this
// list would be passed over without a failure, so a new capability has to be added here too.
const char* const kTestedFeatures[] = {"SySt", "AES-", "WPA-", "TSN-", "AChS", "sbDB", "TxPw", "DWDS",
                                       "DisW", "BSTA", "WDS-", "WPAW", "64RS", "tACL", "GstN"};

// Compares the text, not the pointers, because `feature` is a std::string.
bool Lists(const std::vector<const char*>& features, const std::string& feature) {
  for (const char* f : features) {
    if (feature == f) return true;
  }
  return false;
}

// Keeps the order in which the problems were reported and turns the codes into text, so that a
// mismatch prints readable codes.
Pairs PairsOf(const Problems& problems) {
  Pairs pairs;
  for (const BSPropertyProblem& p : problems) pairs.emplace_back(BSCodeText(p.property), BSCodeText(p.problem));
  return pairs;
}

// Returns null only when the fixture cannot be loaded. A setting that cannot be stored fails the
// test but leaves the model in use, so later mismatches of the same case may follow from it. Of
// the case, only the name, the features and the settings are read here.
std::unique_ptr<BaseStation> ModelFor(const Case& c) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  if (!model) return nullptr;
  // The device gets the capabilities of the case first: a device with
  // "tACL", for one, keeps no "mxTa".
  for (const char* feature : kTestedFeatures) {
    const MXPPropertyCode code = BSCodeFromText(feature);
    // A capability that the case names in neither form stays as the fixture has it.
    if (Lists(c.features, feature)) model->AddFeature(code);
    if (Lists(c.features, std::string("!") + feature)) model->RemoveFeature(code);
  }
  for (const Setting& setting : c.settings) {
    // Lives for one pass of the loop, so raw access ends before the next setting is stored. An
    // Edit() after several Set() calls therefore goes through the accessors again.
    std::optional<BaseStation::RawAccess> raw;
    if (setting.raw) raw.emplace(*model);
    EXPECT_EQ(model->SetPropertyCF(setting.path.c_str(), setting.value.get(), kCurrent), 0)
        << c.name << ": " << setting.path;
  }
  return model;
}

// Each row gets its own model and problem list, so no row can see the settings or problems of
// another.
void RunCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    auto model = ModelFor(c);
    // Ends the whole table, since each row starts from the same fixture and would fail the same
    // way.
    if (!model) return;
    Problems problems;
    EXPECT_EQ(PropertyInfo_Validate(model.get(), c.validated.c_str(), &problems), c.status) << c.name;
    EXPECT_EQ(PairsOf(problems), c.expected) << c.name;
    // Apart from matching the row, each reported pair must be one that
    // BSProblemCode_IsReportedUnder accepts. A wrong pair copied into both the validator and the
    // table would still be caught here if that function does not know it.
    for (const BSPropertyProblem& p : problems) {
      EXPECT_TRUE(BSProblemCode_IsReportedUnder(p.problem, p.property)) << c.name;
    }
  }
}

// Takes the expected status from the parser itself. The rows thus require that a validator hands
// on the parser's status, without fixing which value it has.
MXPStatus ParseFailure(const char* text) {
  uint32_t address = 0;
  return Validation_ParseIPv4(text, &address);
}

// The rows of these properties name their validators, which the program binds.
TEST(RadioValidators, RowsAreBound) {
  // Several codes may share one validator: "raNm", "bsRN" and "bs5S" all lead to Validate_raNm.
  const std::pair<const char*, PropertyValidateProc> rows[] = {
      {"raNm", Validate_raNm}, {"bsRN", Validate_raNm}, {"bs5S", Validate_raNm}, {"bsSK", Validate_bsSK},
      {"bsSM", Validate_bsSM}, {"bsRC", Validate_bsRC}, {"raPo", Validate_raPo}, {"raSt", Validate_raSt},
      {"raKT", Validate_raKT}, {"wdLs", Validate_wdLs}, {"bsWM", Validate_bsWM}, {"raI1", Validate_raI1},
      {"raI2", Validate_raI2}, {"bsP1", Validate_bsP1}, {"bsP2", Validate_bsP2}, {"raSe", Validate_raSe},
      {"raS2", Validate_raS2}, {"mxTa", Validate_mxTa}, {"bsGN", Validate_bsGN}, {"bsGP", Validate_bsGP},
  };
  for (const auto& [code, validate] : rows) {
    // Looks the code up in the property map and compares function pointers, so a row bound to
    // another validator, or to none, fails under its code.
    EXPECT_EQ(PropertyInfo_GetValidator(PropertyInfoMap_Get().find(BSCodeFromText(code))), validate) << code;
  }
}

TEST(RadioValidators, NetworkNames) {
  // A name may have 1 to 32 bytes. The limit counts bytes and not characters: 11 characters of
  // three bytes each make 33 bytes and are refused, although 11 is far below 32.
  RunCases({
      {"32 bytes", kR1 + "raNm", {}, {Set(kR1 + "raNm", Str(Bytes(32)))}, {}},
      {"33 bytes", kR1 + "raNm", {}, {Set(kR1 + "raNm", Str(Bytes(33)))}, {{"raNm", "gErC"}}},
      {"counted in bytes", kR1 + "raNm", {}, {Set(kR1 + "raNm", Str(Repeat("\xE2\x82\xAC", 11)))}, {{"raNm", "gErC"}}},
      {"empty", kR1 + "raNm", {}, {Set(kR1 + "raNm", Str(""))}, {{"raNm", "gErA"}}},
      // "bsRN" and "bs5S" check their radio's "raNm" and report under it.
      {"bsRN", kR1 + "bsRN", {}, {Set(kR1 + "raNm", Str(Bytes(33)))}, {{"raNm", "gErC"}}},
      {"bs5S", kR0 + "bs5S", {}, {Set(kR0 + "raNm", Str(""))}, {{"raNm", "gErA"}}},
  });
}

TEST(RadioValidators, EmptyNamesOnBothRadiosAreOnePair) {
  // ModelFor does not use the validated path or the expected pairs, so both stay empty here. The
  // test names its properties itself.
  auto model = ModelFor({"", "", {}, {Set(kR0 + "raNm", Str("")), Set(kR1 + "raNm", Str(""))}, {}});
  ASSERT_TRUE(model);
  // Shared by the three walks. Three properties on two radios, each with an empty name, could give
  // six entries of the same pair, but one is expected.
  Problems problems;
  for (const char* code : {"raNm", "bsRN", "bs5S"}) {
    EXPECT_EQ(PropertyInfo_ValidateAllInstances(model.get(), BSCodeFromText(code), &problems), 0) << code;
  }
  EXPECT_EQ(PairsOf(problems), (Pairs{{"raNm", "gErA"}}));
}

// In modes 1 and 2 the length of the key decides, and it must be exact: 5 bytes for mode 1, 13 for
// mode 2. Modes 3 and 4 want 32 key bytes and a pass phrase that is not empty, unless enterprise
// security is on.
TEST(RadioValidators, WirelessKeys) {
  // Station type 0 is written first, because a case with station type 3 passes whatever the key
  // is. A caller can append another "raSt" to replace it.
  auto key = [](int mode, wb::ValuePtr bytes, const char* passphrase, bool enterprise = false, bool tsn = false) {
    return std::vector<Setting>{Set(kR1 + "raSt", Num(0)), Set(kR1 + "raWM", Num(mode)), Set(kR1 + "raWE", bytes),
                                Set(kR1 + "raCr", Str(passphrase)), Set(kR1 + "raEA", Flag(enterprise)),
                                Set(kR1 + "rTSN", Flag(tsn))};
  };
  const std::string sk = kR1 + "bsSK";
  std::vector<Setting> bridge = key(3, KeyBytes(0), "");
  // Replaces the station type 0 that key() stored. The empty key and pass phrase now pass, as the
  // wireless key is not checked for this type.
  bridge.push_back(Set(kR1 + "raSt", Num(3)));
  // With "rTSN" on and the "TSN-" capability, the pass phrase alone decides: 13 characters pass
  // even with no key bytes, while 12 are refused even with a 32-byte key. Without the capability
  // the option has no effect, and the same 12 characters pass under the ordinary rule.
  RunCases({
      {"WEP 40 with 5 bytes", sk, {}, key(1, KeyBytes(5), ""), {}},
      {"WEP 40 with 13 bytes", sk, {}, key(1, KeyBytes(13), ""), {{"bsSK", "iw4K"}}},
      {"WEP 104 with 13 bytes", sk, {}, key(2, KeyBytes(13), ""), {}},
      {"WEP 104 with 5 bytes", sk, {}, key(2, KeyBytes(5), ""), {{"bsSK", "iw1K"}}},
      {"WPA with key and pass phrase", sk, {}, key(3, KeyBytes(32), "pass phrase"), {}},
      {"WPA with an empty pass phrase", sk, {}, key(3, KeyBytes(32), ""), {{"bsSK", "iWPA"}}},
      {"WPA2 with a short key", sk, {}, key(4, KeyBytes(31), "pass phrase"), {{"bsSK", "iWPA"}}},
      {"WPA enterprise without a key", sk, {}, key(3, KeyBytes(0), "", true), {}},
      {"TSN 13", sk, {"TSN-"}, key(5, KeyBytes(0), "thirteen-char", false, true), {}},
      {"TSN 12", sk, {"TSN-"}, key(5, KeyBytes(32), "twelve-chars", false, true), {{"bsSK", "iTSN"}}},
      {"TSN option without the capability", sk, {"!TSN-"}, key(5, KeyBytes(32), "twelve-chars", false, true), {}},
      {"no security", sk, {}, key(0, KeyBytes(0), ""), {}},
      {"mode above 5", sk, {}, key(6, KeyBytes(0), ""), {}},
      {"station type 3", sk, {}, bridge, {}},
  });
}

// The key setter keeps no pass phrase for one it cannot derive a key from
// (shorter than 8 characters): such a password is refused before any write.
TEST(RadioValidators, ShortPassPhrasesThroughTheKeySettersAreRefused) {
  // Stored raw and ahead of the password, so the security mode is already in place when the key
  // setter runs.
  const std::vector<Setting> wpa2 = {Set(kR1 + "raSt", Num(0)), Set(kR1 + "raWM", Num(4)),
                                     Set(kR1 + "raEA", Flag(false))};
  // Takes the list by value, so each row extends its own copy and the shared one stays unchanged.
  // The edit goes last.
  auto with = [&](std::vector<Setting> settings, Setting edit) {
    settings.push_back(std::move(edit));
    return settings;
  };
  const std::vector<Setting> guestWPA2 = {Set(kGuest1 + "raWM", Num(4)), Set(kGuest1 + "raEA", Flag(false))};
  // "p\xC3\xA4sswort" has 8 characters in 9 bytes, so its length is enough and only the character
  // outside ASCII makes it fail. The 64-character text consists of the letter k, which is no
  // hexadecimal digit, so it cannot stand for a key written out in hexadecimal.
  RunCases({
      {"7 characters", kR1 + "bsSK", {}, with(wpa2, Edit(kR1 + "bsSK", Str("seven77"))), {{"bsSK", "iWPA"}}},
      {"8 characters", kR1 + "bsSK", {}, with(wpa2, Edit(kR1 + "bsSK", Str("eight888"))), {}},
      {"8 characters, one not ASCII", kR1 + "bsSK", {}, with(wpa2, Edit(kR1 + "bsSK", Str("p\xC3\xA4sswort"))),
       {{"bsSK", "iWPA"}}},
      {"64 characters, not hexadecimal", kR1 + "bsSK", {}, with(wpa2, Edit(kR1 + "bsSK", Str(Bytes(64)))),
       {{"bsSK", "iWPA"}}},
      {"guest, 7 characters", kR1 + "bsGP", {}, with(guestWPA2, Edit(kR1 + "bsGP", Str("seven77"))),
       {{"bsGP", "iWPA"}}},
      {"guest, 8 characters", kR1 + "bsGP", {}, with(guestWPA2, Edit(kR1 + "bsGP", Str("eight888"))), {}},
  });
}

TEST(RadioValidators, SecurityModes) {
  // The default for `ignored` is an empty list, so a warning such as "opNW" appears unless a row
  // ignores it on purpose.
  auto mode = [](int stationType, int securityMode, bool enterprise, const char* ignored = "{problems=[]}") {
    return std::vector<Setting>{Set(kR1 + "raSt", Num(stationType)), Set(kR1 + "raWM", Num(securityMode)),
                                Set(kR1 + "raEA", Flag(enterprise)), Set("syIg", Format(ignored))};
  };
  const std::string sm = kR1 + "bsSM";
  // With "SySt" an open network is reported as "opNW", which the user can ignore, and station type
  // 1 is exempt. Without "SySt" an open network passes, but not together with the enterprise flag.
  // Mode 3 needs "WPA-", and modes 4 and 5 need "AES-"; mode 3 passes without "AES-".
  RunCases({
      {"open with SySt", sm, {"SySt"}, mode(0, 0, false), {{"bsSM", "opNW"}}},
      {"open with SySt, ignored", sm, {"SySt"}, mode(0, 0, false, "{problems=[{code=opNW;}]}"), {}},
      {"open, enterprise, with SySt", sm, {"SySt"}, mode(0, 0, true), {{"bsSM", "opNW"}}},
      {"open station type 1", sm, {"SySt"}, mode(1, 0, true), {}},
      {"open without SySt", sm, {"!SySt"}, mode(0, 0, false), {}},
      {"open, enterprise, without SySt", sm, {"!SySt"}, mode(0, 0, true), {{"bsSM", "gErE"}}},
      {"WEP enterprise", sm, {}, mode(0, 2, true), {{"bsSM", "gErE"}}},
      {"WPA without WPA-", sm, {"!WPA-"}, mode(0, 3, false), {{"bsSM", "wsMU"}}},
      {"WPA with WPA-", sm, {"WPA-", "!AES-"}, mode(0, 3, true), {}},
      {"WPA2 without AES-", sm, {"WPA-", "!AES-"}, mode(0, 4, false), {{"bsSM", "wsMU"}}},
      {"WPA/WPA2 without AES-", sm, {"!AES-"}, mode(0, 5, false), {{"bsSM", "wsMU"}}},
      {"WPA/WPA2 with AES-", sm, {"AES-"}, mode(0, 5, false), {}},
  });
}

TEST(RadioValidators, Channels) {
  // `legal` is a bit mask in which bit n - 1 allows channel n. The default 0x3FFF sets bits 0 to
  // 13 and allows channels 1 to 14. Channel 14 is bit 0x2000, which 0x3FFF contains and 0x1FFF
  // does not.
  auto channel = [](int phyMode, int number, int legal = 0x3FFF) {
    return std::vector<Setting>{Set(kR1 + "raCA", Flag(false)), Set(kR1 + "raMd", Num(phyMode)),
                                Set(kR1 + "raCh", Num(number)), Set("raLC", Num(legal))};
  };
  const std::string rc = kR1 + "bsRC";
  const int k24 = 2;  // a 2.4 GHz mode
  const int k5 = 4;   // a 5 GHz mode
  std::vector<Setting> automatic = channel(k24, 0);
  // Replaces the false that channel() stored. Channel 0 is refused as a fixed channel but passes
  // in automatic mode, provided that the device has "AChS".
  automatic.push_back(Set(kR1 + "raCA", Flag(true)));
  // The mask covers 16 channels at most, so 17 is refused even with 0xFFFF. The channels above
  // that are judged by the band of the mode: 36 passes in mode 4 but not in mode 2, and 165 is the
  // last one accepted. Channel 3000 passes only with "sbDB".
  RunCases({
      {"automatic without AChS", rc, {"!AChS"}, automatic, {{"bsRC", "mxNS"}}},
      {"automatic with AChS", rc, {"AChS"}, automatic, {}},
      {"mode 9 passes any channel", rc, {}, channel(9, 0), {}},
      {"channel 0", rc, {}, channel(k24, 0, 0xFFFF), {{"bsRC", "gErE"}}},
      {"channel 15 not allowed", rc, {}, channel(k24, 15, 0x3FFF), {{"bsRC", "gErE"}}},
      {"channel 1", rc, {}, channel(k24, 1), {}},
      {"channel 14 allowed", rc, {}, channel(k24, 14, 0x3FFF), {}},
      {"channel 14 not allowed", rc, {}, channel(k24, 14, 0x1FFF), {{"bsRC", "gErE"}}},
      {"channel 16 allowed", rc, {}, channel(k24, 16, 0xFFFF), {}},
      {"channel 17", rc, {}, channel(k24, 17, 0xFFFF), {{"bsRC", "gErE"}}},
      {"channel 36 on 2.4 GHz", rc, {}, channel(k24, 36, 0xFFFF), {{"bsRC", "gErE"}}},
      {"channel 36 on 5 GHz", rc, {}, channel(k5, 36), {}},
      {"channel 34 on 5 GHz", rc, {}, channel(k5, 34), {}},
      {"channel 165 on 5 GHz", rc, {}, channel(k5, 165), {}},
      {"channel 166 on 5 GHz", rc, {}, channel(k5, 166), {{"bsRC", "gErE"}}},
      {"channel 6 in a mode of both bands", rc, {}, channel(0x40002, 6), {}},
      {"channel 3000 with sbDB", rc, {"sbDB"}, channel(k24, 3000), {}},
      {"channel 3000 without sbDB", rc, {"!sbDB"}, channel(k24, 3000), {{"bsRC", "gErE"}}},
  });
}

TEST(RadioValidators, PowerStationTypeAndGroupKeyTimeout) {
  auto power = [](int value) { return std::vector<Setting>{Set(kR1 + "raPo", Num(value))}; };
  auto station = [](int type, bool dynamicWDS = false) {
    return std::vector<Setting>{Set(kR1 + "raSt", Num(type)), Set(kR1 + "dWDS", Flag(dynamicWDS))};
  };
  // Takes 64 bits because one row stores 0x80000000. Cut to a signed 32-bit number, that would
  // turn negative and look too short, whereas the row expects "ktTL", too long.
  auto timeout = [](int mode, int64_t seconds) {
    return std::vector<Setting>{Set(kR1 + "raWM", Num(mode)), Set(kR1 + "raKT", Num(seconds))};
  };
  const std::string po = kR1 + "raPo";
  const std::string st = kR1 + "raSt";
  const std::string kt = kR1 + "raKT";
  // Power without "TxPw" passes at 100 and is refused at 50; with it, 4 is the lowest value and
  // 101 is too high. Station type 3 needs "DisW". Type 1 needs "BSTA", or "DWDS" together with the
  // radio's "dWDS" flag. The timeout may run from 600 to 599999940 seconds, and with WEP it is not
  // checked.
  RunCases({
      {"power 100 without TxPw", po, {"!TxPw"}, power(100), {}},
      {"power 50 without TxPw", po, {"!TxPw"}, power(50), {{"raPo", "gErD"}}},
      {"power 101", po, {"TxPw"}, power(101), {{"raPo", "gErF"}}},
      {"power 99", po, {"TxPw"}, power(99), {}},
      {"power 4", po, {"TxPw"}, power(4), {}},
      {"power 3", po, {"TxPw"}, power(3), {{"raPo", "gErG"}}},
      {"power 0", po, {"TxPw"}, power(0), {{"raPo", "gErG"}}},
      {"power 40000", po, {"TxPw"}, power(40000), {{"raPo", "gErF"}}},
      {"station 3 without DisW", st, {"!DisW"}, station(3), {{"raSt", "wdNS"}}},
      {"station 3 with DisW", st, {"DisW"}, station(3), {}},
      {"station 1 without BSTA", st, {"!BSTA", "!DWDS"}, station(1, true), {{"raSt", "smNS"}}},
      {"station 1 as dynamic WDS", st, {"!BSTA", "DWDS"}, station(1, true), {}},
      {"station 1 with BSTA", st, {"BSTA"}, station(1), {}},
      {"station 2", st, {"!BSTA", "!DisW"}, station(2), {}},
      {"timeout 599, WPA", kt, {}, timeout(3, 599), {{"raKT", "ktTS"}}},
      {"timeout 599, mode 8", kt, {}, timeout(8, 599), {{"raKT", "ktTS"}}},
      {"timeout 599, WEP", kt, {}, timeout(2, 599), {}},
      {"timeout 600", kt, {}, timeout(4, 600), {}},
      {"timeout 599999940", kt, {}, timeout(4, 599999940), {}},
      {"timeout 599999941", kt, {}, timeout(4, 599999941), {{"raKT", "ktTL"}}},
      {"timeout above 2^31", kt, {}, timeout(4, 0x80000000LL), {{"raKT", "ktTL"}}},
  });
}

TEST(RadioValidators, WDS) {
  // Only the number of entries matters to these cases, so the peers are empty dictionaries:
  // "[{}{}]" would be a list of two.
  auto peers = [](int flags, const char* list) {
    return std::vector<Setting>{Set(kR1 + "wdFl", Num(flags)), Set(kR1 + "legacywds", Format(list))};
  };
  auto combination = [](int flags, int mode, bool enterprise, int phyMode) {
    return std::vector<Setting>{Set(kR1 + "wdFl", Num(flags)), Set(kR1 + "raWM", Num(mode)),
                                Set(kR1 + "raEA", Flag(enterprise)), Set(kR1 + "raMd", Num(phyMode))};
  };
  const std::string ls = kR1 + "wdLs";
  // "bsWM" is checked here on one radio; the walk over all instances does not run it.
  const std::string wm = kR1 + "bsWM";
  // At most five peers may be listed, even while WDS is off, and flags 1 or 2 need at least one.
  // The combination rows show that a problem is listed under the setting in conflict: "bsSM" for
  // security and "bs8M" for the radio mode. Flags 9 without "WDS-" give two problems, in the order
  // shown. With flags 0 the combination is not checked.
  RunCases({
      {"WDS on without peers", ls, {}, peers(1, "[]"), {{"wdLs", "w1Nd"}}},
      {"WDS relay without peers", ls, {}, peers(2, "[]"), {{"wdLs", "w1Nd"}}},
      {"WDS off without peers", ls, {}, peers(0, "[]"), {}},
      {"five peers", ls, {}, peers(1, "[{}{}{}{}{}]"), {}},
      {"six peers", ls, {}, peers(0, "[{}{}{}{}{}{}]"), {{"wdLs", "gErH"}}},
      {"peers not a list", ls, {}, peers(1, "{}"), {}, kMXPStatus_WrongKind},
      {"flags 8", wm, {"!sbDB"}, combination(8, 0, false, 2), {{"bsWM", "gErE"}}},
      {"flags 9 without WDS-", wm, {"!sbDB", "!WDS-"}, combination(9, 0, false, 2),
       {{"bsWM", "gErE"}, {"bsWM", "gErD"}}},
      {"WDS with WPA without WPAW", wm, {"!sbDB", "WDS-", "!WPAW"}, combination(1, 4, false, 4), {{"bsSM", "wwNS"}}},
      {"WDS with enterprise", wm, {"!sbDB", "WDS-", "WPAW"}, combination(1, 4, true, 4), {{"bsSM", "wdEn"}}},
      {"WDS in a 5 GHz mode", wm, {"!sbDB", "WDS-", "WPAW"}, combination(2, 4, false, 10), {{"bs8M", "wdFi"}}},
      {"WDS open on 2.4 GHz", wm, {"!sbDB", "WDS-"}, combination(1, 0, true, 2), {}},
      {"WDS off", wm, {"!sbDB", "!WDS-"}, combination(0, 4, true, 4), {}},
  });
}

TEST(RadioValidators, RADIUSServers) {
  // RADIUS is in use with enterprise WPA, or by bit 0 of "raFl".
  auto radius = [](bool inUse, const char* code, std::string value) {
    return std::vector<Setting>{Set(kR1 + "raWM", Num(4)), Set(kR1 + "raEA", Flag(inUse)), Set(kR1 + "raFl", Num(0)),
                                Set(kR1 + code, Str(std::move(value)))};
  };
  // Mode 0 with the enterprise flag off leaves bit 0 of "raFl" as the only reason for RADIUS to be
  // in use.
  auto byFlags = [](const char* code, std::string value) {
    return std::vector<Setting>{Set(kR1 + "raWM", Num(0)), Set(kR1 + "raEA", Flag(false)), Set(kR1 + "raFl", Num(1)),
                                Set(kR1 + code, Str(std::move(value)))};
  };
  // The ports apply with enterprise security or RADIUS access control (bit 0 of "raFl").
  auto port = [](bool enterprise, int flags, const char* code, int64_t number) {
    // "mxEn" is off throughout, so only the enterprise flag and "raFl" can make the ports apply.
    return std::vector<Setting>{Set(kR1 + "raWM", Num(4)), Set(kR1 + "raEA", Flag(enterprise)),
                                Set(kR1 + "mxEn", Flag(false)), Set(kR1 + "raFl", Num(flags)),
                                Set(kR1 + code, Num(number))};
  };
  const std::string i1 = kR1 + "raI1";
  const std::string i2 = kR1 + "raI2";
  // Used both as the stored text and as the input of ParseFailure, so the expected status belongs
  // to the very text that the validator parses.
  const char* const garbage = "radius.example";
  // The first server and secret are required while RADIUS is in use; a second server may stay
  // empty. A bad first address gives "gErA" in use and "gErE" otherwise, and a text that does not
  // parse also returns the parser's status. The ports are stored in "raAu" and "raU2" but reported
  // under "bsP1" and "bsP2", with 65535 as the highest value. "64RS" raises the limit of a secret
  // from 32 to 64 bytes.
  RunCases({
      {"in use, empty", i1, {}, radius(true, "raI1", ""), {{"raI1", "gErA"}}},
      {"in use by flags, empty", i1, {}, byFlags("raI1", ""), {{"raI1", "gErA"}}},
      {"in use, server", i1, {}, radius(true, "raI1", "10.0.1.2"), {}},
      {"enterprise flag with WEP is no RADIUS", i1, {},
       {Set(kR1 + "raWM", Num(2)), Set(kR1 + "raEA", Flag(true)), Set(kR1 + "raFl", Num(0)), Set(i1, Str(""))}, {}},
      {"in use, multicast", i1, {}, radius(true, "raI1", "224.0.0.9"), {{"raI1", "gErA"}}},
      {"in use, no address", i1, {}, radius(true, "raI1", garbage), {{"raI1", "gErA"}}, ParseFailure(garbage)},
      {"not in use, empty", i1, {}, radius(false, "raI1", ""), {}},
      {"not in use, broadcast", i1, {}, radius(false, "raI1", "255.255.255.255"), {{"raI1", "gErE"}}},
      {"not in use, server", i1, {}, radius(false, "raI1", "10.0.1.2"), {}},
      {"not in use, no address", i1, {}, radius(false, "raI1", garbage), {{"raI1", "gErE"}}, ParseFailure(garbage)},
      {"second empty", i2, {}, radius(true, "raI2", ""), {}},
      {"second server", i2, {}, radius(true, "raI2", "10.0.1.3"), {}},
      {"second broadcast", i2, {}, radius(false, "raI2", "255.255.255.255"), {{"raI2", "gErE"}}},
      {"second no address", i2, {}, radius(false, "raI2", garbage), {{"raI2", "gErE"}}, ParseFailure(garbage)},
      {"port 0, enterprise", kR1 + "bsP1", {}, port(true, 0, "raAu", 0), {{"bsP1", "gErA"}}},
      {"port 0, access control", kR1 + "bsP1", {}, port(false, 1, "raAu", 0), {{"bsP1", "gErA"}}},
      {"port 1812", kR1 + "bsP1", {}, port(true, 0, "raAu", 1812), {}},
      {"port 65535", kR1 + "bsP1", {}, port(true, 0, "raAu", 65535), {}},
      {"port 65536", kR1 + "bsP1", {}, port(true, 0, "raAu", 65536), {{"bsP1", "gErF"}}},
      {"port 65536 where it does not apply", kR1 + "bsP1", {}, port(false, 0, "raAu", 65536), {}},
      {"second port 65535", kR1 + "bsP2", {}, port(true, 0, "raU2", 65535), {}},
      {"second port 65536", kR1 + "bsP2", {}, port(false, 1, "raU2", 65536), {{"bsP2", "gErF"}}},
      {"second port 65536 where it does not apply", kR1 + "bsP2", {}, port(false, 0, "raU2", 65536), {}},
      {"secret 32", kR1 + "raSe", {"!64RS"}, radius(true, "raSe", Bytes(32)), {}},
      {"secret 33", kR1 + "raSe", {"!64RS"}, radius(true, "raSe", Bytes(33)), {{"raSe", "gErC"}}},
      {"secret 40 with 64RS", kR1 + "raSe", {"64RS"}, radius(true, "raSe", Bytes(40)), {}},
      {"secret 64 with 64RS", kR1 + "raSe", {"64RS"}, radius(true, "raSe", Bytes(64)), {}},
      {"secret 65 with 64RS", kR1 + "raSe", {"64RS"}, radius(true, "raSe", Bytes(65)), {{"raSe", "gErC"}}},
      {"secret empty in use", kR1 + "raSe", {}, radius(true, "raSe", ""), {{"raSe", "gErA"}}},
      {"secret empty not in use", kR1 + "raSe", {}, radius(false, "raSe", ""), {}},
      {"second secret 33", kR1 + "raS2", {"!64RS"}, radius(true, "raS2", Bytes(33)), {{"raS2", "gErC"}}},
      {"second secret 64 with 64RS", kR1 + "raS2", {"64RS"}, radius(true, "raS2", Bytes(64)), {}},
      {"second secret 65 with 64RS", kR1 + "raS2", {"64RS"}, radius(true, "raS2", Bytes(65)), {{"raS2", "gErC"}}},
  });
}

TEST(RadioValidators, AccessControlList) {
  // The list and its allowed length belong to the device, while "mxEn" belongs to the radio.
  auto list = [](const char* entries, int allowed, bool enabled) {
    return std::vector<Setting>{Set("mxTa", Format(entries)), Set("maAl", Num(allowed)),
                                Set(kR1 + "mxEn", Flag(enabled))};
  };
  const std::string ta = kR1 + "mxTa";
  // The length is checked even while access control is off: three entries with two allowed give
  // "gErH". An empty list is a problem only while control is on and the device lacks "tACL".
  RunCases({
      {"more than allowed", ta, {}, list("[{}{}{}]", 2, false), {{"mxTa", "gErH"}}},
      {"as many as allowed", ta, {}, list("[{}{}]", 2, true), {}},
      {"empty while on", ta, {"!tACL"}, list("[]", 2, true), {{"mxTa", "mxEm"}}},
      {"empty while on, timed access", ta, {"tACL"}, list("[]", 2, true), {}},
      {"empty while off", ta, {"!tACL"}, list("[]", 2, false), {}},
  });
}

TEST(RadioValidators, GuestNetwork) {
  // The fixture's guest network on radio 1 is on, open and named "Dual Guest";
  // the main network of the 2.4 GHz radio is "Dual Net".
  auto named = [](std::string name, bool nat = true) {
    return std::vector<Setting>{Set("raNA", Flag(nat)), Set(kGuest1 + "raNm", Str(std::move(name)))};
  };
  // The guest's own key settings; the main network of the radio keeps what the fixture holds.
  auto secured = [](int mode, wb::ValuePtr key, const char* passphrase, bool nat = true, bool tsn = false) {
    return std::vector<Setting>{Set("raNA", Flag(nat)), Set(kGuest1 + "raWM", Num(mode)), Set(kGuest1 + "raWE", key),
                                Set(kGuest1 + "raCr", Str(passphrase)), Set(kGuest1 + "rTSN", Flag(tsn))};
  };
  std::vector<Setting> guestOff = named("Dual Net");
  // The name still equals the main network's, which would give "gnRn". The case passes only
  // because the rules are skipped for a guest network that is off.
  guestOff.push_back(Set(kGuest1 + "Enabled", Flag(false)));
  const std::string gn = kR1 + "bsGN";
  const std::string gp = kR1 + "bsGP";
  // The names are compared with regard to case, so "dual net" does not clash with "Dual Net". NAT
  // off, a missing "GstN" or a path without a radio also skips the name check. The key lengths are
  // those of the main network, reported under "bsGP", and with NAT off even a 3-byte WPA2 key
  // passes.
  RunCases({
      {"own name", gn, {}, named("Dual Guest"), {}},
      {"the main name", gn, {}, named("Dual Net"), {{"bsGN", "gnRn"}}},
      {"the main name with another case", gn, {}, named("dual net"), {}},
      {"empty", gn, {}, named(""), {{"bsGN", "gErA"}}},
      {"32 bytes", gn, {}, named(Bytes(32)), {}},
      {"33 bytes", gn, {}, named(Bytes(33)), {{"bsGN", "gErC"}}},
      {"NAT off", gn, {}, named("Dual Net", false), {}},
      {"guest network off", gn, {}, guestOff, {}},
      {"no guest capability", gn, {"!GstN"}, named("Dual Net"), {}},
      {"no radio in the key path", "bsGN", {}, named("Dual Net"), {}},
      {"open", gp, {}, secured(0, KeyBytes(0), ""), {}},
      {"WEP 40 with 5 bytes", gp, {}, secured(1, KeyBytes(5), ""), {}},
      {"WEP 40 with 13 bytes", gp, {}, secured(1, KeyBytes(13), ""), {{"bsGP", "iw4K"}}},
      {"WEP 104 with 13 bytes", gp, {}, secured(2, KeyBytes(13), ""), {}},
      {"WEP 104 without a key", gp, {}, {Set("raNA", Flag(true)), Set(kGuest1 + "raWM", Num(2))}, {{"bsGP", "iw1K"}}},
      {"WPA2 with key and pass phrase", gp, {}, secured(4, KeyBytes(32), "guest pass"), {}},
      {"WPA2 with an empty pass phrase", gp, {}, secured(4, KeyBytes(32), ""), {{"bsGP", "iWPA"}}},
      {"WPA2 with a bad key, NAT off", gp, {}, secured(4, KeyBytes(3), "", false), {}},
      {"TSN 13", gp, {"TSN-"}, secured(5, KeyBytes(0), "thirteen-char", true, true), {}},
      {"TSN 12", gp, {"TSN-"}, secured(5, KeyBytes(32), "twelve-chars", true, true), {{"bsGP", "iTSN"}}},
  });
}

// Radio 0 of the fixture keeps no guest record: it has no guest network to
// check, and the walk goes on to radio 1, whose guest network has problems.
TEST(RadioValidators, GuestRulesOverAllRadios) {
  auto model = ModelFor({"", "", {}, {Set(kGuest1 + "raNm", Str("Dual Net")), Set(kGuest1 + "raWM", Num(1))}, {}});
  ASSERT_TRUE(model);
  Problems problems;
  // A status of 0 is required although radio 0 has no guest record; an error there would keep the
  // problems of radio 1 from being found.
  EXPECT_EQ(PropertyInfo_ValidateAllInstances(model.get(), MXPCode("bsGN"), &problems), 0);
  EXPECT_EQ(PropertyInfo_ValidateAllInstances(model.get(), MXPCode("bsGP"), &problems), 0);
  EXPECT_EQ(PairsOf(problems), (Pairs{{"bsGN", "gnRn"}, {"bsGP", "iw4K"}}));
}

// "mxTa" is one device-wide list, checked on every radio and listed once.
TEST(RadioValidators, AccessControlListOverAllRadios) {
  // Without "tACL" the device keeps the list and an empty one counts as a problem. Both radios
  // have access control on, so each walk step finds the same pair.
  auto model = ModelFor({"", "", {"!tACL"},
                         {Set("mxTa", Format("[]")), Set(kR0 + "mxEn", Flag(true)), Set(kR1 + "mxEn", Flag(true))},
                         {}});
  ASSERT_TRUE(model);
  Problems problems;
  EXPECT_EQ(PropertyInfo_ValidateAllInstances(model.get(), MXPCode("mxTa"), &problems), 0);
  EXPECT_EQ(PairsOf(problems), (Pairs{{"mxTa", "mxEm"}}));
}

}  // namespace
