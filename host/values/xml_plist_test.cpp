/*
 * Checks the property-list writer and reader against each other, against literal text and against
 * a Python script. Most tests build a Value tree or a document by hand, pass it through _Write,
 * _Read or both, and then compare values, exact text or the returned status. The refusal tests
 * hand in an output that already holds something and expect it unchanged after a failure. The
 * interop tests exchange files with the script through a temporary directory and share the value
 * of InteropSample with it, so a change to that sample must be made on both sides.
 */
#include "host/values/xml_plist.h"

#include "testing/fixtures/settings_fixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace wb {
namespace {

// The span borrows the characters of `text`, so it must not outlive them. The length comes from
// the view and not from a terminator, which lets documents with NUL bytes reach the reader whole.
std::span<const uint8_t> _Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

MXPStatus _Read(std::string_view text, ValuePtr* out, Mutability mutability = Mutability::Immutable) {
  return PropertyList_ReadXML(_Bytes(text), mutability, out);
}

// A failed write is recorded with EXPECT because the ASSERT macros need a function that returns
// void. The caller therefore goes on with whatever bytes there are, and its own comparison runs on
// those.
std::string _Write(const Value& value) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(PropertyList_WriteXML(value, &bytes), kMXPStatus_NoError);
  return std::string(bytes.begin(), bytes.end());
}

// The body goes in as raw markup with no escaping, so a case can hold broken XML as easily as
// valid XML. No declaration or DOCTYPE is added; cases that need one put it in front themselves.
std::string _InPlist(std::string_view body) { return "<plist version=\"1.0\">" + std::string(body) + "</plist>"; }

ValuePtr _DataOf(std::initializer_list<uint8_t> bytes) { return Data::create(std::vector<uint8_t>(bytes)); }

// Negative values lie before 2001-01-01T00:00:00Z: -978307200 is 1970-01-01T00:00:00Z.
ValuePtr _DateAt(double secondsSince2001) { return Date::create(secondsSince2001); }

// Every container and, with leaves, every string and data has the mutability asked for.
void _ExpectMutability(const Value& value, Mutability mutability) {
  // The three modes reduce to two flags: Immutable gives false and false, MutableContainers gives
  // true and false, MutableContainersAndLeaves gives true and true.
  const bool containers = mutability != Mutability::Immutable;
  const bool leaves = mutability == Mutability::MutableContainersAndLeaves;
  if (const Dictionary* dictionary = value.asDictionary()) {
    EXPECT_EQ(dictionary->isMutable(), containers);
    // The walk goes down through the values and leaves the keys alone. Numbers, booleans and dates
    // match no branch, so nothing is expected of their mutability.
    for (const auto& entry : *dictionary) _ExpectMutability(*entry.value, mutability);
  } else if (const Array* array = value.asArray()) {
    EXPECT_EQ(array->isMutable(), containers);
    for (const ValuePtr& item : *array) _ExpectMutability(*item, mutability);
  } else if (value.isString() || value.isData()) {
    EXPECT_EQ(value.isMutable(), leaves);
  }
}

TEST(XMLPlistRoundTrip, SettingsFixtureKeepsEveryValueInEachMutability) {
  const Ref<Dictionary> fixture = testing::MakeSettingsFixture();
  const std::string xml = _Write(*fixture);
  for (Mutability mutability :
       {Mutability::Immutable, Mutability::MutableContainers, Mutability::MutableContainersAndLeaves}) {
    SCOPED_TRACE(static_cast<int>(mutability));
    ValuePtr read;
    ASSERT_EQ(_Read(xml, &read, mutability), kMXPStatus_NoError);
    EXPECT_TRUE(read->equals(*fixture));
    _ExpectMutability(*read, mutability);
    // Writing the value again must give the same bytes. This also catches a changed entry order or
    // a changed number form, whether or not equals looks at those.
    EXPECT_EQ(_Write(*read), xml);
  }
}

