// The byte reader against the reader over QXmlStreamReader that it replaced:
// every property list of the source tree, documents generated from random
// values in the forms other writers use, and damaged copies of them must give
// the same value or the same status.
#include "host/values/xml_plist.h"
#include "host/values/xml_plist_reference_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace wb {
namespace {

// The span borrows the characters, so the text must outlive it. A string passed as std::string
// keeps any NUL inside it, while a bare char pointer ends at its first NUL.
std::span<const uint8_t> _Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Both readers on `document` in each mutability; counts what they accepted.
void _ExpectSameReading(std::string_view document, size_t* accepted = nullptr) {
  // Each mutability is compared on its own, since the reader builds its value with the one asked
  // for.
  for (Mutability mutability : {Mutability::Immutable, Mutability::MutableContainersAndLeaves}) {
    ValuePtr reference, read;
    const MXPStatus expected = testing::XMLPlistReference_Read(_Bytes(document), mutability, &reference);
    const MXPStatus status = PropertyList_ReadXML(_Bytes(document), mutability, &read);
    // A fatal assertion leaves only this helper, not the test that called it, so a caller that
    // wants to stop has to ask HasFatalFailure.
    ASSERT_EQ(status, expected) << ::testing::PrintToString(std::string(document));
    // Both readers refused with the same status, so there are no values to compare and neither
    // pointer may be dereferenced.
    if (status != kMXPStatus_NoError) continue;
    ASSERT_TRUE(testing::XMLPlistReference_SameValue(*read, *reference))
        << ::testing::PrintToString(std::string(document));
    // Counted for one mutability only, so an accepted document adds 1 and not 2.
    if (accepted && mutability == Mutability::Immutable) ++*accepted;
  }
}

TEST(XMLPlistDifferential, EveryPropertyListOfTheTree) {
  size_t files = 0, accepted = 0;
  const std::filesystem::path root(WB_SOURCE_DIR);
  // The loop keeps the iterator in hand because pruning a directory is a call on the iterator,
  // which a range-based for would hide.
  for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::end(it); ++it) {
    const std::string name = it->path().filename().string();
    // Only entries below the root are tested by name, so the root itself may be called "build" or
    // start with a dot.
    if (it->is_directory() && (name.starts_with('.') || name.starts_with("build"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".plist") continue;
    SCOPED_TRACE(it->path().string());
    // Binary mode keeps CR LF line ends as they are in the file, so the readers see its true
    // bytes.
    std::ifstream in(it->path(), std::ios::binary);
    const std::string document(std::istreambuf_iterator<char>(in), {});
    ++files;
    _ExpectSameReading(document, &accepted);
  }
  // These floors keep the test from passing on nothing, as it would if the root held no property
  // lists. The second is lower because files that both readers refuse are counted in the first as
  // well.
  EXPECT_GE(files, 40u);
  EXPECT_GE(accepted, 30u);
}

// Documents made by the writer from random values, then dressed in what
// other writers and hands put into XML: a DOCTYPE line, comments and
// processing instructions, CDATA sections, references, CR LF line ends,
// attributes, another declared encoding.
class _Generator {
 public:
  // The engine's sequence is fixed by the seed, but the standard leaves the algorithm of
  // uniform_int_distribution open, so another standard library may generate other documents from
  // the same seed.
  explicit _Generator(uint32_t seed) : m_random(seed) {}

  // Yields 0 to n - 1. n must be at least 1, as 0 would wrap to the largest size_t.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  bool chance(size_t percent) { return below(100) < percent; }

  std::string text() {
    // Each piece is complete UTF-8, and the only control characters are tab, LF and CR. The writer
    // can therefore carry any sequence of them, which document() relies on when it expects
    // success.
    static const char* kPieces[] = {"a", "Z", " ", "\t", "\n", "\r", "\r\n", "<", ">", "&", "\"", "'", "]]>",
                                    "ä", "ゲ", "📶", "\xEF\xBF\xBD", "\xEF\xBB\xBF", "--", "?>", "=", "0"};
    std::string out;
    for (size_t n = below(8); n > 0; --n) out += kPieces[below(std::size(kPieces))];
    return out;
  }

  // Cases 8 and 9 are the containers and can be drawn only up to depth 4, so recursion ends with
  // leaves at depth 5 at the latest, far from kXMLPlistMaxDepth.
  ValuePtr value(size_t depth) {
    switch (below(depth > 4 ? 8 : 10)) {
      case 0: return MakeString(text());
      // Both draws are widened to signed 64 bits before the subtraction, so it can go below zero,
      // down to about -2^44, without wrapping.
      case 1: return MakeNumber(static_cast<int64_t>(m_random()) - static_cast<int64_t>(m_random()) * 4096);
      // Two 32-bit draws fill the high and low halves, which reaches integers above 2^63 - 1 that
      // only the unsigned form can hold.
      case 2: return Number::createUnsigned(uint64_t{m_random()} << 32 | m_random());
      // The exponent runs from -100 to 99, so the result stays below 2^131 and is always finite.
      case 3: return MakeReal(std::ldexp(static_cast<double>(m_random()), static_cast<int>(below(200)) - 100));
      case 4: return Date::create(static_cast<double>(m_random()) - 2e9);
      case 5: {
        // Lengths 0 to 39 cover every remainder modulo 3, and with it each form of base64 padding.
        std::vector<uint8_t> bytes(below(40));
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(m_random());
        return Data::create(std::move(bytes));
      }
      case 6: return MakeBoolean(chance(50));
      case 7: return MakeString("");
      case 8: {
        auto array = Array::create();
        for (size_t n = below(5); n > 0; --n) array->append(value(depth + 1));
        return array;
      }
      default: {
        auto dictionary = Dictionary::create();
        // The counter at the end keeps keys distinct even when text() repeats itself: with three
        // entries they end in 3, 2 and 1.
        for (size_t n = below(5); n > 0; --n) dictionary->set(text() + std::to_string(n), value(depth + 1));
        return dictionary;
      }
    }
  }

  // The writer's document of a random value, dressed.
  std::string document() {
    std::vector<uint8_t> bytes;
    // A fatal assertion cannot be used here, because it returns void and this function returns a
    // string.
    EXPECT_EQ(PropertyList_WriteXML(*value(0), &bytes), kMXPStatus_NoError);
    std::string xml(bytes.begin(), bytes.end());
    // These replacements may alter string contents as well as layout. That does no harm, since the
    // readers are compared with each other and not with the generated value.
    if (chance(30)) replaceAll(&xml, "\n", "\r\n");
    if (chance(30)) replaceAll(&xml, "\t", "  ");
    if (chance(30)) insertAfter(&xml, "?>\n", "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"x.dtd\">\n");
    if (chance(20)) replaceAll(&xml, "</key>", "</key><!-- note -->");
    if (chance(20)) replaceAll(&xml, "<array>", "<array><?pi data?>");
    if (chance(20)) replaceAll(&xml, "<string>", "<string><![CDATA[]]>");
    if (chance(20)) replaceAll(&xml, "<dict>", "<dict a=\"1\" b:c='&lt;'>");
    if (chance(20)) replaceAll(&xml, "&amp;", "&#38;");
    // The attributes were added earlier, so the reference inside b:c can turn into a character
    // reference too.
    if (chance(20)) replaceAll(&xml, "&lt;", "&#x3C;");
    if (chance(10)) replaceAll(&xml, "<true/>", "<true></true>");
    if (chance(10)) replaceAll(&xml, "encoding=\"UTF-8\"", "encoding=\"utf-8\" standalone=\"yes\"");
    if (chance(10)) xml = "\xEF\xBB\xBF" + xml;
    if (chance(10)) xml += "<!-- end -->\n";
    // After a byte order mark was put in front this changes nothing, because its first byte, 0xEF,
    // makes latin1 give up.
    if (chance(10)) latin1(&xml);
    return xml;
  }

  // One random fault: a cut, a byte dropped, changed, doubled or put in.
  std::string damaged(std::string xml) {
    static const char kBytes[] = "<>&;#/!?[]-='\" \r\n\tx:^$0\x01\x7F\x80\xC3\xFF";
    // The position may equal the size: a cut there removes nothing and an insertion appends, while
    // the cases that need an existing byte check for it.
    const size_t at = below(xml.size() + 1);
    const char byte = kBytes[below(sizeof(kBytes))];  // the terminating NUL among them
    switch (below(5)) {
      case 0: xml.resize(at); break;
      case 1: if (at < xml.size()) xml.erase(at, 1); break;
      case 2: if (at < xml.size()) xml[at] = byte; break;
      // Copies 0 to 11 bytes, fewer near the end. substr returns a separate string, so the
      // insertion does not read from the text it is moving.
      case 3: if (at < xml.size()) xml.insert(at, xml.substr(at, below(12))); break;
      default: xml.insert(at, 1, byte); break;
    }
    return xml;
  }

 private:
  static void replaceAll(std::string* text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement may contain what it replaces:
    // "\n" becomes "\r\n" once and is not found again. An empty `from` would never finish.
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
      text->replace(at, from.size(), to);
    }
  }
  // Only the first match counts, and without one the text stays as it is.
  static void insertAfter(std::string* text, std::string_view after, std::string_view insert) {
    const size_t at = text->find(after);
    if (at != std::string::npos) text->insert(at + after.size(), insert);
  }
  // The same document in ISO-8859-1 when every character fits.
  static void latin1(std::string* xml) {
    std::string out;
    for (size_t i = 0; i < xml->size(); ++i) {
      const auto c = static_cast<uint8_t>((*xml)[i]);
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if ((c == 0xC2 || c == 0xC3) && i + 1 < xml->size()) {
        // Joins the two low bits of the lead byte with the six of the next, which ++i consumes.
        // For ä, 0xC3 0xA4 gives 0xC0 | 0x24 = 0xE4.
        out += static_cast<char>(((c & 0x03) << 6) | (static_cast<uint8_t>((*xml)[++i]) & 0x3F));
      } else {
        // A character beyond U+00FF, such as ゲ, ends the attempt. Only the copy was written so
        // far, so the caller's document is untouched.
        return;
      }
    }
    replaceAll(&out, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
    *xml = out;
  }

  // Every choice draws from this one engine, so adding, removing or reordering a draw changes all
  // later documents.
  std::mt19937 m_random;
};

TEST(XMLPlistDifferential, GeneratedDocumentsAndTheirDamagedCopies) {
  _Generator generate(48);
  size_t accepted = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string document = generate.document();
    _ExpectSameReading(document, &accepted);
    // Each copy starts again from the intact document and so carries one fault at most. No counter
    // is passed, since a damaged copy may be refused or still be valid.
    for (int j = 0; j < 20; ++j) _ExpectSameReading(generate.damaged(document));
    // Stops after the first document with a mismatch, once its 20 copies have run.
    if (HasFatalFailure()) return;
  }
  // Only the 300 intact documents are counted, once each, so this demands that every one of them
  // is accepted.
  EXPECT_GE(accepted, 300u);
}

// Corners of XML where the reader over QXmlStreamReader drew its line.
TEST(XMLPlistDifferential, CornersOfTheMarkup) {
  // A hex escape swallows all hex digits after it, so the b behind \xA4 has to be spelled \x62. No
  // document may contain a NUL, which would end it early.
  const char* const documents[] = {
      "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><plist><string>\xE4</string></plist>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>\x80\x9F\xA0\xFF</string></plist>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><true/></plist>",
      "<?xml version=\"1.1\"?><plist><true/></plist>",
      "<?xml version=\"1.0\" standalone=\"no\" encoding=\"UTF-8\"?><plist><true/></plist>",
      "<?xml version=\"1.0\" encoding=\"\"?><plist><true/></plist>",
      " <?xml version=\"1.0\"?><plist><true/></plist>",
      "<plist><string>a\r\nb\rc<![CDATA[\r\n]]]]></string></plist>",
      "<plist><string>a]]>b</string></plist>",
      "<plist><string>a<!-- x -- y -->b</string></plist>",
      "<plist><string>a<!--->b</string></plist>",
      "<plist><string>a<?xml x?>b</string></plist>",
      "<plist><string>a<?xml-x y?>b<?pi?></string></plist>",
      "<plist><string>a<!DOCTYPE plist>b</string></plist>",
      "<!DOCTYPE plist><plist><true/></plist><!DOCTYPE plist>",
      "<!DOCTYPE plist PUBLIC \"a\tb\" \"x\"><plist><true/></plist>",
      "<!DOCTYPE plist PUBLIC \"-'()+,./:=?;!*#@$_%\" 'a<'><plist><true/></plist>",
      "<!DOCTYPE plist SYSTEM \"a>b\"><plist><true/></plist>",
      "<!DOCTYPE plist SYSTEM 'x' junk><plist><true/></plist>",
      "<![CDATA[ ]]><plist><true/></plist>",
      "<plist><array>&#32;&#9;&#13;&#10;<![CDATA[ ]]><true/></array></plist>",
      "<plist><array>&amp;<true/></array></plist>",
      "<plist><string>&#xD800;&#xFFFE;</string></plist>",
      "<plist><string>&#x0000000041;&#X41;</string></plist>",
      "<plist><string>&#65</string></plist>",
      "<plist><string>\xEF\xBF\xBE</string></plist>",
      "<plist a:b=\"1\" c.d-e=\"2\" f\xC2\xB7=\"3\" $=\"4\" ^=\"5\"><true/></plist>",
      "<plist :c=\"1\"><true/></plist>",
      "<plist a^b=\"1\"><true/></plist>",
      "<plist a::b=\"1\"><true/></plist>",
      "<plist a:b=\"1\" a:b=\"2\"><true/></plist>",
      "<plist a=\"1\"b=\"2\"><true/></plist>",
      "<plist a=\"x&foo;\"><true/></plist>",
      "<plist><string / ></plist>",
      "<plist><string>a</string\n></plist>",
      "<plist><false>&#13;\r\n</false></plist>",
      "<plist><dict><key>\r</key><true/><key>&#10;</key><true/></dict></plist>",
      "<plist><integer>x</integer><!-- \xFF --></plist>",
      "<plist><integer>x</integer></plist><a b='1'/>",
      "<plist><integer>x</integer>\x01",
      "<plist><integer>x</integer>",
      "<plist><integer>x</integer></plist><!X [",
      "<plist><true/></plist>\xF4",
      "<plist><true/></plist>\xE0\xA0",
      "<plist><true/></plist>\xE0\x80",
      "<?ab$?><?a\x01b?><?\xC3\x97?><plist><true/></plist>",
      "<?ab$ x?><plist><true/></plist>",
      "<?a\xC3\xA4\x62\xC2\xB7 x?><plist><true/></plist>",
      "<?xml-x?><?XmL?><plist><true/></plist>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"ISO-8859-1\"?><plist><string>\xE4</string></plist>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" encoding=\"UTF-7\"?><plist><true/></plist>",
      "<?xml version=\"1.0\" standalone=\"yes\" standalone=\"no\"?><plist><true/></plist>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" encoding=\"UTF-8\"?><plist><true/></plist>",
      "<plist vers\x01ion=\"1.0\" \x01a=\"1\"><true/></plist>",
  };
  // Only agreement is checked, so an entry does not say whether its document is accepted.
  for (const char* document : documents) _ExpectSameReading(document);
}

// Where the byte reader refuses what the reader over QXmlStreamReader took:
// an undeclared entity in an attribute of a document with a DOCTYPE (that
// reader leaves it unresolved, as the external subset might declare it; here
// no entity can be declared), and a processing instruction with data whose
// target holds a letter beyond U+00FF.
TEST(XMLPlistDifferential, MeantDifferences) {
  // The last target holds 0xC4 0x80, which is U+0100, the first character past the limit. A target
  // with ä stands among the corners, where both readers must agree.
  const char* const documents[] = {
      "<!DOCTYPE plist SYSTEM \"x\"><plist a=\"x&foo;\"><true/></plist>",
      "<!DOCTYPE plist PUBLIC \"-/\" \"d\"><plist version=\"1.0 &a32;\"><integer>1</integer></plist>",
      "<?a\xC4\x80 x?><plist><true/></plist>",
  };
  for (const char* document : documents) {
    ValuePtr reference, read;
    // Both outcomes are pinned, so the test also fails if the two readers come to agree on one of
    // these documents.
    EXPECT_EQ(testing::XMLPlistReference_Read(_Bytes(document), Mutability::Immutable, &reference), kMXPStatus_NoError)
        << document;
    EXPECT_EQ(PropertyList_ReadXML(_Bytes(document), Mutability::Immutable, &read), kMXPStatus_Malformed) << document;
  }
}

}  // namespace
}  // namespace wb
