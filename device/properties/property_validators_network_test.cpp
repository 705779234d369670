/*
 * Runs tables of cases against a model of a dual-band base station and compares the problems the
 * network validators report with those expected. For each case Validate loads a fresh model, sets
 * the LAN defaults and then the case's own values, takes capabilities away, and passes each key
 * path to PropertyInfo_Validate. The problems come back as pairs of property and problem code,
 * which RunCases compares in order with the case's list. Because the model is new each time, no
 * value carries over from one case to the next. The last test leaves the tables and calls
 * BSIsWANPPPoE directly on a single model.
 */
#include "device/properties/property_validators.h"

#include "core/values/cf_build_format.h"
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

// A property list in the format language of cf_build_format.h.
struct Plist {
  // Apply hands this to CFCreateWithFormat with no further arguments, so the text has to be
  // complete in itself.
  std::string format;
};

// A value the case sets: edited (a pending change) or as read from the device.
struct Setting {
  // Either a bare code such as "waCV" or a path into one radio such as "WiFi.radios.[1].raSt".
  std::string path;
  // A string literal has to become the std::string alternative here, not bool. That holds because
  // variant's converting constructor rejects the narrowing conversion from pointer to bool; under
  // the older constructor rule bool would win and Apply would call SetPropertyBool.
  std::variant<int32_t, bool, std::string, Plist> value;
  int which = eWhichValue_Current;
};
Setting Edit(std::string path, std::variant<int32_t, bool, std::string, Plist> value) {
  return {std::move(path), std::move(value)};
}
// Fills the slot that Edit leaves alone, so one case can set both for the same path: "manual on
// the device, edited to DHCP" gives "waCV" the original value 0x400 and the current value 0x300.
Setting Device(std::string path, std::variant<int32_t, bool, std::string, Plist> value) {
  return {std::move(path), std::move(value), eWhichValue_Original};
}

// Rows are written by position, so the order of the fields is part of the table format. The two
// fields with defaults stand last so that a row can leave them out.
struct Case {
  const char* name;
  std::vector<const char*> validated;  // key paths, in turn
  std::vector<Setting> settings;
  // Property code first, problem code second, in the order reported; an extra, missing or swapped
  // pair fails the case. A path into a radio is reported by its code alone, "WiFi.radios.[1].bsRM"
  // as "bsRM".
  Pairs expected;
  std::vector<const char*> lacks = {};  // of kTestedFeatures
  MXPStatus status = kMXPStatus_NoError;  // of each validated path
};

// The dual-band fixture has "SySt" and "GstN" (with its guest network on);
// the cases add the others.
const char* const kTestedFeatures[] = {"SySt", "GstN", "NDeH", "DMes", "dh95"};
// Ends in a dot so that a code can be appended directly.
constexpr const char* kPrimary = "WiFi.radios.[*].";
// Values of "waCV". Some rows add bit 0x800 by hand: 0xB00 is 0x800 | kDHCP.
constexpr int32_t kManual = 0x400;
constexpr int32_t kDHCP = 0x300;

// Picks the setter by the alternative the variant holds. It has to return void because ASSERT_EQ
// leaves the function with a plain return. That return ends only this call: a setting that fails
// is recorded, and Validate still goes on with the rest of the case.
void Apply(BaseStation& model, const Setting& setting) {
  const char* path = setting.path.c_str();
  MXPStatus status = kMXPStatus_NoError;
  if (const int32_t* number = std::get_if<int32_t>(&setting.value)) {
    status = model.SetPropertyInt(path, *number, setting.which);
  } else if (const bool* flag = std::get_if<bool>(&setting.value)) {
    status = model.SetPropertyBool(path, *flag, setting.which);
  } else if (const std::string* text = std::get_if<std::string>(&setting.value)) {
    status = model.SetPropertyString(path, text->c_str(), setting.which);
  } else {
    wb::ValuePtr value;
    // A format that does not parse ends the call here, before an unfilled value could be set.
    ASSERT_EQ(CFCreateWithFormat(&value, std::get<Plist>(setting.value).format.c_str()), 0) << path;
    status = model.SetPropertyCF(path, value.get(), setting.which);
  }
  ASSERT_EQ(status, kMXPStatus_NoError) << path;
}

