// Every validator that reads an address or a dial string from text, given
// texts that do not parse: each names its own setting ("gErE"), since the
// device would refuse the whole write for such a text without saying which
// setting it was.
#include "device/properties/property_validators.h"

#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_validation.h"
#include "testing/fixtures/basestation_fixture_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Setting {
  std::string path;
  std::variant<int32_t, bool, std::string> value;
};

// Selects both the malformed samples and the parser that must refuse them, so a new kind needs a
// case in MalformedTexts and in ParseStatus.
enum class TextKind { IPv4, IPv6, DialString };

struct Row {
  const char* validated;  // the code validated on every instance
  const char* textPath;   // where the malformed text goes
  TextKind kind;
  std::vector<const char*> features;
  std::vector<Setting> settings;  // what makes the rule look at the text
  // Differs from textPath where the validated code reads another setting's text: "bsGD" reads
  // "gnBg" and "gnEn" but is itself named in the problem.
  const char* reportedUnder;
  bool returnsParseStatus = true;  // else 0 once the problem is reported
};

constexpr int32_t kManualWAN = 0x400;
// The tables here are built at start-up in the order they are defined. This prefix has to stay
// above kNoRADIUS, and the shared setting lists above kRows, which copies them.
const std::string kRadios = "WiFi.radios.[*].";
const std::vector<Setting> kIPv6Manual = {{"6cfg", int32_t{3}}, {"6aut", false}};
// RADIUS not in use on any radio: the servers' own rules apply.
const std::vector<Setting> kNoRADIUS = {
    {kRadios + "raWM", int32_t{4}}, {kRadios + "raEA", false}, {kRadios + "raFl", int32_t{0}}};

// Companion settings hold texts that parse, so the one under test is the only malformed text a row
// adds. The "waRA" row, for example, supplies a good "waIP" and "waSM".
const Row kRows[] = {
    {"slCl", "slCl", TextKind::IPv4, {"SysL"}, {}, "slCl", false},
    {"waD1", "waD1", TextKind::IPv4, {}, {}, "waD1"},
    {"waD2", "waD2", TextKind::IPv4, {}, {}, "waD2"},
    {"waIP", "waIP", TextKind::IPv4, {}, {{"waCV", kManualWAN}}, "waIP"},
    {"waSM", "waSM", TextKind::IPv4, {}, {{"waCV", kManualWAN}}, "waSM"},
    {"waRA", "waRA", TextKind::IPv4, {},
     {{"waCV", kManualWAN}, {"waIP", std::string("10.0.1.5")}, {"waSM", std::string("255.255.255.0")}}, "waRA"},
    {"dhBg", "dhBg", TextKind::IPv4, {}, {{"raDS", true}, {"dhEn", std::string("10.0.1.200")}}, "dhBg"},
    {"dhEn", "dhEn", TextKind::IPv4, {}, {{"raDS", true}, {"dhBg", std::string("10.0.1.2")}}, "dhEn"},
    {"bsGD", "gnBg", TextKind::IPv4, {"GstN"}, {{"raNA", true}}, "bsGD"},
    {"bsGD", "gnEn", TextKind::IPv4, {"GstN"}, {{"raNA", true}}, "bsGD"},
    {"nDMZ", "nDMZ", TextKind::IPv4, {"NDeH"},
     {{"dhSN", std::string("255.255.255.0")}, {"dhBg", std::string("10.0.1.2")}}, "nDMZ", false},
    {"raI1", "WiFi.radios.[*].raI1", TextKind::IPv4, {}, kNoRADIUS, "raI1"},
    {"raI2", "WiFi.radios.[*].raI2", TextKind::IPv4, {}, kNoRADIUS, "raI2"},
    {"6Wte", "6Wte", TextKind::IPv4, {"ip6N"}, kIPv6Manual, "6Wte"},
    {"6Wad", "6Wad", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "6Wad"},
    {"bs6A", "6Wad", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "bs6A"},
    {"6Lad", "6Lad", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "6Lad"},
    {"6PDa", "6PDa", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "6PDa"},
    {"bs6P", "6PDa", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "bs6P"},
    {"6Wgw", "6Wgw", TextKind::IPv6, {"ip6N"}, kIPv6Manual, "6Wgw"},
    {"moPN", "moPN", TextKind::DialString, {}, {{"waIn", int32_t{4}}}, "moPN"},
    {"moAP", "moAP", TextKind::DialString, {}, {{"waIn", int32_t{4}}}, "moAP"},
};

std::vector<std::string> MalformedTexts(TextKind kind) {
  switch (kind) {
    // In turn: a part missing, text after the address, no number at all, a part above 255, and a
    // stray character at the end.
    case TextKind::IPv4: return {"10.0.1", "10.0.1.5 x", "banana", "10.0.1.256", "10.0.1.5/"};
    // The first has two "::" gaps, where an address may have one, and the last has a group of five
    // hex digits, where four is the limit.
    case TextKind::IPv6: return {"fe80::1::2", "2001:db8::1 x", "banana", "12345::1"};
    case TextKind::DialString: return {"555+1234", "555 1234", "555a"};
  }
  // Reached only by a value outside the enumeration. The empty list would give the row no texts to
  // run.
  return {};
}

