// The structured printers: hex dumps, property-list values, IPv6 texts,
// information elements and TXT records.
#include "core/log/printf_printers.h"

#include "core/log/printf_test_support.h"
#include "core/wifi/vendor_ie_ids.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

using namespace wb;

namespace {

// Pins down the exact text of the structured conversions, mostly by comparing whole outputs, so a
// change in spacing or line ends fails too. Sequence, Vendor and Name build input bytes and padded
// columns, while Dump and Elements run one conversion through Ext. Ext turns a negative result
// into "<<status N>>", which makes an unexpected failure show up as a text mismatch; cases that
// expect a status use FormatExt instead. IPv6 calls its printer directly, without a format string.
std::vector<uint8_t> Sequence(size_t count, uint8_t first = 0) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The arguments go in the order "%H" reads them: pointer, int size, int maximum. The casts matter
// because variadic arguments aren't converted to the expected type.
std::string Dump(const std::vector<uint8_t>& bytes, int maximum, const char* format = "%.1H") {
  return Ext(format, bytes.data(), static_cast<int>(bytes.size()), maximum);
}

std::string IPv6(const char* text, uint32_t scope = 0, int port = 0) {
  uint8_t address[16];
  // inet_pton returns 1 only for a well-formed address, so a typo in a case is reported together
  // with its text.
  EXPECT_EQ(inet_pton(AF_INET6, text, address), 1) << text;
  char buffer[kPrintFIPv6TextSize];
  return PrintFIPv6ToText(address, scope, port, buffer);
}

}  // namespace

TEST(PrintFHexDump, OneLineAndMultiLineForms) {
  // Sixteen bytes exactly fill one line, so no offset is printed.
  EXPECT_EQ(Dump(Sequence(16, 0x41), 100),
            "41424344 45464748 494a4b4c 4d4e4f50 |ABCDEFGHIJKLMNOP| (16 bytes)\n");
  // A short line is padded to the full 35 hex columns (32 digits, 3 gaps), which keeps the text
  // column aligned.
  EXPECT_EQ(Dump({0x00, 0x61}, 100), "0061                                |^a              | (2 bytes)\n");
  // Seventeen bytes is the smallest size that needs a second line, and offsets appear with it.
  EXPECT_EQ(Dump(Sequence(17, 0x30), 100),
            "+0000: 30313233 34353637 38393a3b 3c3d3e3f |0123456789:;<=>?| (17 bytes)\n"
            "+0010: 40                                  |@               |\n");
  // The first line reports the full 40 bytes although the maximum is 32; the last line accounts
  // for the other 8.
  EXPECT_EQ(Dump(Sequence(40, 0x41), 32),
            "+0000: 41424344 45464748 494a4b4c 4d4e4f50 |ABCDEFGHIJKLMNOP| (40 bytes)\n"
            "+0010: 51525354 55565758 595a5b5c 5d5e5f60 |QRSTUVWXYZ[\\]^_`|\n"
            "... 8 more bytes ...\n");
  EXPECT_EQ(Dump(Sequence(2, 0x41), 100, "%1.1H"), "    4142                                |AB              | (2 bytes)\n");
}

TEST(PrintFHexDump, FoldsRunsOfEqualLines) {
  // 48 equal bytes make three equal lines. The fold count includes the one that is printed, and
  // the next offset is 0x30.
  std::vector<uint8_t> bytes(48, 0x11);
  std::vector<uint8_t> tail = Sequence(16, 0x41);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  EXPECT_EQ(Dump(bytes, 1000),
            "+0000: 11111111 11111111 11111111 11111111 |^^^^^^^^^^^^^^^^| (64 bytes)\n"
            "* (3 duplicate lines, 48 duplicate bytes)\n"
            "+0030: 41424344 45464748 494a4b4c 4d4e4f50 |ABCDEFGHIJKLMNOP|\n");
  std::vector<uint8_t> nearly(32, 0x22);
  // Only the last byte differs, so folding must compare whole lines.
  nearly[31] = 0x23;
  std::string text = Dump(nearly, 1000);
  EXPECT_NE(text.find("+0010:"), std::string::npos);
  EXPECT_EQ(text.find("duplicate"), std::string::npos);
  // A run that reaches the end of the data has no different line after it to trigger the summary,
  // which must still appear.
  std::string atEnd = Dump(std::vector<uint8_t>(48, 0), 1000);
  EXPECT_EQ(atEnd.substr(atEnd.find('\n') + 1), "* (3 duplicate lines, 48 duplicate bytes)\n");
}