// All paths of a case share one problem list, so their reports accumulate in the order of the
// paths: in "DNS multicast" the pair for "waD1" comes before the one for "waD2".
Pairs Validate(const Case& c) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  EXPECT_TRUE(model);
  // ASSERT cannot be used in a function that returns a value, hence the check by hand. The empty
  // result could equal a row that expects no problems, so it is the EXPECT above that makes a
  // missing fixture fail.
  if (!model) return {};
  // The values are set while the device has every capability, as if read
  // from it; then the capabilities the case lacks are taken away. The LAN is
  // one as devices report it.
  for (const char* feature : kTestedFeatures) model->AddFeature(BSCodeFromText(feature));
  for (const Setting& setting : {Device("dhBg", "10.0.1.2"), Device("dhEn", "10.0.1.200"),
                                 Device("dhSN", "255.255.255.0")}) {
    Apply(*model, setting);
  }
  // Applied in the order of the list, after the defaults, so a row that sets the same path and
  // slot twice would keep the later value.
  for (const Setting& setting : c.settings) Apply(*model, setting);
  for (const char* feature : c.lacks) model->RemoveFeature(BSCodeFromText(feature));
  std::vector<BSPropertyProblem> problems;
  for (const char* path : c.validated) {
    // The one status is expected of each path in the row. In the range case "end not an address"
    // both "dhBg" and "dhEn" must return kMXPStatus_Underrun, although a problem is reported for
    // "dhEn" alone.
    EXPECT_EQ(PropertyInfo_Validate(model.get(), path, &problems), c.status) << c.name << ": " << path;
  }
  Pairs pairs;
  for (const BSPropertyProblem& p : problems) {
    // Separate from the comparison of pairs: BSProblemCode_IsReportedUnder also has to accept the
    // combination, so a new rule needs its problem code known there as well as in the expected
    // row.
    EXPECT_TRUE(BSProblemCode_IsReportedUnder(p.problem, p.property)) << c.name;
    // Texts let the rows be written as literals and make a mismatch readable in the test output.
    pairs.emplace_back(BSCodeText(p.property), BSCodeText(p.problem));
  }
  return pairs;
}

// Uses EXPECT_EQ so that one failing row does not hide those after it; the case name tells which
// row failed.
void RunCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(Validate(c), c.expected) << c.name;
}

// Serves the rows on either side of a length limit, such as 63 bytes (accepted) and 64 bytes (too
// long) for the DHCP client ID.
std::string Bytes(size_t n) { return std::string(n, 'a'); }

// A list of `n` empty entries.
Plist Entries(int n) {
  // Entries follow each other without separators: Entries(2) gives "[{}{}]", and Entries(0) gives
  // "[]".
  std::string format = "[";
  while (n-- > 0) format += "{}";
  return {format + "]"};
}

