/*
 * Checks the modem, dial-in, PPPoE and IPv6 validators mostly through tables: a row gives the key
 * path to validate, the features and values of the device, and the problems and status expected.
 * Small helpers build the values that switch a rule on, such as the modem interface or PPPoE, so
 * that a row shows just the value under test. The tables pass through AsRead before
 * RunValidatorCases gets them. The dial string check and the two predicates for modem and PPPoE
 * are called directly, the predicates on a model loaded from a fixture.
 */
#include "device/properties/property_validators.h"

#include "device/properties/validator_cases_test_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace validator_cases;
using Case = ValidatorCase;

// The features these validators ask for: "ReDI" switches dial-in on and "ip6N" the IPv6 rules. A
// new rule that depends on another feature needs it added here.
const char* const kTestedFeatures[] = {"ReDI", "ip6N"};

// The values as the device would have sent them: the model keeps pending
// changes only of the codes the device answers, and the fixture's device
// has no modem.
template <size_t N>
std::vector<Case> AsRead(const Case (&cases)[N]) {
  // The tables are const, so the settings are changed in a copy.
  std::vector<Case> read(std::begin(cases), std::end(cases));
  for (Case& c : read) {
    // Every setting is rewritten, the companion values included. One left as a pending change
    // could be dropped by the model, and its row would then test something else.
    for (ValidatorSetting& setting : c.settings) setting.which = eWhichValue_Original;
  }
  return read;
}

// 4 is the one "waIn" value that switches the modem rules on.
ValidatorSetting Modem() { return Int("waIn", 4); }
// 16 switches the modem rules off but is not enough for PPPoE, which also needs the bits in
// "waCV".
ValidatorSetting Ethernet() { return Int("waIn", 16); }
// "waIn" 16 with both bits of 0x900 in "waCV".
std::vector<ValidatorSetting> PPPoE(std::vector<ValidatorSetting> more) {
  // The companion values go in front of the row's own. `more` is taken by value, so inserting into
  // it changes no one else's list.
  more.insert(more.begin(), {Ethernet(), Int("waCV", 0x900)});
  return more;
}
// A device with a modem ("hw01" bit 0 clear).
std::vector<ValidatorSetting> WithModem(std::vector<ValidatorSetting> more) {
  // 0 is the simplest value with bit 0 clear. Dial-in needs "ReDI" as well, so a row using this
  // helper without that feature tests the refusal.
  more.insert(more.begin(), Int("hw01", 0));
  return more;
}
// These are the three values _ReadIPv6Rule reads. `code` names the property holding the text,
// which can differ from the key path: the "bs6A" rows store their text under "6Wad". `automatic`
// defaults to false because true would end the rule before any check.
std::vector<ValidatorSetting> IPv6(int32_t mode, const char* code, const char* text, bool automatic = false) {
  return {Int("6cfg", mode), Bool("6aut", automatic), Text(code, text)};
}

TEST(ModemValidators, DialString) {
  EXPECT_EQ(BSCheckDialString(""), kMXPStatus_NoError);
  EXPECT_EQ(BSCheckDialString("(555) 123-45,67*8.9"), kMXPStatus_BadDeviceText);  // a space
  // The same text without the space passes, which covers each of the allowed punctuation
  // characters in one string.
  EXPECT_EQ(BSCheckDialString("(555)123-45,67*8.9"), kMXPStatus_NoError);
  // The last entry is a two-byte UTF-8 letter; the check works byte by byte and refuses it at its
  // first byte.
  for (const char* refused : {"+15551234", "555#1", "555a", "\xC3\xA9"}) {
    EXPECT_EQ(BSCheckDialString(refused), kMXPStatus_BadDeviceText) << refused;
  }
  // 255 and 256 are the two sides of the limit, in bytes.
  EXPECT_EQ(BSCheckDialString(Bytes(255, '5')), kMXPStatus_NoError);
  EXPECT_EQ(BSCheckDialString(Bytes(256, '5')), kMXPStatus_SizeOutOfRange);
  // The characters are checked before the length.
  EXPECT_EQ(BSCheckDialString(Bytes(300, '5') + "+"), kMXPStatus_BadDeviceText);
}