// Runs the parser directly and drops the address, as only the status matters: it is what most
// validators are expected to pass on.
MXPStatus ParseStatus(TextKind kind, const std::string& text) {
  switch (kind) {
    case TextKind::IPv4: {
      uint32_t address = 0;
      return Validation_ParseIPv4(text, &address);
    }
    case TextKind::IPv6: {
      uint8_t address[16];
      return Validation_ParseIPv6(text, address);
    }
    case TextKind::DialString: return BSCheckDialString(text);
  }
  return kMXPStatus_NoError;
}

// The settings go in as the device reported them: the model keeps pending
// changes only of codes the device answers.
void Apply(BaseStation& model, const Setting& setting) {
  const char* path = setting.path.c_str();
  MXPStatus status = kMXPStatus_NoError;
  if (const int32_t* number = std::get_if<int32_t>(&setting.value)) {
    status = model.SetPropertyInt(path, *number, eWhichValue_Original);
  } else if (const bool* flag = std::get_if<bool>(&setting.value)) {
    status = model.SetPropertyBool(path, *flag, eWhichValue_Original);
  } else {
    status = model.SetPropertyString(path, std::get<std::string>(setting.value).c_str(), eWhichValue_Original);
  }
  // ASSERT_EQ leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop the test as well.
  ASSERT_EQ(status, kMXPStatus_NoError) << path;
}

TEST(ValidatorsOfTexts, ATextThatDoesNotParseIsTheSettingsProblem) {
  for (const Row& row : kRows) {
    for (const std::string& text : MalformedTexts(row.kind)) {
      SCOPED_TRACE(std::string(row.validated) + " with " + row.textPath + " \"" + text + "\"");
      const MXPStatus parsed = ParseStatus(row.kind, text);
      // Guards the samples: a text that parsed would leave the row with nothing to prove.
      ASSERT_NE(parsed, kMXPStatus_NoError);
      auto model = wb::testing::ModelFromFixture("basestation_dualband");
      ASSERT_TRUE(model);
      for (const char* feature : row.features) model->AddFeature(BSCodeFromText(feature));
      for (const Setting& setting : row.settings) ASSERT_NO_FATAL_FAILURE(Apply(*model, setting));
      // Set last, after the settings that bring the rule into play.
      ASSERT_NO_FATAL_FAILURE(Apply(*model, {row.textPath, text}));
      std::vector<BSPropertyProblem> problems;
      const MXPStatus status = PropertyInfo_ValidateAllInstances(model.get(), BSCodeFromText(row.validated), &problems);
      Pairs pairs;
      for (const BSPropertyProblem& p : problems) pairs.emplace_back(BSCodeText(p.property), BSCodeText(p.problem));
      // Exactly one problem is expected, even for "raI1" and "raI2", whose text is set through the
      // "[*]" radio path.
      EXPECT_EQ(pairs, (Pairs{{row.reportedUnder, "gErE"}}));
      // The "slCl" and "nDMZ" rows expect kMXPStatus_NoError here, with the problem list alone
      // telling of the bad text.
      EXPECT_EQ(status, row.returnsParseStatus ? parsed : kMXPStatus_NoError);
    }
  }
}

// A companion's text that does not parse is its own validator's to report:
// the router's rule ends without naming the router.
TEST(ValidatorsOfTexts, ACompanionsTextIsLeftToItsOwnValidator) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  // Only "waSM" is malformed, with three parts instead of four. The router address itself parses,
  // so a problem under "waRA" would blame the wrong setting.
  for (const Setting& setting : std::vector<Setting>{{"waCV", kManualWAN},
                                                     {"waIP", std::string("10.0.1.5")},
                                                     {"waSM", std::string("255.255.255")},
                                                     {"waRA", std::string("10.0.1.1")}}) {
    ASSERT_NO_FATAL_FAILURE(Apply(*model, setting));
  }
  std::vector<BSPropertyProblem> problems;
  // The rule still returns an error, so a caller can tell that the check did not complete although
  // no problem is listed.
  EXPECT_NE(PropertyInfo_Validate(model.get(), "waRA", &problems), kMXPStatus_NoError);
  EXPECT_TRUE(problems.empty());
  // The same list is passed again, so the count of one below also relies on the router's check
  // having added nothing.
  EXPECT_NE(PropertyInfo_Validate(model.get(), "waSM", &problems), kMXPStatus_NoError);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(BSCodeText(problems[0].property), "waSM");
  EXPECT_EQ(problems[0].problem, kBSProblem_Invalid);
}

}  // namespace