TEST(NetworkValidators, WANConnection) {
  RunCases({
      // DHCP WAN on Ethernet while the device serves DHCP without NAT.
      {"DHCP without NAT", {"waCV"}, {Edit("waCV", kDHCP), Edit("raNA", false), Edit("raDS", true)},
       {{"waCV", "DHSt"}}},
      {"DHCP with NAT", {"waCV"}, {Edit("waCV", kDHCP), Edit("raNA", true), Edit("raDS", true)}, {}},
      {"DHCP, no DHCP service", {"waCV"}, {Edit("waCV", kDHCP), Edit("raNA", false), Edit("raDS", false)}, {}},
      {"DHCP on the modem", {"waCV"}, {Edit("waIn", 4), Edit("waCV", kDHCP), Edit("raNA", false)}, {}},
      {"DHCP with bit 0x800", {"waCV"}, {Edit("waCV", 0xB00), Edit("raNA", false)}, {}},
      // DNS servers.
      {"manual, no DNS", {"waD1"}, {Edit("waCV", kManual), Edit("waD1", ""), Edit("waD2", "")}, {{"waD1", "nDNS"}}},
      {"manual, 0.0.0.0 counts as none", {"waD1"}, {Edit("waCV", kManual), Edit("waD1", "0.0.0.0")},
       {{"waD1", "nDNS"}}},
      {"manual, second DNS only", {"waD1"}, {Edit("waCV", kManual), Edit("waD2", "10.0.0.53")}, {}},
      {"manual, no DNS, without SySt", {"waD1"}, {Edit("waCV", kManual)}, {}, {"SySt"}},
      {"manual, no DNS, ignored", {"waD1"},
       {Edit("waCV", kManual), Edit("syIg", Plist{"{problems=[{code=nDNS;}]}"})}, {}},
      {"DHCP, no DNS", {"waD1"}, {Edit("waCV", kDHCP)}, {}},
      {"DNS multicast", {"waD1", "waD2"}, {Edit("waD1", "224.0.0.1"), Edit("waD2", "239.255.255.255")},
       {{"waD1", "gErE"}, {"waD2", "gErE"}}},
      {"DNS broadcast", {"waD1", "waD2"}, {Edit("waD1", "255.255.255.255"), Edit("waD2", "255.255.255.255")},
       {{"waD1", "gErE"}, {"waD2", "gErE"}}},
      {"DNS above multicast", {"waD1", "waD2"}, {Edit("waD1", "240.0.0.1"), Edit("waD2", "10.0.0.53:53")}, {}},
      {"DNS not an address", {"waD1"}, {Edit("waD1", "10.0.1")}, {{"waD1", "gErE"}}, {}, kMXPStatus_Underrun},
      // Manual address, mask and router, checked only for a manual configuration.
      {"manual address", {"waIP", "waSM", "waRA"},
       {Edit("waCV", kManual), Edit("waIP", "10.0.1.5"), Edit("waSM", "255.255.255.0"), Edit("waRA", "10.0.1.1")},
       {}},
      {"manual, nothing set", {"waIP", "waSM", "waRA"}, {Edit("waCV", kManual)},
       {{"waIP", "gErE"}, {"waSM", "gErE"}, {"waRA", "gErE"}}},
      {"DHCP, nothing set", {"waIP", "waSM", "waRA"}, {Edit("waCV", kDHCP)}, {}},
      {"manual address 0.0.0.0", {"waIP"}, {Edit("waCV", kManual), Edit("waIP", "0.0.0.0")}, {{"waIP", "gErE"}}},
      {"manual address multicast", {"waIP"}, {Edit("waCV", kManual), Edit("waIP", "224.0.0.1")}, {{"waIP", "gErE"}}},
      {"router multicast", {"waRA"},
       {Edit("waCV", kManual), Edit("waIP", "10.0.1.5"), Edit("waSM", "255.255.255.0"), Edit("waRA", "224.0.0.1")},
       {{"waRA", "gErE"}}},
      {"router outside the subnet", {"waRA"},
       {Edit("waCV", kManual), Edit("waIP", "10.0.2.5"), Edit("waSM", "255.255.255.0"), Edit("waRA", "10.0.1.1")},
       {{"waRA", "rsMM"}}},
      // A link-local WAN address is exempt under any mask.
      {"link-local under /16", {"waRA"},
       {Edit("waCV", kManual), Edit("waIP", "169.254.0.7"), Edit("waSM", "255.255.0.0"), Edit("waRA", "10.0.1.1")},
       {}},
      {"link-local under /24", {"waRA"},
       {Edit("waCV", kManual), Edit("waIP", "169.254.7.9"), Edit("waSM", "255.255.255.0"), Edit("waRA", "10.0.1.1")},
       {}},
      {"beside link-local", {"waRA"},
       {Edit("waCV", kManual), Edit("waIP", "169.253.7.9"), Edit("waSM", "255.255.255.0"), Edit("waRA", "10.0.1.1")},
       {{"waRA", "rsMM"}}},
      {"router not an address", {"waRA"}, {Edit("waCV", kManual), Edit("waRA", "10.0.1")}, {{"waRA", "gErE"}}, {},
       kMXPStatus_Underrun},
      // Texts.
      {"DHCP client ID 63, domain 256", {"waDC", "waDN"}, {Edit("waDC", Bytes(63)), Edit("waDN", Bytes(256))}, {}},
      {"DHCP client ID 64, domain 257", {"waDC", "waDN"}, {Edit("waDC", Bytes(64)), Edit("waDN", Bytes(257))},
       {{"waDC", "gErC"}, {"waDN", "gErC"}}},
  });
}