TEST(ModemValidators, InternalModemAndPPPoE) {
  auto model = wb::testing::ModelFromFixture("basestation_dualband");
  ASSERT_TRUE(model);
  EXPECT_FALSE(BSHasInternalModem(model.get(), "pdUN"));  // the fixture's "hw01" is 1
  // 2 is not zero but has bit 0 clear, so this shows that the single bit decides and not the whole
  // value.
  ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("hw01"), 2, eWhichValue_Current), 0);
  EXPECT_TRUE(BSHasInternalModem(model.get(), "pdUN"));
  // A null model must give no, because _IsDialInAvailable relies on that answer before it uses the
  // model.
  EXPECT_FALSE(BSHasInternalModem(nullptr, "pdUN"));

  // Both conditions are varied. 0xB05 contains 0x900 among other bits and still counts; 0x800 and
  // 0x100 each hold just one of the two bits and do not; the last row has both bits on the modem
  // interface, which is not PPPoE either.
  struct {
    int32_t wanInterface, configuration;
    bool pppoe;
  } const cases[] = {{16, 0x900, true}, {16, 0xB05, true}, {16, 0x800, false}, {16, 0x100, false}, {4, 0x900, false}};
  for (const auto& c : cases) {
    // Both values are set anew for each row, so no row depends on the one before it.
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("waIn"), c.wanInterface, eWhichValue_Current), 0);
    ASSERT_EQ(model->SetPropertyIntForCode(MXPCode("waCV"), c.configuration, eWhichValue_Current), 0);
    EXPECT_EQ(BSIsWANPPPoE(model.get()), c.pppoe) << c.wanInterface << " " << c.configuration;
  }
}

