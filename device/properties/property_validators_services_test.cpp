/*
 * Checks what the validators of names, contact texts, passwords, the shared disk, wide-area
 * DNS-SD, NAT and DHCP warnings and syslog report for given settings. Everything sits in one
 * table: a row names the code to validate, the features the device has, the values to set and the
 * problems expected back. The shared runner builds a model from the fixture for each row, applies
 * the row to it, validates and compares. Rows come in near pairs that differ in one value or one
 * feature, so a failing row points at the condition its neighbour does not have.
 */
#include "device/properties/property_validators.h"

#include "device/mxp/mxp_header.h"
#include "device/properties/validator_cases_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace validator_cases;
using Case = ValidatorCase;

// The runner adds all of these to the model before it sets a row's values, then removes those the
// row does not name. With {"MSto"}, for instance, the values go in under all seven and the other
// six are removed before validation. A feature a row relies on has to be listed here, because a
// name found only in the row is neither added nor removed.
const char* const kTestedFeatures[] = {"SySt", "SCoW", "SysL", "wHLN", "MSto", "sOnc", "NTP-"};

// Joins n copies of a text, and gives an empty string for n of 0. It makes texts whose byte and
// character counts differ: "\xC3\xA9" is one character in two bytes, so 33 copies are 66 bytes.
// That is over the 64-byte limit, though a count of characters would let it pass.
std::string Repeat(const char* text, size_t n) {
  std::string out;
  while (n--) out += text;
  return out;
}