// The range rows validate both ends, and the expected pairs show which end carries a problem: a
// reversed range or one across two networks is reported under "dhEn" alone, a conflict with the
// WAN address under both. A reversed range hides the WAN conflict.
TEST(NetworkValidators, LANDHCPRange) {
  // The network mode. The rows rely on the fixture holding 0 here: setting 0 leaves the WAN
  // conflict reported, setting 1 silences it.
  const std::string mode = std::string(kPrimary) + "bsNM";
  const std::vector<const char*> range = {"dhBg", "dhEn"};
  auto Range = [](const char* begin, const char* end) { return std::vector{Edit("dhBg", begin), Edit("dhEn", end)}; };
  // Takes the range by value and appends to that copy, so the extra settings are applied after the
  // two ends.
  auto With = [](std::vector<Setting> a, std::initializer_list<Setting> b) {
    a.insert(a.end(), b);
    return a;
  };
  RunCases({
      {"range", range, Range("10.0.1.2", "10.0.1.200"), {}},
      {"reversed", range, Range("10.0.1.200", "10.0.1.2"), {{"dhEn", "dhRa"}}},
      {"two networks", range, Range("10.0.1.2", "10.0.2.200"), {{"dhEn", "dhRa"}}},
      {"ending at .1", range, Range("10.0.1.1", "10.0.1.1"), {{"dhEn", "dhRa"}}},
      {"one address", range, Range("10.0.1.9", "10.0.1.9"), {}},
      {"ending at .255", range, Range("10.0.1.2", "10.0.1.255"), {{"dhEn", "gErE"}}},
      {"beginning at .0", range, Range("10.0.1.0", "10.0.1.200"), {{"dhBg", "gErE"}}},
      {"beginning multicast", range, Range("224.0.1.2", "224.0.1.200"), {{"dhBg", "gErE"}, {"dhEn", "gErE"}}},
      {"beginning above multicast", range, Range("240.0.1.2", "240.0.1.200"), {}},
      {"end not an address", range, Range("10.0.1.2", "10.0.1"), {{"dhEn", "gErE"}}, {}, kMXPStatus_Underrun},
      {"DHCP service off", range, With(Range("10.0.1.200", "10.0.1"), {Edit("raDS", false)}), {}},
      // The range against the WAN network, while the network mode is as read.
      {"WAN address in the range's network", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Edit("waIP", "10.0.1.77")}), {{"dhBg", "dcWW"}, {"dhEn", "dcWW"}}},
      {"WAN address in the range's network, mode changed", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Edit("waIP", "10.0.1.77"), Edit(mode, 1)}), {}},
      {"WAN address in the range's network, mode set as read", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Edit("waIP", "10.0.1.77"), Edit(mode, 0)}),
       {{"dhBg", "dcWW"}, {"dhEn", "dcWW"}}},
      {"WAN address in another network", range, With(Range("10.0.1.2", "10.0.1.200"), {Edit("waIP", "10.0.2.77")}),
       {}},
      {"reversed, WAN address in the network", range,
       With(Range("10.0.1.200", "10.0.1.2"), {Edit("waIP", "10.0.1.77")}), {{"dhEn", "dhRa"}}},
      // Without NAT the WAN address's last octet must not be one the range hands out.
      {"no NAT, last octet in the range", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Edit("raNA", false), Edit("waIP", "192.168.5.200")}),
       {{"dhBg", "dcWW"}, {"dhEn", "dcWW"}}},
      {"no NAT, last octet above the range", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Edit("raNA", false), Edit("waIP", "10.0.1.201")}), {}},
      // The device's WAN configuration decides, the edited one refines.
      {"manual on the device, kept", range,
       With(Range("10.0.1.2", "10.0.1.200"),
            {Device("waCV", kManual), Edit("waCV", kManual), Edit("waIP", "10.0.1.77")}),
       {{"dhBg", "dcWW"}, {"dhEn", "dcWW"}}},
      {"manual on the device, edited to DHCP", range,
       With(Range("10.0.1.2", "10.0.1.200"),
            {Device("waCV", kManual), Edit("waCV", kDHCP), Edit("waIP", "10.0.1.77")}),
       {}},
      {"DHCP on the device, edited to manual", range,
       With(Range("10.0.1.2", "10.0.1.200"), {Device("waCV", kDHCP), Edit("waCV", kManual), Edit("waIP", "10.0.1.77")}),
       {{"dhBg", "dcWW"}, {"dhEn", "dcWW"}}},
      {"manual on the device, mode changed", range,
       With(Range("10.0.1.2", "10.0.1.200"),
            {Device("waCV", kManual), Edit("waCV", kManual), Edit("waIP", "10.0.1.77"), Edit(mode, 1)}),
       {}},
      // Lease time and messages.
      {"lease 599", {"dhLe"}, {Edit("dhLe", 599)}, {{"dhLe", "gErB"}}},
      {"lease 600", {"dhLe"}, {Edit("dhLe", 600)}, {}},
      {"lease 0xFFFFFFFF", {"dhLe"}, {Edit("dhLe", -1)}, {}},
      {"lease 599, DHCP service off", {"dhLe"}, {Edit("dhLe", 599), Edit("raDS", false)}, {}},
      {"messages 255", {"dhMg", "dh95"}, {Edit("dhMg", Bytes(255)), Edit("dh95", Bytes(255))}, {}},
      {"messages 256", {"dhMg", "dh95"}, {Edit("dhMg", Bytes(256)), Edit("dh95", Bytes(256))},
       {{"dhMg", "gErC"}, {"dh95", "gErC"}}},
      {"messages without their capabilities", {"dhMg", "dh95"}, {Edit("dhMg", "x"), Edit("dh95", Bytes(256))},
       {{"dhMg", "gErD"}, {"dh95", "gErD"}}, {"DMes", "dh95"}},
      {"no messages without their capabilities", {"dhMg", "dh95"}, {Edit("dhMg", ""), Edit("dh95", "")}, {},
       {"DMes", "dh95"}},
  });
}