// A row holds a name, the key path, the features, the settings and the expected problems as pairs
// of reported code and problem code. Rows that expect an error status spell it out at the end,
// after two flags. These are the refused dial strings and the addresses that do not parse, since
// those validators return a status besides adding a problem; a text that is too long elsewhere
// gives its problem alone.
TEST(ModemValidators, Cases) {
  // Limits are tested on both sides, for example 255 and 256 bytes, or 0, 1, 7 and 8 rings.
  // Conditional rules also get a row with a bad value while the condition is off: an idle time of
  // 45 is "gErE" on the modem and no problem on interface 16. When a rule gains a condition, add
  // that second row too, or a rule that has stopped depending on it would go unnoticed.
  const Case cases[] = {
      // The modem rules apply only while "waIn" is 4.
      {"number empty, no modem", "moPN", {}, {Ethernet(), Text("moPN", "")}, {}},
      {"number empty", "moPN", {}, {Modem(), Text("moPN", "")}, {{"moPN", "gErA"}}},
      {"number", "moPN", {}, {Modem(), Text("moPN", "9,(555)123-4567")}, {}},
      {"number with plus", "moPN", {}, {Modem(), Text("moPN", "+15551234567")}, {{"moPN", "gErE"}},
       false, false, kMXPStatus_BadDeviceText},
      {"number of 255 digits", "moPN", {}, {Modem(), Text("moPN", Bytes(255, '1'))}, {}},
      {"number of 256 digits", "moPN", {}, {Modem(), Text("moPN", Bytes(256, '1'))}, {{"moPN", "gErC"}},
       false, false, kMXPStatus_SizeOutOfRange},
      {"prefix empty", "moAP", {}, {Modem(), Text("moAP", "")}, {}},
      {"prefix with hash", "moAP", {}, {Modem(), Text("moAP", "#9")}, {{"moAP", "gErE"}},
       false, false, kMXPStatus_BadDeviceText},
      {"prefix with hash, no modem", "moAP", {}, {Ethernet(), Text("moAP", "#9")}, {}},
      {"modem user 255", "moUN", {}, {Modem(), Text("moUN", Bytes(255))}, {}},
      {"modem user 256", "moUN", {}, {Modem(), Text("moUN", Bytes(256))}, {{"moUN", "gErC"}}},
      {"modem user 256, no modem", "moUN", {}, {Ethernet(), Text("moUN", Bytes(256))}, {}},
      {"modem password 256", "moPW", {}, {Modem(), Text("moPW", Bytes(256))}, {{"moPW", "gErE"}}},
      {"modem idle 1800", "moID", {}, {Modem(), Int("moID", 1800)}, {}},
      {"modem idle 0", "moID", {}, {Modem(), Int("moID", 0)}, {}},
      {"modem idle 45", "moID", {}, {Modem(), Int("moID", 45)}, {{"moID", "gErE"}}},
      {"modem idle 45, no modem", "moID", {}, {Ethernet(), Int("moID", 45)}, {}},
      {"country 98 and 37", "bsCC", {}, {Modem(), Int("moCC", 98), Int("moCI", 37)}, {}},
      {"country 99", "bsCC", {}, {Modem(), Int("moCC", 99), Int("moCI", 0)}, {{"bsCC", "gErE"}}},
      {"country index 38", "bsCC", {}, {Modem(), Int("moCC", 1), Int("moCI", 38)}, {{"bsCC", "gErE"}}},
      {"dial mode 1", "moMP", {}, {Modem(), Int("moMP", 1)}, {}},
      {"dial mode 2", "moMP", {}, {Modem(), Int("moMP", 2)}, {}},
      {"dial mode 0", "moMP", {}, {Modem(), Int("moMP", 0)}, {{"moMP", "gErE"}}},
      {"dial mode 3", "moMP", {}, {Modem(), Int("moMP", 3)}, {{"moMP", "gErE"}}},
      // Dial-in needs a modem and "ReDI".
      {"dial-in user without modem", "pdUN", {"ReDI"}, {Int("hw01", 1), Text("pdUN", "u")}, {{"pdUN", "gErD"}}},
      {"dial-in user without ReDI", "pdUN", {}, WithModem({Text("pdUN", "u")}), {{"pdUN", "gErD"}}},
      {"dial-in user empty without modem", "pdUN", {}, {Int("hw01", 1), Text("pdUN", "")}, {}},
      {"dial-in user 255", "pdUN", {"ReDI"}, WithModem({Text("pdUN", Bytes(255))}), {}},
      {"dial-in user 256", "pdUN", {"ReDI"}, WithModem({Text("pdUN", Bytes(256))}), {{"pdUN", "gErC"}}},
      {"dial-in password 256", "pdPW", {"ReDI"}, WithModem({Text("pdPW", Bytes(256))}), {{"pdPW", "gErC"}}},
      {"dial-in password 256 without ReDI", "pdPW", {}, WithModem({Text("pdPW", Bytes(256))}), {{"pdPW", "gErD"}}},
      {"rings 0", "pdAR", {"ReDI"}, WithModem({Int("pdAR", 0)}), {{"pdAR", "gErE"}}},
      {"rings 1", "pdAR", {"ReDI"}, WithModem({Int("pdAR", 1)}), {}},
      {"rings 7", "pdAR", {"ReDI"}, WithModem({Int("pdAR", 7)}), {}},
      {"rings 8", "pdAR", {"ReDI"}, WithModem({Int("pdAR", 8)}), {{"pdAR", "gErE"}}},
      {"rings 8 without dial-in", "pdAR", {}, WithModem({Int("pdAR", 8)}), {}},
      {"dial-in idle 30", "pdID", {"ReDI"}, WithModem({Int("pdID", 30)}), {}},
      {"dial-in idle 3600", "pdID", {"ReDI"}, WithModem({Int("pdID", 3600)}), {{"pdID", "gErE"}}},
      {"call limit 28800", "pdMC", {"ReDI"}, WithModem({Int("pdMC", 28800)}), {}},
      {"call limit 1200", "pdMC", {"ReDI"}, WithModem({Int("pdMC", 1200)}), {{"pdMC", "gErE"}}},
      // PPPoE.
      {"service 256, no PPPoE", "peSN", {}, {Ethernet(), Text("peSN", Bytes(256))}, {{"peSN", "gErC"}}},
      {"service 255", "peSN", {}, {Text("peSN", Bytes(255))}, {}},
      {"PPPoE user 256", "peUN", {}, PPPoE({Text("peUN", Bytes(256))}), {{"peUN", "gErC"}}},
      {"PPPoE user 256, no PPPoE", "peUN", {}, {Ethernet(), Int("waCV", 0x800), Text("peUN", Bytes(256))}, {}},
      {"PPPoE password 256", "pePW", {}, PPPoE({Text("pePW", Bytes(256))}), {{"pePW", "gErC"}}},
      {"PPPoE password 255", "pePW", {}, PPPoE({Text("pePW", Bytes(255))}), {}},
      {"PPPoE idle 300, wide area on", "peID", {}, PPPoE({Int("peID", 300), Bool("wbEn", true)}), {{"peID", "WPND"}}},
      {"PPPoE idle 300, wide area off", "peID", {}, PPPoE({Int("peID", 300), Bool("wbEn", false)}), {}},
      {"PPPoE never idle, wide area on", "peID", {}, PPPoE({Int("peID", 0), Bool("wbEn", true)}), {}},
      {"PPPoE idle 45", "peID", {}, PPPoE({Int("peID", 45), Bool("wbEn", false)}), {{"peID", "gErE"}}},
      {"PPPoE idle 45, no PPPoE", "peID", {}, {Modem(), Int("peID", 45)}, {}},
      // IPv6 gateway: modes 1 and 5 exempt the unspecified and link-local addresses, mode 3 nothing.
      {"gateway fe80::1 mode 1", "6Wgw", {"ip6N"}, IPv6(1, "6Wgw", "fe80::1"), {}},
      {"gateway fe80::1 mode 5", "6Wgw", {"ip6N"}, IPv6(5, "6Wgw", "fe80::1"), {}},
      {"gateway fe80::1 mode 3", "6Wgw", {"ip6N"}, IPv6(3, "6Wgw", "fe80::1"), {{"6Wgw", "gErE"}}},
      {"gateway ::1 mode 1", "6Wgw", {"ip6N"}, IPv6(1, "6Wgw", "::1"), {{"6Wgw", "gErE"}}},
      {"gateway ::1 mode 3", "6Wgw", {"ip6N"}, IPv6(3, "6Wgw", "::1"), {{"6Wgw", "gErE"}}},
      {"gateway ::1 mode 5", "6Wgw", {"ip6N"}, IPv6(5, "6Wgw", "::1"), {{"6Wgw", "gErE"}}},
      {"gateway ::1 mode 0", "6Wgw", {"ip6N"}, IPv6(0, "6Wgw", "::1"), {}},
      {"gateway empty mode 1", "6Wgw", {"ip6N"}, IPv6(1, "6Wgw", ""), {}},
      {"gateway empty mode 3", "6Wgw", {"ip6N"}, IPv6(3, "6Wgw", ""), {{"6Wgw", "gErE"}}},
      {"gateway global mode 3", "6Wgw", {"ip6N"}, IPv6(3, "6Wgw", "2600::1"), {}},
      {"gateway automatic", "6Wgw", {"ip6N"}, IPv6(3, "6Wgw", "::1", true), {}},
      {"gateway without ip6N", "6Wgw", {}, IPv6(3, "6Wgw", "::1"), {}},
      {"gateway with text after it", "6Wgw", {"ip6N"}, IPv6(0, "6Wgw", "fe80::zz"), {{"6Wgw", "gErE"}},
       false, false, kMXPStatus_Malformed},
      {"gateway garbage", "6Wgw", {"ip6N"}, IPv6(0, "6Wgw", "x"), {{"6Wgw", "gErE"}},
       false, false, kMXPStatus_Underrun},
      // IPv6 WAN and LAN addresses and the delegated prefix: modes 3 and 5, no exemption.
      {"WAN address empty mode 3", "6Wad", {"ip6N"}, IPv6(3, "6Wad", ""), {{"6Wad", "gErE"}}},
      {"WAN address empty mode 5", "6Wad", {"ip6N"}, IPv6(5, "6Wad", ""), {{"6Wad", "gErE"}}},
      {"WAN address empty mode 1", "6Wad", {"ip6N"}, IPv6(1, "6Wad", ""), {}},
      {"WAN address global mode 3", "6Wad", {"ip6N"}, IPv6(3, "6Wad", "2600:1::5"), {}},
      {"WAN address link-local mode 5", "6Wad", {"ip6N"}, IPv6(5, "6Wad", "fe80::5"), {{"6Wad", "gErE"}}},
      {"WAN address automatic", "6Wad", {"ip6N"}, IPv6(3, "6Wad", "", true), {}},
      {"WAN address as bs6A", "bs6A", {"ip6N"}, IPv6(3, "6Wad", "fc00::1"), {{"bs6A", "gErE"}}},
      {"WAN address garbage as bs6A", "bs6A", {"ip6N"}, IPv6(1, "6Wad", "x"), {{"bs6A", "gErE"}},
       false, false, kMXPStatus_Underrun},
      {"LAN address documentation mode 3", "6Lad", {"ip6N"}, IPv6(3, "6Lad", "2001:db8::1"), {{"6Lad", "gErE"}}},
      {"LAN address mode 0", "6Lad", {"ip6N"}, IPv6(0, "6Lad", "2001:db8::1"), {}},
      {"prefix multicast mode 5", "6PDa", {"ip6N"}, IPv6(5, "6PDa", "ff02::1"), {{"6PDa", "gErE"}}},
      {"prefix multicast as bs6P", "bs6P", {"ip6N"}, IPv6(5, "6PDa", "ff02::1"), {{"bs6P", "gErE"}}},
      {"prefix global as bs6P", "bs6P", {"ip6N"}, IPv6(5, "6PDa", "2600:5::"), {}},
      // The tunnel endpoint is an IPv4 address, checked in mode 3.
      {"endpoint public mode 3", "6Wte", {"ip6N"}, IPv6(3, "6Wte", "8.8.8.8"), {}},
      {"endpoint private mode 3", "6Wte", {"ip6N"}, IPv6(3, "6Wte", "192.168.1.1"), {{"6Wte", "gErE"}}},
      {"endpoint empty mode 3", "6Wte", {"ip6N"}, IPv6(3, "6Wte", ""), {{"6Wte", "gErE"}}},
      {"endpoint private mode 5", "6Wte", {"ip6N"}, IPv6(5, "6Wte", "192.168.1.1"), {}},
      {"endpoint with text after it", "6Wte", {"ip6N"}, IPv6(3, "6Wte", "8.8.8.8 x"), {{"6Wte", "gErE"}},
       false, false, kMXPStatus_Malformed},
      {"endpoint garbage", "6Wte", {"ip6N"}, IPv6(5, "6Wte", "1.2.3"), {{"6Wte", "gErE"}},
       false, false, kMXPStatus_Underrun},
  };
  RunValidatorCases(AsRead(cases), kTestedFeatures);
}