TEST(XMLPlistRoundTrip, StringsKeepEveryCharacter) {
  // These strings are the ones XML tends to alter. A parser turns a raw CR or CR LF into a single
  // LF, so a CR survives only as a character reference; "]]>" may not stand literally in character
  // data; blanks at the ends must not be trimmed. The last three cases reach U+FFFD, the highest
  // code point U+10FFFF, and mixed text.
  const char* cases[] = {"",          "  padded  ", "a\r\nb\rc\r", "\r",     "<&>]]>\"'",
                         "tab\there", "\n\n",        "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF", "Grüße 📶"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto dictionary = Dictionary::create();
    // The text serves as key and as value, so one round trip covers the escaping and reading of
    // both, including the empty key.
    dictionary->set(text, MakeString(text));
    ValuePtr read;
    ASSERT_EQ(_Read(_Write(*dictionary), &read), kMXPStatus_NoError);
    EXPECT_TRUE(read->equals(*dictionary));
  }
}

// U+FEFF at the start of a string or key is a character like any other, not
// a byte-order mark; only the one before the document's first '<' is.
TEST(XMLPlistRoundTrip, LeadingFEFFIsKeptInStringsAndKeys) {
  constexpr std::string_view kFEFF = "\xEF\xBB\xBF";
  auto dictionary = Dictionary::create();
  dictionary->set("k", MakeString(kFEFF));
  // This key differs from "k" above by the leading U+FEFF alone. If reading dropped it, the
  // document would hold the key "k" twice, which the reader refuses as malformed.
  dictionary->set(std::string(kFEFF) + "k", MakeString(std::string(kFEFF) + "v"));
  ValuePtr read;
  ASSERT_EQ(_Read(_Write(*dictionary), &read), kMXPStatus_NoError);
  EXPECT_TRUE(read->equals(*dictionary));

  const std::string kept = std::string(kFEFF) + "v";
  // The first document starts with a real byte-order mark and has a second U+FEFF inside the
  // string: the first must vanish and the second must stay. The other document spells the
  // character as a reference and must give the same string.
  for (const std::string& document :
       {std::string(kFEFF) + _InPlist("<string>" + kept + "</string>"), _InPlist("<string>&#xFEFF;v</string>")}) {
    SCOPED_TRACE(document);
    ASSERT_EQ(_Read(document, &read), kMXPStatus_NoError);
    EXPECT_EQ(read->asString()->view(), kept);
  }
}

TEST(XMLPlistWriter, WritesTheCanonicalForm) {
  auto flags = Array::create();
  flags->append(MakeBoolean(true));
  flags->append(MakeBoolean(false));
  auto root = Dictionary::create();
  root->set("name", MakeString("Base <1> & \"x\"\r\n"));
  root->set("count", MakeNumber(-5));
  root->set("big", Number::createUnsigned(UINT64_MAX));
  root->set("ratio", MakeReal(0.1));
  // A whole real is written without a fraction, as 5, so the element name is what keeps it apart
  // from an integer when it is read back.
  root->set("whole", MakeReal(5.0));
  root->set("flags", flags);
  // Four bytes make one full base64 group and one group with a single byte: 00 01 FF becomes AAH/
  // and 7F becomes fw==.
  root->set("blob", _DataOf({0x00, 0x01, 0xFF, 0x7F}));
  // Half a second before 2001 must round down to 2000-12-31T23:59:59Z. Cutting the fraction off
  // toward zero would give 2001-01-01T00:00:00Z instead.
  root->set("when", _DateAt(-0.5));
  root->set("empty", Dictionary::create());
  root->set("none", Array::create());
  root->set("blank", MakeString(""));
  // The whole text is compared, which fixes the indentation, the entry order as inserted, and the
  // escapes. CR becomes &#13; while LF stays raw, and empty containers are self-closing while an
  // empty string keeps both of its tags.
  EXPECT_EQ(_Write(*root),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\">\n"
            "\t<dict>\n"
            "\t\t<key>name</key>\n"
            "\t\t<string>Base &lt;1&gt; &amp; &quot;x&quot;&#13;\n</string>\n"
            "\t\t<key>count</key>\n"
            "\t\t<integer>-5</integer>\n"
            "\t\t<key>big</key>\n"
            "\t\t<integer>18446744073709551615</integer>\n"
            "\t\t<key>ratio</key>\n"
            "\t\t<real>0.1</real>\n"
            "\t\t<key>whole</key>\n"
            "\t\t<real>5</real>\n"
            "\t\t<key>flags</key>\n"
            "\t\t<array>\n"
            "\t\t\t<true/>\n"
            "\t\t\t<false/>\n"
            "\t\t</array>\n"
            "\t\t<key>blob</key>\n"
            "\t\t<data>AAH/fw==</data>\n"
            "\t\t<key>when</key>\n"
            "\t\t<date>2000-12-31T23:59:59Z</date>\n"
            "\t\t<key>empty</key>\n"
            "\t\t<dict/>\n"
            "\t\t<key>none</key>\n"
            "\t\t<array/>\n"
            "\t\t<key>blank</key>\n"
            "\t\t<string></string>\n"
            "\t</dict>\n"
            "</plist>\n");
}