TEST(NetworkValidators, GuestNetwork) {
  auto Guest = [](const char* begin, const char* end) { return std::vector{Edit("gnBg", begin), Edit("gnEn", end)}; };
  RunCases({
      {"default range", {"bsGD"}, {}, {}},
      {"empty range stands for the default", {"bsGD"}, Guest("", ""), {}},
      {"range on the LAN's network", {"bsGD"}, Guest("10.0.1.210", "10.0.1.250"), {{"bsGD", "gnDh"}}},
      {"LAN begin empty stands for 10.0.1.2", {"bsGD"},
       {Edit("dhBg", ""), Edit("gnBg", "10.0.1.210"), Edit("gnEn", "10.0.1.250")}, {{"bsGD", "gnDh"}}},
      {"range on the WAN network", {"bsGD"}, {Edit("waIP", "172.16.42.9")}, {{"bsGD", "dcWW"}}},
      {"reversed", {"bsGD"}, Guest("172.16.42.200", "172.16.42.2"), {{"bsGD", "dhRa"}}},
      {"two networks", {"bsGD"}, Guest("172.16.42.2", "172.16.43.200"), {{"bsGD", "dhRa"}}},
      {"ending at .1", {"bsGD"}, Guest("172.16.42.1", "172.16.42.1"), {{"bsGD", "dhRa"}}},
      {"ending at .255", {"bsGD"}, Guest("172.16.42.2", "172.16.42.255"), {{"bsGD", "gErE"}}},
      {"beginning at .0", {"bsGD"}, Guest("172.16.42.0", "10.0.1.7"), {}},
      {"end not an address", {"bsGD"}, Guest("172.16.42.2", "172.16"), {{"bsGD", "gErE"}}, {}, kMXPStatus_Underrun},
      {"no NAT", {"bsGD"}, {Edit("raNA", false), Edit("gnEn", "172.16")}, {}},
      {"no guest network", {"bsGD"}, Guest("10.0.1.210", "10.0.1.250"), {}, {"GstN"}},
      {"guest lease 599", {"gnLe"}, {Edit("gnLe", 599)}, {{"gnLe", "gErB"}}},
      {"guest lease 600", {"gnLe"}, {Edit("gnLe", 600)}, {}},
      {"guest lease 0", {"gnLe"}, {Edit("gnLe", 0)}, {}},
      {"guest lease 599 without NAT", {"gnLe"}, {Edit("gnLe", 599), Edit("raNA", false)}, {}},
      {"guest messages 255", {"gnMg", "gn95"}, {Edit("gnMg", Bytes(255)), Edit("gn95", Bytes(255))}, {}},
      {"guest messages 256", {"gnMg", "gn95"}, {Edit("gnMg", Bytes(256)), Edit("gn95", Bytes(256))},
       {{"gnMg", "gErC"}, {"gn95", "gErC"}}},
      {"guest messages 256, no guest network", {"gnMg", "gn95"},
       {Edit("gnMg", Bytes(256)), Edit("gn95", Bytes(256))}, {}, {"GstN"}},
  });
}