// A read that fails ends the validator with its status; the problems found
// before it stay.
TEST(ModemValidators, FailingReadEndsTheValidator) {
  // A fractional number cannot be read as an integer, so the read ends with kMXPStatus_WrongSize.
  // The expected problems are empty in each row. In the country row "moCC" is 99, which would be
  // "gErE" alone, but "moCI" fails first and the values are never judged. The other companion
  // values are valid, so each validator gets as far as the failing read.
  const Case cases[] = {
      {"modem idle", "moID", {}, {Modem(), Real("moID", 1.5)}, {}, false, false, kMXPStatus_WrongSize},
      {"country index", "bsCC", {}, {Modem(), Int("moCC", 99), Real("moCI", 1.5)}, {}, false, false,
       kMXPStatus_WrongSize},
      {"dial-in rings", "pdAR", {"ReDI"}, WithModem({Real("pdAR", 0.5)}), {}, false, false, kMXPStatus_WrongSize},
      {"PPPoE idle", "peID", {}, PPPoE({Real("peID", 300.5)}), {}, false, false, kMXPStatus_WrongSize},
      {"IPv6 mode", "6Wad", {"ip6N"}, {Real("6cfg", 3.5), Bool("6aut", false), Text("6Wad", "")}, {}, false, false,
       kMXPStatus_WrongSize},
  };
  // The features matter here as well: without "ReDI" or "ip6N" the dial-in and IPv6 rows would
  // pass before reaching the value that cannot be read.
  RunValidatorCases(AsRead(cases), kTestedFeatures);
}

}  // namespace