// The cases sit at the edges of each type: the smallest positive double, negative zero, the lowest
// signed integer, and the first and last second of the years 1 to 9999. The date with .9 must be
// rounded down, since rounding up would carry it into year 10000.
TEST(XMLPlistWriter, WritesRealsAndDatesExactly) {
  struct Case {
    ValuePtr value;
    const char* expected;
  } cases[] = {
      {MakeReal(0.1), "<real>0.1</real>"},
      {MakeReal(1e300), "<real>1e+300</real>"},
      {MakeReal(-0.0), "<real>-0</real>"},
      {MakeReal(5e-324), "<real>5e-324</real>"},
      {MakeReal(NAN), "<real>nan</real>"},
      {MakeReal(INFINITY), "<real>inf</real>"},
      {MakeReal(-INFINITY), "<real>-inf</real>"},
      {MakeNumber(INT64_MIN), "<integer>-9223372036854775808</integer>"},
      {_DateAt(0), "<date>2001-01-01T00:00:00Z</date>"},
      {_DateAt(-63113904000.0), "<date>0001-01-01T00:00:00Z</date>"},
      {_DateAt(252423993599.9), "<date>9999-12-31T23:59:59Z</date>"},
      {_DateAt(730902896.0), "<date>2024-02-29T12:34:56Z</date>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Searching for the element is enough here, because the text around it is already fixed by the
    // canonical form test.
    EXPECT_NE(_Write(*c.value).find(c.expected), std::string::npos);
  }
}

TEST(XMLPlistWriter, RefusesWhatTheFormatCannotCarry) {
  auto numberKey = Dictionary::create();
  numberKey->set(MakeNumber(1), MakeString("one"));
  auto controlKey = Dictionary::create();
  // The view is given its length of 3, since a plain literal would end at the NUL and leave just
  // "a" as the key.
  controlKey->set(std::string_view("a\0b", 3), MakeBoolean(true));
  auto tooDeep = Array::create();
  // The loop starts from one array and wraps it kXMLPlistMaxDepth times, so the result is one
  // level over the limit. With a limit of 2 it would be three arrays, and at(0) of the outermost
  // would then be exactly two deep.
  for (size_t i = 0; i < kXMLPlistMaxDepth; ++i) {
    auto outer = Array::create();
    outer->append(tooDeep);
    tooDeep = outer;
  }
  struct Case {
    const char* name;
    ValuePtr value;
    MXPStatus status;
  } cases[] = {
      {"number key", numberKey, kMXPStatus_Unsupported},
      {"NUL in key", controlKey, kMXPStatus_Unsupported},
      {"control character", MakeString("bell\x07"), kMXPStatus_Unsupported},
      {"U+FFFE", MakeString("\xEF\xBF\xBE"), kMXPStatus_Unsupported},
      {"truncated UTF-8", MakeString("\xC3"), kMXPStatus_NotUTF8},
      {"overlong UTF-8", MakeString("\xC0\xAF"), kMXPStatus_NotUTF8},
      {"UTF-8 surrogate", MakeString("\xED\xA0\x80"), kMXPStatus_NotUTF8},
      {"NaN date", _DateAt(NAN), kMXPStatus_OutOfRange},
      {"year 10000", _DateAt(252423993600.0), kMXPStatus_OutOfRange},
      {"year 0", _DateAt(-63113904001.0), kMXPStatus_OutOfRange},
      {"deeper than the limit", tooDeep, kMXPStatus_Unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts with a marker byte, so a writer that clears or partly fills it before it
    // fails is caught.
    std::vector<uint8_t> out = {'x'};
    EXPECT_EQ(PropertyList_WriteXML(*c.value, &out), c.status);
    EXPECT_EQ(out, std::vector<uint8_t>{'x'});  // untouched on failure
  }
  // The value passed here can be written, as the next call shows, so the status can come only from
  // the null output.
  EXPECT_EQ(PropertyList_WriteXML(*tooDeep->at(0), nullptr), kMXPStatus_BadArgument);
  std::vector<uint8_t> out;
  EXPECT_EQ(PropertyList_WriteXML(*tooDeep->at(0), &out), kMXPStatus_NoError);  // exactly at the limit

  // An array that contains itself has no deepest level. The writer must still come to an end, with
  // the same status as for a value nested too deeply.
  auto cycle = Array::create();
  cycle->append(cycle);
  EXPECT_EQ(PropertyList_WriteXML(*cycle, &out), kMXPStatus_Unsupported);
  // Emptying the array breaks its reference to itself, which would otherwise keep it alive after
  // the test ends.
  cycle->removeAll();
}

// Every body is wrapped in a plist element and must give exactly the expected value. The cases
// allow white space around numbers and inside base64 groups, an explicit plus sign, and
// hexadecimal integers. The long string case joins plain text, a CDATA section and character
// references into one value, with a comment in the middle leaving no trace.
TEST(XMLPlistReader, ReadsEveryLeafForm) {
  struct Case {
    const char* body;
    ValuePtr expected;
  } cases[] = {
      {"<integer>42</integer>", MakeNumber(42)},
      {"<integer> -42\n</integer>", MakeNumber(-42)},
      {"<integer>+7</integer>", MakeNumber(7)},
      {"<integer>0x7fffffffffffffff</integer>", MakeNumber(INT64_MAX)},
      {"<integer>-9223372036854775808</integer>", MakeNumber(INT64_MIN)},
      {"<integer>18446744073709551615</integer>", Number::createUnsigned(UINT64_MAX)},
      {"<real>2.5</real>", MakeReal(2.5)},
      {"<real> 1e-3 </real>", MakeReal(0.001)},
      {"<real>-inf</real>", MakeReal(-INFINITY)},
      {"<real>+Infinity</real>", MakeReal(INFINITY)},
      {"<real>5e-324</real>", MakeReal(5e-324)},
      {"<real>3</real>", MakeReal(3.0)},
      {"<date>2001-01-01T00:00:00Z</date>", _DateAt(0)},
      {"<date>1970-01-01T00:00:00Z</date>", _DateAt(-978307200.0)},
      {"<date>2024-02-29T12:34:56Z</date>", _DateAt(730902896.0)},
      {"<date>0001-01-01T00:00:00Z</date>", _DateAt(-63113904000.0)},
      {"<date>9999-12-31T23:59:59Z</date>", _DateAt(252423993599.0)},
      {"<data>AAH/</data>", _DataOf({0x00, 0x01, 0xFF})},
      {"<data>\n\tAA\n\tH/ fw==\n\t</data>", _DataOf({0x00, 0x01, 0xFF, 0x7F})},
      {"<data>AAE=</data>", _DataOf({0x00, 0x01})},
      {"<data/>", _DataOf({})},
      {"<string/>", MakeString("")},
      {"<string>a<!-- note -->b<![CDATA[<&>]]>&#13;&#x1F4F6;</string>", MakeString("ab<&>\r📶")},
      {"<true/>", MakeBoolean(true)},
      {"<false> </false>", MakeBoolean(false)},
      {"<dict/>", Dictionary::create()},
      {"<array></array>", Array::create()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ValuePtr read;
    ASSERT_EQ(_Read(_InPlist(c.body), &read), kMXPStatus_NoError);
    EXPECT_TRUE(read->equals(*c.expected));
  }
  // NaN is read apart from the table because it does not compare equal to itself, so a check with
  // equals could not confirm it.
  ValuePtr nan;
  ASSERT_EQ(_Read(_InPlist("<real>NaN</real>"), &nan), kMXPStatus_NoError);
  EXPECT_TRUE(std::isnan(nan->asNumber()->doubleValue()));
  EXPECT_EQ(_Read(_InPlist("<true/>"), nullptr), kMXPStatus_BadArgument);
}

TEST(XMLPlistReader, AcceptsDocumentsOtherWritersMake) {
  // The DOCTYPE names an external DTD but has no internal subset, so it is accepted. The document
  // also has white space between elements, a comment after the root, and a self-closing key that
  // must be read as the empty key.
  const std::string doctype =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"http://example.invalid/plist.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key/>\n\t<string>v</string>\n</dict>\n</plist>\n<!-- end -->\n";
  // In ISO-8859-1 the single byte E4 is ä, which takes two bytes in UTF-8, so the reader has to
  // convert the text and not copy it.
  const std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\xE4</string></plist>";
  std::string attributes = "<plist";
  // Sixteen attributes are accepted and seventeen are refused in the next test. Each value is
  // itself an equals sign, so a count that included quoted text would reach 32 and refuse this
  // document.
  for (int i = 0; i < 16; ++i) attributes += " a" + std::to_string(i) + "=\"=\"";
  // The comment, the CDATA section and the processing instruction hold characters that look like
  // tags, attributes and a DTD subset. They must be passed over as content and not be judged as
  // markup.
  attributes += "><!-- <x a=1 b=2> [ --><string><![CDATA[<y [=]>]]></string><?pi <z>?></plist>";
  auto emptyKey = Dictionary::create();
  emptyKey->set("", MakeString("v"));
  ValuePtr read;
  ASSERT_EQ(_Read(doctype, &read), kMXPStatus_NoError);
  EXPECT_TRUE(read->equals(*emptyKey));
  ASSERT_EQ(_Read(latin1, &read), kMXPStatus_NoError);
  EXPECT_TRUE(read->equals(*MakeString("ä")));
  ASSERT_EQ(_Read(attributes, &read), kMXPStatus_NoError);
  EXPECT_TRUE(read->equals(*MakeString("<y [=]>")));
}

TEST(XMLPlistReader, RefusesMalformedDocuments) {
  // Each entity repeats the one before it ten times. a0 has 10 characters, a1 would expand to 100,
  // and a9 to ten thousand million, so the document has to be refused without expanding it.
  std::string entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a0 \"xxxxxxxxxx\">";
  for (int i = 1; i < 10; ++i) {
    entityBomb += "<!ENTITY a" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) entityBomb += "&a" + std::to_string(i - 1) + ";";
    entityBomb += "\">";
  }
  entityBomb += "]><plist><string>&a9;</string></plist>";
  const char16_t wide[] = u"\xFEFF<plist><string>a</string></plist>";
  // Subtracting 2 drops the terminating char16_t, and the explicit length keeps the zero bytes
  // that come with each ASCII character in UTF-16.
  const std::string utf16(reinterpret_cast<const char*>(wide), sizeof(wide) - 2);
  std::string manyAttributes = "<plist";
  // The quoted '>' must not end the tag. A scan that stopped at the first one would count a single
  // attribute and miss that there are seventeen.
  for (int i = 0; i < 17; ++i) manyAttributes += " a" + std::to_string(i) + "='>'";
  manyAttributes += "><true/></plist>";

  // The statuses follow a pattern. Broken XML, wrong structure and forbidden markup are Malformed;
  // a foreign encoding or leaf text of the wrong form is UnsupportedFormat; a number or year of
  // the right form but beyond its limits is OutOfRange. So 29 February 2023 is UnsupportedFormat,
  // while year 0000 is OutOfRange.
  struct Case {
    std::string document;
    MXPStatus status;
  } cases[] = {
      {"", kMXPStatus_Malformed},
      {"<plist/>", kMXPStatus_Malformed},
      {"<dict/>", kMXPStatus_Malformed},
      {_InPlist("<plist><true/></plist>"), kMXPStatus_Malformed},
      {_InPlist("<foo/>"), kMXPStatus_Malformed},
      {_InPlist("<true/><true/>"), kMXPStatus_Malformed},
      {_InPlist("<key>a</key>"), kMXPStatus_Malformed},
      {_InPlist("<dict><key>a</key></dict>"), kMXPStatus_Malformed},
      {_InPlist("<dict><key>a</key><key>b</key><true/></dict>"), kMXPStatus_Malformed},
      {_InPlist("<dict><string>x</string></dict>"), kMXPStatus_Malformed},
      {_InPlist("<dict><key>a</key><true/><key>a</key><false/></dict>"), kMXPStatus_Malformed},
      {_InPlist("<array><key>a</key></array>"), kMXPStatus_Malformed},
      {_InPlist("<key><string/></key>"), kMXPStatus_Malformed},
      {_InPlist("<string><b/></string>"), kMXPStatus_Malformed},
      {_InPlist("text<true/>"), kMXPStatus_Malformed},
      {_InPlist("<dict>text</dict>"), kMXPStatus_Malformed},
      {_InPlist("<array><true/>x</array>"), kMXPStatus_Malformed},
      {_InPlist("<true>yes</true>"), kMXPStatus_Malformed},
      {_InPlist("<x:string xmlns:x=\"urn:x\">a</x:string>"), kMXPStatus_Malformed},
      {_InPlist("<true/>") + "junk", kMXPStatus_Malformed},
      {_InPlist("<true/>") + "<plist/>", kMXPStatus_Malformed},
      {_InPlist("<string>&foo;</string>"), kMXPStatus_Malformed},
      {_InPlist("<string>&#0;</string>"), kMXPStatus_Malformed},
      {_InPlist("<string>\xFF</string>"), kMXPStatus_Malformed},
      {_InPlist("<string>a\x01</string>"), kMXPStatus_Malformed},
      {entityBomb, kMXPStatus_Malformed},
      {"<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + _InPlist("<string>&e;</string>"),
       kMXPStatus_Malformed},
      {"<!DOCTYPE plist [<!ENTITY e \"x\">]>" + _InPlist("<true/>"), kMXPStatus_Malformed},
      {"<!DOCTYPE plist [<!ATTLIST plist a CDATA \"x\">]>" + _InPlist("<true/>"), kMXPStatus_Malformed},
      {manyAttributes, kMXPStatus_Malformed},
      {utf16, kMXPStatus_UnsupportedFormat},
      {"<?xml version=\"1.0\" encoding=\"IBM037\"?>" + _InPlist("<true/>"), kMXPStatus_UnsupportedFormat},
      {"<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>" + _InPlist("<true/>"), kMXPStatus_UnsupportedFormat},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding = 'bogus' ?>" + _InPlist("<true/>"), kMXPStatus_UnsupportedFormat},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + _InPlist("<true/>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer></integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>4 2</integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>--1</integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>0x</integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>0x-1</integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>1.0</integer>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<integer>18446744073709551616</integer>"), kMXPStatus_OutOfRange},
      {_InPlist("<integer>-9223372036854775809</integer>"), kMXPStatus_OutOfRange},
      {_InPlist("<real/>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<real>1.5x</real>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<real>0x10</real>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<real>+-1</real>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<real>1e999</real>"), kMXPStatus_OutOfRange},
      {_InPlist("<date/>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2023-02-29T00:00:00Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-13-01T00:00:00Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-01-01T24:00:00Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-01-01T00:00:60Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-01-01 00:00:00Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-01-01T00:00:00</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>2001-01-01T00:00:00.5Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>+001-01-01T00:00:00Z</date>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<date>0000-01-01T00:00:00Z</date>"), kMXPStatus_OutOfRange},
      {_InPlist("<data>AAH</data>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<data>AA=</data>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<data>A===</data>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<data>AA=A</data>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<data>AA==AA==</data>"), kMXPStatus_UnsupportedFormat},
      {_InPlist("<data>AA*A</data>"), kMXPStatus_UnsupportedFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // The output holds a known string before the call, so the check after it shows that a refused
    // document leaves the caller's value alone.
    ValuePtr read = MakeString("untouched");
    EXPECT_EQ(_Read(c.document, &read), c.status);
    EXPECT_TRUE(read->equals(*MakeString("untouched")));
  }
}

// The depth counts arrays alone; the plist element around them is not part of it.
std::string _NestedArrays(size_t depth) {
  std::string body;
  for (size_t i = 0; i < depth; ++i) body += "<array>";
  for (size_t i = 0; i < depth; ++i) body += "</array>";
  return _InPlist(body);
}

TEST(XMLPlistReader, LimitsNestingAndCostlyMarkup) {
  ValuePtr read;
  // The first two calls pin the limit from both sides. The third is far beyond it, where a reader
  // that recursed once per level without a check could run out of stack.
  EXPECT_EQ(_Read(_NestedArrays(kXMLPlistMaxDepth), &read), kMXPStatus_NoError);
  EXPECT_EQ(_Read(_NestedArrays(kXMLPlistMaxDepth + 1), &read), kMXPStatus_Malformed);
  EXPECT_EQ(_Read(_NestedArrays(200000), &read), kMXPStatus_Malformed);
  // Each would cost the XML reader seconds: quadratic in its size.
  std::string attributes = "<plist";
  for (int i = 0; i < 40000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
  EXPECT_EQ(_Read(attributes + "><true/></plist>", &read), kMXPStatus_Malformed);
  std::string declarations = "<!DOCTYPE plist [<!ATTLIST dict";
  for (int i = 0; i < 20000; ++i) declarations += " a" + std::to_string(i) + " CDATA \"x\"";
  EXPECT_EQ(_Read(declarations + ">]><plist><dict/></plist>", &read), kMXPStatus_Malformed);
  std::string dictionaries = "<plist>";
  // Nothing is closed here, so each dict becomes the value of the key before it and the nesting
  // grows by one level per round. The document is also cut off at the end, but its depth passes
  // the limit long before that.
  for (int i = 0; i < 100000; ++i) dictionaries += "<dict><key>k</key>";
  EXPECT_EQ(_Read(dictionaries, &read), kMXPStatus_Malformed);
}

TEST(XMLPlistReader, RefusesEveryTruncatedPrefix) {
  auto inner = Dictionary::create();
  inner->set("text", MakeString("a\r\n<&> ü"));
  inner->set("none", Array::create());
  auto items = Array::create();
  for (ValuePtr item : std::initializer_list<ValuePtr>{
           MakeNumber(-12), Number::createUnsigned(UINT64_MAX), MakeReal(0.25), MakeReal(-INFINITY),
           MakeBoolean(true), MakeBoolean(false), _DataOf({0, 0xFF, 1}), _DateAt(-31622401.0), inner,
           Dictionary::create(), MakeString("")}) {
    items->append(item);
  }
  auto root = Dictionary::create();
  root->set("items", items);
  const std::string xml = _Write(*root);
  // The document is complete at the end of its closing tag; the newline the writer puts after it
  // is not needed. The bound stops there, because a longer prefix would be valid and the loop
  // would fail on it.
  const size_t complete = xml.rfind("</plist>") + std::strlen("</plist>");
  for (size_t length = 0; length < complete; ++length) {
    ValuePtr read;
    // A cut can fall in the declaration, a tag, a reference or leaf text, and these may fail in
    // different ways, so any status but success will do. The length is printed to identify the
    // prefix that was accepted.
    EXPECT_NE(_Read(std::string_view(xml).substr(0, length), &read), kMXPStatus_NoError) << length;
  }
  // Reading the full text shows that the refusals above came from the missing bytes and not from
  // something else in the document.
  ValuePtr read;
  ASSERT_EQ(_Read(std::string_view(xml).substr(0, complete), &read), kMXPStatus_NoError);
  EXPECT_TRUE(read->equals(*root));
}

// The value xml_plist_interop.py builds as its sample; the two must stay the same.
Ref<Dictionary> InteropSample() {
  auto list = Array::create();
  list->append(MakeNumber(1));
  list->append(MakeString("two"));
  auto booleans = Array::create();
  booleans->append(MakeBoolean(true));
  booleans->append(MakeBoolean(false));
  list->append(booleans);
  list->append(Dictionary::create());
  list->append(MakeReal(2.5));
  auto level = Dictionary::create();
  level->set("leaf", MakeString("ä"));
  auto deeper = Dictionary::create();
  deeper->set("level", level);
  auto nested = Dictionary::create();
  nested->set("list", list);
  nested->set("emptyList", Array::create());
  nested->set("deeper", deeper);

  auto sample = Dictionary::create();
  sample->set("unicode", MakeString("Grüße – ゲスト 📶"));
  // The text combines every character with its own escape, the sequence "]]>", and white space at
  // the end that a reader must not trim.
  sample->set("escapes", MakeString("<&>\"' ]]> \t\n"));
  sample->set("empty", MakeString(""));
  sample->set("bytes", _DataOf({0x00, 0xFF, 0x00, 0x01, 0xFE}));
  sample->set("noBytes", _DataOf({}));
  sample->set("negative", MakeNumber(-42));
  sample->set("int64Min", MakeNumber(INT64_MIN));
  sample->set("uint64Max", Number::createUnsigned(UINT64_MAX));
  // Two to the power 63 is one more than INT64_MAX, so it is the smallest value that needs the
  // unsigned form.
  sample->set("twoTo63", Number::createUnsigned(uint64_t{1} << 63));
  sample->set("real", MakeReal(0.1));
  sample->set("tiny", MakeReal(-1.5e-300));
  sample->set("infinity", MakeReal(INFINITY));
  sample->set("nan", MakeReal(NAN));
  sample->set("yes", MakeBoolean(true));
  sample->set("no", MakeBoolean(false));
  // The year 2000 had 366 days, or 31622400 seconds, so this is one second earlier:
  // 1999-12-31T23:59:59Z.
  sample->set("before2001", _DateAt(-31622401.0));
  sample->set("epoch2001", _DateAt(0));
  // Counted from 1970 this is 1169176448 + 978307200 = 2147483648, one second more than a signed
  // 32-bit time can hold.
  sample->set("after2038", _DateAt(1169176448.0));
  sample->set("nested", nested);
  return sample;
}

// Gives each interop test its own temporary directory and a way to run the script. The interpreter
// and the script's directory come from macros that the build has to define.
class XMLPlistInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without Python reports
    // these tests as skipped and not as failed.
    if (!QFileInfo(QString::fromUtf8(WB_PYTHON3)).isExecutable()) GTEST_SKIP() << "python3 is missing";
    ASSERT_TRUE(m_dir.isValid());
  }

  // Runs the interop script; true when it exits 0.
  bool runScript(const QStringList& arguments) {
    QProcess process;
    // The script's output goes straight to the output of the test run, so its messages are visible
    // when a check fails and nothing here has to drain a pipe.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromUtf8(WB_PYTHON3),
                  QStringList{QStringLiteral(WB_TEST_DATA_DIR "/xml_plist_interop.py")} + arguments);
    // This is also false when the script could not be started, so no separate check of the start
    // is needed. After a timeout the process is killed and given up to five seconds to end before
    // the QProcess object is destroyed.
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished(5000);
      return false;
    }
    // Both conditions are needed, because Qt gives the exit code a meaning only after a normal
    // exit.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

  static std::string readFile(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    // A file that cannot be opened gives an empty string, which the reader then refuses as
    // malformed, so the calling test still fails.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void writeFile(const QString& path, const std::string& bytes) {
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // bytes are in the file before the script is started on it.
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
  }

  QTemporaryDir m_dir;
};

// NaN never equals itself: check it apart, then compare the rest.
void _ExpectSample(Value* read) {
  // The pointer is not const because the entry "nan" is removed from the value further down.
  // Callers must therefore read the document with mutable containers.
  ASSERT_NE(read, nullptr);
  Dictionary* dictionary = read->asDictionary();
  ASSERT_NE(dictionary, nullptr);
  const Value* nan = dictionary->get("nan");
  ASSERT_TRUE(nan && nan->isNumber());
  EXPECT_TRUE(std::isnan(nan->asNumber()->doubleValue()));
  auto expected = InteropSample();
  expected->remove("nan");
  // The entry leaves both sides only after it was found to be a NaN, so a missing or wrong one is
  // still reported.
  dictionary->remove("nan");
  EXPECT_TRUE(dictionary->equals(*expected));
}

TEST_F(XMLPlistInterop, ReadsWhatPythonWrites) {
  ASSERT_TRUE(runScript({QStringLiteral("write"), path("python.plist")}));
  ValuePtr read;
  // MutableContainers is needed here and is not the default of _Read, since _ExpectSample takes an
  // entry out of the dictionary.
  ASSERT_EQ(_Read(readFile(path("python.plist")), &read, Mutability::MutableContainers), kMXPStatus_NoError);
  _ExpectSample(read.get());
}

TEST_F(XMLPlistInterop, PythonReadsWhatWeWrite) {
  writeFile(path("ours.plist"), _Write(*InteropSample()));
  // The comparison is made in the script, and its exit code is the verdict.
  EXPECT_TRUE(runScript({QStringLiteral("check"), path("ours.plist")}));
}

TEST_F(XMLPlistInterop, SettingsFixtureSurvivesPython) {
  const Ref<Dictionary> fixture = testing::MakeSettingsFixture();
  writeFile(path("fixture.plist"), _Write(*fixture));
  ASSERT_TRUE(runScript({QStringLiteral("echo"), path("fixture.plist"), path("echoed.plist")}));
  ValuePtr read;
  ASSERT_EQ(_Read(readFile(path("echoed.plist")), &read), kMXPStatus_NoError);
  // Values are compared and not text, because Python may lay out the same content differently from
  // the writer here.
  EXPECT_TRUE(read->equals(*fixture));
}

}  // namespace
}  // namespace wb