TEST(NetworkValidators, DefaultHostAndPortMappings) {
  // A malformed default host is reported with a status of no error, unlike a malformed "waD1" or
  // "dhEn". An empty LAN mask does the reverse: a failing status and no problem.
  RunCases({
      {"no default host", {"nDMZ"}, {Edit("nDMZ", "")}, {}, {"NDeH"}},
      {"default host in the LAN", {"nDMZ"}, {Edit("nDMZ", "10.0.1.50")}, {}},
      {"default host outside the LAN", {"nDMZ"}, {Edit("nDMZ", "10.0.2.50")}, {{"nDMZ", "gErE"}}},
      {"default host under a /16 LAN", {"nDMZ"}, {Edit("nDMZ", "10.0.2.50"), Edit("dhSN", "255.255.0.0")}, {}},
      {"default host not an address", {"nDMZ"}, {Edit("nDMZ", "10.0.1")}, {{"nDMZ", "gErE"}}},
      {"default host broadcast", {"nDMZ"}, {Edit("nDMZ", "255.255.255.255")}, {{"nDMZ", "gErE"}}},
      {"default host without NDeH", {"nDMZ"}, {Edit("nDMZ", "10.0.1.50")}, {{"nDMZ", "gErD"}}, {"NDeH"}},
      {"LAN mask not an address", {"nDMZ"}, {Edit("nDMZ", "10.0.1.50"), Edit("dhSN", "")}, {}, {},
       kMXPStatus_Underrun},
      {"20 port mappings", {"pmTa"}, {Edit("pmTa", Entries(20))}, {}},
      {"21 port mappings", {"pmTa"}, {Edit("pmTa", Entries(21))}, {{"pmTa", "gErH"}}},
  });
}

TEST(NetworkValidators, RouterModeOnARadio) {
  // The second radio, so that the row which makes radio 0 a client can show that the rule looks at
  // the validated radio.
  const char* path = "WiFi.radios.[1].bsRM";
  // A client radio ("raSt" 1) is refused with "rmST" while the device still routes, be it by NAT
  // alone. PPPoE (0x900) turns the rule round: there the lack of NAT is the problem, "rmBP", and
  // the client radio passes.
  RunCases({
      {"client radio with DHCP service", {path}, {Edit("waCV", kDHCP), Edit("WiFi.radios.[1].raSt", 1)},
       {{"bsRM", "rmST"}}},
      {"client radio with NAT only", {path},
       {Edit("waCV", kDHCP), Edit("WiFi.radios.[1].raSt", 1), Edit("raDS", false)}, {{"bsRM", "rmST"}}},
      {"client radio, bridge", {path},
       {Edit("waCV", kDHCP), Edit("WiFi.radios.[1].raSt", 1), Edit("raDS", false), Edit("raNA", false)}, {}},
      {"client on the other radio", {path}, {Edit("waCV", kDHCP), Edit("WiFi.radios.[0].raSt", 1)}, {}},
      {"bit 0x800 alone is no PPPoE", {path}, {Edit("waCV", 0x800), Edit("WiFi.radios.[1].raSt", 1)},
       {{"bsRM", "rmST"}}},
      {"PPPoE without NAT", {path}, {Edit("waCV", 0x900), Edit("raNA", false)}, {{"bsRM", "rmBP"}}},
      {"PPPoE with NAT and DHCP service", {path}, {Edit("waCV", 0x900), Edit("WiFi.radios.[1].raSt", 1)}, {}},
      {"modem, bridge", {path}, {Edit("waIn", 4), Edit("raDS", false), Edit("raNA", false)}, {{"bsRM", "rmBP"}}},
  });
}

TEST(NetworkValidators, WANUsesPPPoE) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  // Both bits 0x800 and 0x100 are needed, and other bits do not disturb them: 0xD05 is 0x800 |
  // 0x400 | 0x100 | 0x5 and counts, while 0x800 or 0x100 alone does not. With interface 4 even
  // 0x900 is not PPPoE.
  const struct {
    int32_t interface;
    int32_t config;
    bool pppoe;
  } cases[] = {{16, 0x900, true}, {16, 0xD05, true}, {16, 0x800, false}, {16, 0x100, false}, {4, 0x900, false}};
  // The model is reused, which works because each round sets both values the answer depends on.
  for (const auto& c : cases) {
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("waIn"), c.interface, eWhichValue_Current), 0);
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("waCV"), c.config, eWhichValue_Current), 0);
    EXPECT_EQ(BSIsWANPPPoE(model.get()), c.pppoe) << c.interface << " " << c.config;
  }
  // A null model is a valid argument and means no PPPoE.
  EXPECT_FALSE(BSIsWANPPPoE(nullptr));
}

}  // namespace