TEST(PrintFHexDump, InlinePrecisions) {
  // One printable byte and two unprintable ones, so both ends of the '^' replacement show up in
  // the text column.
  std::vector<uint8_t> bytes = {0x61, 0x00, 0xff};
  // Without a precision the bytes are spaced, one '#' adds the text column and two leave only that
  // column. A null pointer reports its size and maximum, and a size of -1 with "ab" yields the two
  // bytes before the NUL.
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {Dump(bytes, 10, "%H"), "61 00 ff"},
      {Dump(bytes, 2, "%H"), "61 00"},
      {Dump(bytes, 10, "%#H"), "61 00 ff |a^^|"},
      {Dump({}, 10, "%#H"), "|"  "|"},
      {Dump(bytes, 10, "%##H"), "|a^^|"},
      {Dump(bytes, 10, "%.3H"), "6100ff"},
      {Dump({}, 10, "%.2H"), "(0 bytes)\n"},
      {Dump(bytes, 10, "%.2H"), "6100ff                              |a^^             | (3 bytes)\n"},
      {Dump(bytes, 10, "%.4H"), "<< BAD %H PRECISION >>"},
      {Ext("%H", (const void*)nullptr, 4, 8), "<<NULL 4/8>>"},
      {Ext("%H", "ab", -1, 10), "61 62"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // Twelve characters cover the leading newline, four spaces of indentation and the seven of
  // "+0000: ".
  EXPECT_EQ(Dump(Sequence(17), 100, "%1.2H").substr(0, 12), "\n    +0000: ");
}

TEST(PrintFObjects, ScalarsAsOnePiece) {
  // One above what int64_t can hold is enough to fail, and this is far beyond it.
  Ref<Number> big = Number::createUnsigned(UINT64_MAX);
  // The temporary references live until their Ext call is done, and got keeps a copy of the text.
  // Precision 3 holds "h" and the two-byte character after it; precision 2 would split that
  // character, so only "h" remains.
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {Ext("%@", MakeBoolean(true).get()), "true"},
      {Ext("%-6@|", MakeBoolean(false).get()), "false |"},
      {Ext("%@", MakeNumber(-42).get()), "-42"},
      {Ext("%@", MakeReal(3.0).get()), "3"},
      {Ext("%'@", MakeString("hi").get()), "'hi'"},
      {Ext("%.3@", MakeString("h\xC3\xA9llo").get()), "h\xC3\xA9"},
      {Ext("%.2@", MakeString("h\xC3\xA9llo").get()), "h"},
      {Ext("%@", (const Value*)nullptr), "<<NULL>>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(FormatExt("%@", MakeReal(1.5).get()).result, kMXPStatus_UnusableValue);
  EXPECT_EQ(FormatExt("%@", big.get()).result, kMXPStatus_UnusableValue);
}

TEST(PrintFObjects, DictionariesArraysAndTemplates) {
  Ref<Dictionary> empty = Dictionary::create();
  Ref<Dictionary> one = Dictionary::create();
  one->set("k", MakeString("x"));
  // Even an empty container ends in a newline at the top level, since the conversion adds it.
  EXPECT_EQ(Ext("%@", empty.get()), "{}\n");
  EXPECT_EQ(Ext("%@", one.get()), "{\n    k=\"x\"\n}\n");
  // Width 1 shifts the whole value by one level, brackets included.
  EXPECT_EQ(Ext("%1@", one.get()), "    {\n        k=\"x\"\n    }\n");
  EXPECT_EQ(Ext("%##@", one.get()), "{\n    k=%s\n}\n");
  EXPECT_EQ(Ext("%#@", one.get()), "{\n    %ks=\"x\"\n}\n");

  // Covers the branches of the pair writer: a filled container below its key, an empty one beside
  // it, a dump that ends its own line, and plain scalars. The expected text also relies on entries
  // coming back in the order they were set.
  Ref<Dictionary> nested = Dictionary::create();
  Ref<Array> list = Array::create();
  list->append(MakeNumber(1));
  list->append(MakeBoolean(true));
  nested->set("list", list);
  nested->set("none", Array::create());
  nested->set("sub", one);
  nested->set("blob", MakeData("ab", 2));
  nested->set("real", MakeReal(2.5));
  EXPECT_EQ(Ext("%@", nested.get()),
            "{\n"
            "    list=\n"
            "    [\n"
            "        1\n"
            "        true\n"
            "    ]\n"
            "    none=[]\n"
            "    sub=\n"
            "    {\n"
            "        k=\"x\"\n"
            "    }\n"
            "    blob=6162                                |ab              | (2 bytes)\n"
            "    real=2.500000\n"
            "}\n");
  // Containers keep their brackets in template mode and only scalars become conversions. Both 1
  // and 2.5 turn into %i, so the template doesn't tell integers from fractions.
  EXPECT_EQ(Ext("%##@", nested.get()),
            "{\n    list=\n    [\n        %i\n        %b\n    ]\n    none=[]\n    sub=\n    {\n        k=%s\n    }\n"
            "    blob=%D\n    real=%i\n}\n");
}

TEST(PrintFObjects, DataAndDates) {
  Ref<Data> small = MakeData("abc", 3);
  EXPECT_EQ(Ext("%@", small.get()), "616263                              |abc             | (3 bytes)\n");
  // One byte over the 16-byte limit moves the dump to a new line, one level in.
  std::vector<uint8_t> bytes = Sequence(17, 0x41);
  Ref<Data> large = Data::create(bytes);
  EXPECT_EQ(Ext("%@", large.get()).substr(0, 12), "\n    +0000: ");
  Ref<Array> items = Array::create();
  items->append(small);
  // The item's own indentation stands alone on the second line, the dump follows at level 2, and
  // the array's newline after a dump that already ended its line leaves the blank one.
  EXPECT_EQ(Ext("%@", items.get()),
            "[\n    \n        616263                              |abc             | (3 bytes)\n\n]\n");
  // Dates print in local time, so the zone is fixed first; tzset makes the changed variable take
  // effect. The setting stays in place for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  Ref<Date> date = Date::createFromUnix(1700000000);
  EXPECT_EQ(Ext("%@", date.get()), "2023-11-14 22:13:20");
  // A date goes through the pretty printer even at the top level, so the template form applies
  // without a container.
  EXPECT_EQ(Ext("%##@", date.get()), "%T");
}

TEST(PrintFIPText, IPv6Forms) {
  // Of two equally long zero runs the first is compressed, and a single zero group is compressed
  // too. A scope without an interface name prints as a number. The "%lo" case needs an interface
  // called "lo", because if_nametoindex returns 0 for an unknown name.
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {IPv6("2001:db8:0:0:1:0:0:1"), "2001:db8::1:0:0:1"},
      {IPv6("1:0:2:3:4:5:6:7"), "1::2:3:4:5:6:7"},
      {IPv6("::1"), "::1"},
      {IPv6("::"), "::"},
      {IPv6("::ffff:10.0.0.1"), "::ffff:10.0.0.1"},
      {IPv6("::10.0.0.1"), "::10.0.0.1"},
      {IPv6("fe80::"), "fe80::"},
      {IPv6("1:2:3:4:5:6:7:8"), "1:2:3:4:5:6:7:8"},
      {IPv6("fe80::1", 4000000000u), "fe80::1%4000000000"},
      {IPv6("fe80::1", if_nametoindex("lo"), 80), "[fe80::1%lo]:80"},
      {IPv6("::1", 0, 5009), "[::1]:5009"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  char buffer[kPrintFIPv4TextSize];
  EXPECT_STREQ(PrintFIPv4ToText(0x7F000001, 0, buffer), "127.0.0.1");
  // The longest IPv4 form has 21 characters plus the NUL, within the 24-byte buffer.
  EXPECT_STREQ(PrintFIPv4ToText(0xFFFFFFFF, 65535, buffer), "255.255.255.255:65535");
}

namespace {

std::string Elements(const std::vector<uint8_t>& bytes, const char* format = "%{ie}") {
  return Ext(format, bytes.data(), bytes.size());
}

// The length byte counts the three OUI bytes, the type and the body, hence 4 + size; a body must
// stay within 251 bytes to fit it. The OUI is stored high byte first.
std::vector<uint8_t> Vendor(uint32_t oui, uint8_t type, std::vector<uint8_t> body) {
  std::vector<uint8_t> element = {221, static_cast<uint8_t>(4 + body.size()), static_cast<uint8_t>(oui >> 16),
                                  static_cast<uint8_t>(oui >> 8), static_cast<uint8_t>(oui), type};
  element.insert(element.end(), body.begin(), body.end());
  return element;
}

// Pads to the 27-column name field. The name must not be longer, or the unsigned subtraction would
// wrap.
std::string Name(const char* name) { return std::string(name) + std::string(27 - std::strlen(name), ' '); }

}  // namespace

TEST(PrintFInfoElements, ElementLines) {
  // Four elements as id, length, payload: 0 with 4 bytes, 1 with 2, 3 with 1 and 7 with 1.
  std::vector<uint8_t> bytes = {0, 4, 'h', 'o', 'm', 'e', 1, 2, 0x82, 0x84, 3, 1, 6, 7, 1, 0x55};
  EXPECT_EQ(Elements(bytes),
            "  0 " + Name("SSID") + " 'home'\n" +
            "  1 " + Name("Supported Rates") + " 8284                                |^^              | (2 bytes)\n" +
            "  3 " + Name("DS Parameter Set") + " 06                                  |^               | (1 bytes)\n" +
            "  7 " + Name("<<UNKNOWN>>") + " 55                                  |U               | (1 bytes)\n\n");
  EXPECT_EQ(Elements({0, 1, 'x'}, "%1{ie}"), "      0 " + Name("SSID") + " 'x'\n");
  EXPECT_EQ(Elements({}), "");
}

TEST(PrintFInfoElements, MalformedElementsStopWithADump) {
  // The lone 9 is too short for a two-byte header. The element before it still prints, and the
  // leftover is dumped two levels deep.
  std::string stray = Elements({0, 1, 'x', 9});
  EXPECT_EQ(stray, "  0 " + Name("SSID") + " 'x'\n### bad IE header:\n        09                                  |^               | (1 bytes)\n\n");
  // The element claims nine bytes but only one follows.
  std::string overrun = Elements({0, 9, 'x'});
  EXPECT_EQ(overrun.substr(0, 19), "### bad IE length:\n");
  // Two bytes can't hold the three-byte OUI. The well-formed element after it must not be printed.
  std::string badVendor = Elements({221, 2, 1, 2, 0, 1, 'z'});
  EXPECT_EQ(badVendor.substr(0, 19), "### bad vendor IE:\n");
  EXPECT_EQ(badVendor.find("SSID"), std::string::npos);  // stops at the bad element
}

TEST(PrintFInfoElements, VendorElements) {
  // The body is one product byte, then the flags high byte first: 0x12, 0x34 becomes 0x1234.
  EXPECT_EQ(Elements(Vendor(kVendorOUI_First, 1, {115, 0x12, 0x34})),
            "221 " + Name("Vanto General IE") + " product ID 115 flags 0x1234\n");
  // The same element without its flag bytes is reported as bad.
  EXPECT_EQ(Elements(Vendor(kVendorOUI_First, 1, {115})).substr(0, 27), "### bad Vanto General IE:\n ");
  EXPECT_EQ(Elements(Vendor(kVendorOUI_Second, 1, {0xAB})),
            "221 " + Name("DWDS") + " ab                                  |^               | (1 bytes)\n");
  // With an empty body the dump still shows four bytes: the OUI and the type.
  EXPECT_EQ(Elements(Vendor(0x112233, 9, {})),
            "221 " + Name("<<UNKNOWN VENDOR>") + " 11223309                            |^\"3^            | (4 bytes)\n");
  // Items sit two levels deeper than the conversion's width, here eight spaces.
  std::string items = std::string(8, ' ');
  EXPECT_EQ(Elements(Vendor(kVendorOUI_Second, 3, {0, 2, 'T', 'V', 2, 1, 0x80})),
            "221 " + Name("Quickbind") + "\n" + items + "Name                    'TV'\n" + items +
                "Flags                   80                                  |^               | (1 bytes)\n");
  // The item claims five bytes and has one; the dump starts at the item's own header, so it shows
  // all three bytes.
  EXPECT_EQ(Elements(Vendor(kVendorOUI_Second, 3, {0, 5, 'T'})),
            "221 " + Name("Quickbind") + "\n### Quickbind IE bad length:\n" +
                "        000554                              |^^T             | (3 bytes)\n\n");
  // Type and length take two bytes each, high byte first: 0x1008, then 2. The trailing 0x10 is too
  // short for that four-byte header.
  EXPECT_EQ(Elements(Vendor(kWiFiAllianceOUI, 4, {0x10, 0x08, 0, 2, 0x01, 0x08, 0x10})),
            "221 " + Name("WPS") + "\n" + items +
                "ConfigMethods           0108                                |^^              | (2 bytes)\n" +
                "### WPS TLV too small for header:\n        10                                  |^               | (1 bytes)\n\n");
}

TEST(PrintFTXTRecords, RecordForms) {
  // Passing data and size keeps zero bytes inside the record, which a C string would cut off.
  auto txt = [](const std::string& bytes, const char* format = "%{txt}") {
    return Ext(format, bytes.data(), bytes.size());
  };
  EXPECT_EQ(txt(""), "\n");
  EXPECT_EQ(txt(std::string(1, '\0'), "%1{txt}"), "    \n\n");
  // The literal is split because "\x02bc" would be read as one long hex escape. The explicit 7
  // counts two length bytes, "a=1" and "bc".
  EXPECT_EQ(txt(std::string("\x03" "a=1\x02" "bc", 7)), "a=1\nbc\n");
  EXPECT_EQ(txt(std::string("\x09" "a=1", 4)), "### TXT record length byte too big (9, 3 max)\n");
  // One length-prefixed string can hold several comma-separated items. "\\," keeps a comma inside
  // a value, so three lines come out, and the string is 25 characters long.
  std::string single = "waMA=00-11,syVs=7\\,9,x=\\\\";
  EXPECT_EQ(txt(std::string(1, static_cast<char>(single.size())) + single), "waMA=00-11\nsyVs=7,9\nx=\\\n");
  EXPECT_EQ(txt(std::string(1, 40) + single), "### bad TXT record length byte (40, 25 expected)\n");
  // The last backslash has nothing after it to escape.
  std::string badEscape = "waMA=1\\";
  EXPECT_EQ(txt(std::string(1, static_cast<char>(badEscape.size())) + badEscape, "%1{txt}"),
            "    ### bad TXT escape: waMA=1\\\n");
}