// Problems are compared as an ordered list, so a row with two of them fixes their order too: a
// 40-byte speaker password without a speaker gives "gErD" first, then "gErC". No row sets a
// status, so each expects kMXPStatus_NoError, even where problems are reported.
TEST(ServiceValidators, Cases) {
  // Fetched from the header's function, so the rows follow whatever password it returns. As a
  // std::string it can also take the extra "x" of the row that expects no problem, which shows
  // that the whole text is compared and not just its start.
  const std::string defaultPassword = MXPDefaultDevicePassword();
  // The optional values after the expected problems are positional: the first true marks settings
  // imported from a file, while "false, true" marks an edited disk password. Settings apply from
  // left to right, so the row that edits a level first stores 0 as the device's value and then 5
  // as the change. The "snAF" rows use 2 as well as 0 for the clear state: 2 is not zero but has
  // its lowest bit clear, so it tells a test of that bit from a test for any value.
  const Case cases[] = {
      // Identity texts: the limit passes, one byte more does not.
      {"name 64", "syNm", {}, {Text("syNm", Bytes(64))}, {}},
      {"name 65", "syNm", {}, {Text("syNm", Bytes(65))}, {{"syNm", "gErC"}}},
      {"name counted in bytes", "syNm", {}, {Text("syNm", Repeat("\xC3\xA9", 33))}, {{"syNm", "gErC"}}},
      {"name empty", "syNm", {}, {Text("syNm", "")}, {{"syNm", "gErA"}}},
      {"contact 64", "syCt", {}, {Text("syCt", Bytes(64))}, {}},
      {"contact 65", "syCt", {}, {Text("syCt", Bytes(65))}, {{"syCt", "gErC"}}},
      {"contact empty", "syCt", {}, {Text("syCt", "")}, {}},
      {"location 128", "syLo", {}, {Text("syLo", Bytes(128))}, {}},
      {"location 129", "syLo", {}, {Text("syLo", Bytes(129))}, {{"syLo", "gErC"}}},
      {"NTP server 255", "bsNP", {"NTP-"}, {Text("ntSV", Bytes(255))}, {}},
      {"NTP server 256", "bsNP", {"NTP-"}, {Text("ntSV", Bytes(256))}, {{"bsNP", "gErC"}}},
      // Base-station password.
      {"password 32", "syPW", {}, {Text("syPW", Bytes(32))}, {}},
      {"password 33", "syPW", {}, {Text("syPW", Bytes(33))}, {{"syPW", "gErC"}}},
      {"password empty", "syPW", {}, {Text("syPW", "")}, {{"syPW", "gErA"}}},
      {"password empty from a file", "syPW", {}, {Text("syPW", "")}, {}, true},
      {"default password", "syPW", {"SySt"}, {Text("syPW", defaultPassword)}, {{"syPW", "pubP"}}},
      {"default password without SySt", "syPW", {}, {Text("syPW", defaultPassword)}, {}},
      {"default password ignored", "syPW", {"SySt"},
       {Text("syPW", defaultPassword), Value("syIg", "{problems=[{code=pubP;}]}")}, {}},
      {"default password with another byte", "syPW", {"SySt"}, {Text("syPW", defaultPassword + "x")}, {}},
      // Streaming speaker.
      {"speaker name empty", "auNN", {}, {Text("auNN", ""), Bool("auPr", false)}, {}},
      {"speaker name 50", "auNN", {}, {Text("auNN", Bytes(50)), Bool("auPr", true)}, {}},
      {"speaker name 51", "auNN", {}, {Text("auNN", Bytes(51)), Bool("auPr", true)}, {{"auNN", "gErC"}}},
      {"speaker name 51 without speaker", "auNN", {}, {Text("auNN", Bytes(51)), Bool("auPr", false)},
       {{"auNN", "gErD"}}},
      {"speaker password 40 without speaker", "auNP", {}, {Text("auNP", Bytes(40)), Bool("auPr", false)},
       {{"auNP", "gErD"}, {"auNP", "gErC"}}},
      {"speaker password 32", "auNP", {}, {Text("auNP", Bytes(32)), Bool("auPr", true)}, {}},
      {"speaker password 33", "auNP", {}, {Text("auNP", Bytes(33)), Bool("auPr", true)}, {{"auNP", "gErC"}}},
      // Shared disk.
      {"disk password without disk", "fssp", {}, {Text("fssp", "")}, {}},
      // "bsFM" 1 (a disk password chosen and being edited) needs a password; 2 (none) does not.
      {"disk password empty while chosen", "fssp", {"MSto"}, {Int("usbF", 0x40), Text("fssp", "")},
       {{"fssp", "gErA"}}, false, true},
      {"disk password given while chosen", "fssp", {"MSto"}, {Int("usbF", 0x40), Text("fssp", "pw")}, {}, false, true},
      {"disk password empty, none chosen", "fssp", {"MSto"}, {Int("usbF", 0x40), Text("fssp", "")}, {}},
      // Wide-area DNS-SD.
      {"host name empty while on", "wbHN", {"wHLN"}, {Text("wbHN", ""), Bool("wbEn", true)}, {{"wbHN", "gErB"}}},
      {"host name empty while off", "wbHN", {"wHLN"}, {Text("wbHN", ""), Bool("wbEn", false)}, {}},
      {"host name without wHLN", "wbHN", {}, {Text("wbHN", ""), Bool("wbEn", true)}, {}},
      {"wbAC without wbEn", "wbAC", {"wHLN"}, {Bool("wbAC", true), Bool("wbEn", false)}, {{"wbAC", "rWAB"}}},
      {"wbAC with wbEn", "wbAC", {"wHLN"}, {Bool("wbAC", true), Bool("wbEn", true)}, {}},
      {"wbAC without wHLN", "wbAC", {}, {Bool("wbAC", true), Bool("wbEn", false)}, {}},
      {"usbF 0x100", "bsWP", {"wHLN"}, {Int("usbF", 0x100), Bool("wbEn", false)}, {{"bsWP", "rWAB"}}},
      {"usbF 0x100 for bsWF", "bsWF", {"wHLN"}, {Int("usbF", 0x100), Bool("wbEn", false)}, {}},
      {"usbF 0x200", "bsWF", {"wHLN"}, {Int("usbF", 0x200), Bool("wbEn", false)}, {{"bsWF", "rWAB"}}},
      {"usbF 0x200 with wbEn", "bsWF", {"wHLN"}, {Int("usbF", 0x200), Bool("wbEn", true)}, {}},
      // NAT and DHCP service warnings.
      {"snAF clear", "bsSW", {"SySt", "SCoW"}, {Bool("raNA", true), Bool("raDS", true), Int("snAF", 2)},
       {{"bsSW", "waSN"}}},
      {"snAF set", "bsSW", {"SySt", "SCoW"}, {Bool("raNA", true), Bool("raDS", true), Int("snAF", 1)}, {}},
      {"snAF clear without SCoW", "bsSW", {"SySt"}, {Bool("raNA", true), Bool("raDS", true), Int("snAF", 0)}, {}},
      {"snAF clear, ignored", "bsSW", {"SySt", "SCoW"},
       {Bool("raNA", true), Bool("raDS", true), Int("snAF", 0), Value("syIg", "{problems=[{code=waSN;}]}")}, {}},
      {"waNM off", "bsWC", {"SySt", "SCoW"}, {Bool("raNA", true), Bool("raDS", true), Bool("waNM", false)},
       {{"bsWC", "waCF"}}},
      {"waNM off, DHCP off", "bsWC", {"SySt", "SCoW"}, {Bool("raNA", true), Bool("raDS", false), Bool("waNM", false)},
       {}},
      // Syslog.
      {"syslog empty", "slCl", {}, {Text("slCl", "")}, {}},
      {"syslog host", "slCl", {"SysL"}, {Text("slCl", "10.0.1.5")}, {}},
      {"syslog host with port", "slCl", {"SysL"}, {Text("slCl", "10.0.1.5:514")}, {}},
      {"syslog 0.0.0.0", "slCl", {"SysL"}, {Text("slCl", "0.0.0.0")}, {}},
      {"syslog without SysL", "slCl", {}, {Text("slCl", "10.0.1.5")}, {{"slCl", "gErD"}}},
      {"syslog broadcast", "slCl", {"SysL"}, {Text("slCl", "255.255.255.255")}, {{"slCl", "slCI"}}},
      {"syslog multicast low", "slCl", {"SysL"}, {Text("slCl", "224.0.0.1")}, {{"slCl", "slCI"}}},
      {"syslog multicast high", "slCl", {"SysL"}, {Text("slCl", "239.255.255.255")}, {{"slCl", "slCI"}}},
      {"syslog above multicast", "slCl", {"SysL"}, {Text("slCl", "240.0.0.1")}, {}},
      {"syslog garbage", "slCl", {"SysL"}, {Text("slCl", "logs.example")}, {{"slCl", "gErE"}}},
      {"syslog host with text after it", "slCl", {"SysL"}, {Text("slCl", "10.0.1.5 logs")}, {{"slCl", "gErE"}}},
      {"level 0 without SysL", "slvl", {}, {Int("slvl", 0)}, {}},
      {"level 3 without SysL", "slvl", {}, {Int("slvl", 3)}, {{"slvl", "gErD"}}},
      // A level only the built-in default (5) supplies is not set; one read or edited is.
      {"level never reported without SysL", "slvl", {}, {}, {}},
      {"level 3 read from the device without SysL", "slvl", {}, {FromDevice(Int("slvl", 3))}, {{"slvl", "gErD"}}},
      {"level edited to the default without SysL", "slvl", {}, {FromDevice(Int("slvl", 0)), Int("slvl", 5)},
       {{"slvl", "gErD"}}},
      {"level 7", "slvl", {"SysL"}, {Int("slvl", 7)}, {}},
      {"level 8", "slvl", {"SysL"}, {Int("slvl", 8)}, {{"slvl", "slLI"}}},
  };
  // Both arrays convert to spans that carry their lengths, so a new row or feature needs no count
  // changed. Mismatches are EXPECT failures labelled with the row's name, and the rows after a
  // failing one still run.
  RunValidatorCases(cases, kTestedFeatures);
}

}  // namespace
