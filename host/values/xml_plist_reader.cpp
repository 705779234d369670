// The XML property-list reader: one pass over the bytes that checks the XML
// as it goes and builds each value straight from the text, which it views in
// place when nothing in it needs decoding (a reference, a carriage return, a
// CDATA section or a comment between its pieces, a Latin-1 byte).
#include "host/values/xml_plist.h"

#include "host/values/utf8.h"
#include "host/values/xml_plist_internal.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
namespace {

enum class _Element : uint8_t { Unknown, Plist, Dict, Array, Key, String, Integer, Real, Date, Data, True, False };

_Element _ElementNamed(std::string_view name) {
  switch (name.size()) {
    case 3:
      if (name == "key") return _Element::Key;
      break;
    case 4:
      if (name == "dict") return _Element::Dict;
      if (name == "real") return _Element::Real;
      if (name == "date") return _Element::Date;
      if (name == "data") return _Element::Data;
      if (name == "true") return _Element::True;
      break;
    case 5:
      if (name == "plist") return _Element::Plist;
      if (name == "array") return _Element::Array;
      if (name == "false") return _Element::False;
      break;
    case 6:
      if (name == "string") return _Element::String;
      break;
    case 7:
      if (name == "integer") return _Element::Integer;
      break;
  }
  return _Element::Unknown;
}

// A start tag with more attributes is refused (a plist needs one).
constexpr size_t kMaxAttributesPerTag = 16;

// Byte classes of the scans.
enum : uint8_t {
  kTextByte = 1,  // character data that needs no decoding: ASCII but '<', '&', ']', CR and controls
  kSpaceByte = 2,
  kNameStop = 4,  // ends a name: space and the markup punctuation
  kPubidByte = 8,
};

struct _ByteClasses {
  uint8_t of[256];
  constexpr _ByteClasses() : of() {
    for (int c = 0x20; c < 0x80; ++c) of[c] = kTextByte;
    of[static_cast<uint8_t>('<')] = of[static_cast<uint8_t>('&')] = of[static_cast<uint8_t>(']')] = 0;
    of[static_cast<uint8_t>('\t')] = of[static_cast<uint8_t>('\n')] = kTextByte;
    for (char c : {' ', '\t', '\n', '\r'}) of[static_cast<uint8_t>(c)] |= kSpaceByte;
    for (char c : std::string_view(" \t\n\r&#'\"<>[]=%/;?!^|,()+*")) of[static_cast<uint8_t>(c)] |= kNameStop;
    of[0] |= kNameStop;
    for (int c = 'a'; c <= 'z'; ++c) of[c] |= kPubidByte;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] |= kPubidByte;
    for (int c = '0'; c <= '9'; ++c) of[c] |= kPubidByte;
    for (char c : std::string_view(" \r\n-'()+,./:=?;!*#@$_%")) of[static_cast<uint8_t>(c)] |= kPubidByte;
  }
};
constexpr _ByteClasses kBytes;

bool _IsSpace(uint8_t c) { return kBytes.of[c] & kSpaceByte; }

bool _IsAllSpace(std::string_view text) {
  for (char c : text) {
    if (!_IsSpace(static_cast<uint8_t>(c))) return false;
  }
  return true;
}

bool _IsXMLChar(uint32_t c) {
  return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF))
                   : (c == '\t' || c == '\n' || c == '\r');
}

void _AppendUTF8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out->append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out->append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out->append(bytes, 4);
  }
}

// The code point of the UTF-8 sequence at p and its length; 0 when the
// sequence is not well-formed.
size_t _DecodeUTF8(const uint8_t* p, const uint8_t* end, uint32_t* out) {
  const uint8_t lead = *p;
  size_t length;
  uint32_t c;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
  } else {
    return 0;
  }
  if (static_cast<size_t>(end - p) < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *out = c;
  return length;
}

bool _EqualsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The length of an unfinished UTF-8 sequence that ends `bytes` (a lead byte
// and the continuation bytes it allows so far), or 0.
size_t _UnfinishedUTF8Tail(std::span<const uint8_t> bytes) {
  for (size_t tail = 1; tail <= 3 && tail <= bytes.size(); ++tail) {
    const uint8_t* p = bytes.data() + bytes.size() - tail;
    const uint8_t lead = *p;
    if (lead >= 0x80 && lead < 0xC0) continue;  // a continuation byte: look further back
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    return length > tail ? tail : 0;
  }
  return 0;
}

enum class _Encoding : uint8_t { UTF8, ASCII, Latin1 };

// The encodings the reader follows; false for any other name.
bool _EncodingNamed(std::string_view name, _Encoding* encoding) {
  if (_EqualsIgnoringASCIICase(name, "UTF-8")) *encoding = _Encoding::UTF8;
  else if (_EqualsIgnoringASCIICase(name, "US-ASCII")) *encoding = _Encoding::ASCII;
  else if (_EqualsIgnoringASCIICase(name, "ISO-8859-1")) *encoding = _Encoding::Latin1;
  else return false;
  return true;
}

// The form of an encoding's name: a letter, then letters, digits, '.', '_'
// and '-'.
bool _IsEncodingName(std::string_view name) {
  if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return false;
  for (char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

// The encoding an XML declaration at the start of `text` names, read
// leniently (after a UTF-8 byte-order mark, the first "encoding" before
// "?>"), or empty. An encoding the reader cannot follow is refused as such
// even when the declaration is malformed in other ways.
std::string_view _DeclaredEncoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("<?xml")) return {};
  text = text.substr(0, text.find("?>"));
  size_t pos = text.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += std::string_view("encoding").size();
  auto skipSpace = [&] {
    while (pos < text.size() && _IsSpace(static_cast<uint8_t>(text[pos]))) ++pos;
  };
  skipSpace();
  if (pos == text.size() || text[pos] != '=') return {};
  ++pos;
  skipSpace();
  if (pos == text.size() || (text[pos] != '"' && text[pos] != '\'')) return {};
  const size_t close = text.find(text[pos], pos + 1);
  if (close == std::string_view::npos) return {};
  return text.substr(pos + 1, close - pos - 1);
}

// Whether a byte scan finds a DOCTYPE internal subset (a '[' in "<!"
// markup that is no comment or CDATA section) or a tag with more attributes
// than a plist allows: markup refused before any other fault of the
// document, wherever it stands.
bool _HasRefusedMarkup(std::string_view text) {
  size_t pos = text.find('<');
  while (pos != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    std::string_view closer;
    if (rest.starts_with("<!--")) closer = "-->";
    else if (rest.starts_with("<![CDATA[")) closer = "]]>";
    else if (rest.starts_with("<?")) closer = "?>";
    if (!closer.empty()) {
      // Searching from just past "<!" or "<?" can end the skip early, never
      // late, so the scan sees at least what a parser takes as markup.
      const size_t close = text.find(closer, pos + 2);
      if (close == std::string_view::npos) return false;
      pos = text.find('<', close + closer.size());
      continue;
    }
    const bool declaration = rest.starts_with("<!");
    size_t attributes = 0;
    char quote = 0;
    for (++pos; pos < text.size() && (quote || text[pos] != '>'); ++pos) {
      const char c = text[pos];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if ((c == '[' && declaration) || (c == '=' && ++attributes > kMaxAttributesPerTag)) {
        return true;
      }
    }
    pos = text.find('<', pos);
  }
  return false;
}

// Builds the value of one document. Containers are built mutable and frozen
// when they close if the caller asked for immutable ones.
class _XMLPlistReader {
 public:
  // A UTF-8 sequence the bytes end in the middle of is dropped, as a stream
  // decoder waiting for the rest would.
  _XMLPlistReader(std::span<const uint8_t> bytes, Mutability mutability)
      : m_p(bytes.data()),
        m_end(bytes.data() + bytes.size() - _UnfinishedUTF8Tail(bytes)),
        m_bytesEnd(bytes.data() + bytes.size()),
        m_mutability(mutability),
        m_begin(bytes.data()) {}

  MXPStatus read(ValuePtr* out);
  _Encoding encoding() const { return m_encoding; }
  // What the reader decodes: the bytes but an unfinished UTF-8 tail.
  std::span<const uint8_t> decoded() const { return {m_begin, m_end}; }

 private:
  struct Frame {
    ValuePtr container;  // a Dictionary or an Array
    Ref<String> key;     // a dictionary's key that waits for its value
  };

  bool at(std::string_view text) const {
    return static_cast<size_t>(m_end - m_p) >= text.size() && std::memcmp(m_p, text.data(), text.size()) == 0;
  }
  bool skipSpace() {
    const uint8_t* start = m_p;
    while (m_p < m_end && _IsSpace(*m_p)) ++m_p;
    return m_p != start;
  }
  bool nextChar(uint32_t* c);

  MXPStatus readDeclaration();
  MXPStatus readQuoted(std::string_view* value);
  MXPStatus skipMarkup();
  MXPStatus skipComment();
  MXPStatus skipProcessingInstruction();
  MXPStatus skipDoctype();
  MXPStatus skipLiteral(bool pubid);
  bool scanName(std::string_view* name);
  bool scanQualifiedName(std::string_view* name);
  bool isStrictTarget(std::string_view target) const;
  MXPStatus readStartTag(_Element* element, bool* empty);
  MXPStatus readEndTag(std::string_view name);
  MXPStatus readAttributeValue();
  MXPStatus readReference(std::string* out);
  MXPStatus readCDATA(std::string* out);
  MXPStatus readCharacters(std::string_view* text);
  MXPStatus readElements();
  MXPStatus readLeaf(_Element element, bool empty);
  MXPStatus makeLeaf(_Element element, std::string_view text, ValuePtr* value);
  MXPStatus attach(ValuePtr value);
  Ref<String> keyNamed(std::string_view text);

  const uint8_t* m_p;
  const uint8_t* m_end;
  const uint8_t* const m_bytesEnd;
  const Mutability m_mutability;
  const uint8_t* const m_begin;
  _Encoding m_encoding = _Encoding::UTF8;
  std::vector<Frame> m_stack;
  std::string m_text;  // decoded character data, when it cannot be viewed in place
  ValuePtr m_root;
  // The keys made so far, by a hash of their text: the dictionaries of one
  // document repeat their keys, and an immutable key can be shared.
  static constexpr size_t kMostReserved = 8;
  uint8_t m_lastCount[kXMLPlistMaxDepth] = {};
  static constexpr size_t kKeySlots = 256;
  static constexpr size_t kLongestSharedKey = 64;
  Ref<String> m_keys[kKeySlots];
};

// One character of markup (a name, an attribute value, a comment), checked
// and decoded; false on a byte sequence that is no character XML allows.
bool _XMLPlistReader::nextChar(uint32_t* c) {
  if (m_p == m_end) return false;
  if (*m_p < 0x80 || m_encoding == _Encoding::Latin1) {
    *c = *m_p++;
    return _IsXMLChar(*c);
  }
  if (m_encoding == _Encoding::ASCII) {
    ++m_p;
    *c = 0xFFFD;  // what the decoder makes of a byte outside ASCII
    return true;
  }
  const size_t length = _DecodeUTF8(m_p, m_end, c);
  m_p += length;
  return length != 0 && _IsXMLChar(*c);
}

MXPStatus _XMLPlistReader::read(ValuePtr* out) {
  const bool byteOrderMark = at("\xEF\xBB\xBF");
  if (byteOrderMark) m_p += 3;
  if (at("<?xml") && m_end - m_p > 5 && _IsSpace(m_p[5])) {
    MXPStatus status = readDeclaration();
    if (status != kMXPStatus_NoError) return status;
    if (byteOrderMark && m_encoding != _Encoding::UTF8) return kMXPStatus_Malformed;
    if (m_encoding != _Encoding::UTF8) m_end = m_bytesEnd;
  }
  // Before the top element: space, comments, processing instructions and
  // DOCTYPE lines.
  for (;;) {
    skipSpace();
    if (m_p == m_end || *m_p != '<') return kMXPStatus_Malformed;
    if (m_end - m_p > 1 && (m_p[1] == '!' || m_p[1] == '?')) {
      MXPStatus status = skipMarkup();
      if (status != kMXPStatus_NoError) return status;
      continue;
    }
    break;
  }
  ++m_p;
  _Element element;
  bool empty;
  MXPStatus status = readStartTag(&element, &empty);
  if (status != kMXPStatus_NoError) return status;
  if (element != _Element::Plist || empty) return kMXPStatus_Malformed;
  status = readElements();
  if (status != kMXPStatus_NoError) return status;
  // After it: the same, up to the end.
  for (;;) {
    skipSpace();
    if (m_p == m_end) break;
    if (*m_p != '<' || m_end - m_p < 2 || (m_p[1] != '!' && m_p[1] != '?')) return kMXPStatus_Malformed;
    status = skipMarkup();
    if (status != kMXPStatus_NoError) return status;
  }
  *out = std::move(m_root);
  return kMXPStatus_NoError;
}

// At "<?xml" and a space: version 1.0, then an optional encoding and
// standalone, in that order.
MXPStatus _XMLPlistReader::readDeclaration() {
  m_p += 5;
  skipSpace();
  auto readPseudoAttribute = [this](std::string_view name, std::string_view* value) {
    if (!at(name)) return false;
    m_p += name.size();
    skipSpace();
    if (m_p == m_end || *m_p != '=') return false;
    ++m_p;
    skipSpace();
    return readQuoted(value) == kMXPStatus_NoError;
  };
  std::string_view value;
  if (!readPseudoAttribute("version", &value) || value != "1.0") return kMXPStatus_Malformed;
  // Encoding and standalone may each repeat, the last one holding.
  bool spaced = skipSpace();
  while (spaced && at("encoding")) {
    if (!readPseudoAttribute("encoding", &value) || !_IsEncodingName(value)) return kMXPStatus_Malformed;
    if (!_EncodingNamed(value, &m_encoding)) return kMXPStatus_UnsupportedFormat;
    spaced = skipSpace();
  }
  while (spaced && at("standalone")) {
    if (!readPseudoAttribute("standalone", &value) || (value != "yes" && value != "no")) {
      return kMXPStatus_Malformed;
    }
    spaced = skipSpace();
  }
  if (!at("?>")) return kMXPStatus_Malformed;
  m_p += 2;
  return kMXPStatus_NoError;
}

// A quoted ASCII value of the declaration.
MXPStatus _XMLPlistReader::readQuoted(std::string_view* value) {
  if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) return kMXPStatus_Malformed;
  const uint8_t quote = *m_p++;
  const uint8_t* start = m_p;
  while (m_p < m_end && *m_p != quote) {
    if (*m_p >= 0x80 || *m_p < 0x20) return kMXPStatus_Malformed;
    ++m_p;
  }
  if (m_p == m_end) return kMXPStatus_Malformed;
  *value = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(m_p - start));
  ++m_p;
  return kMXPStatus_NoError;
}

// At "<!" or "<?": a comment, a processing instruction or a DOCTYPE line,
// which carry nothing into the value. A DOCTYPE line is taken wherever a
// comment may stand, but not one with an internal subset (no entity can be
// declared, so none can expand).
MXPStatus _XMLPlistReader::skipMarkup() {
  if (m_p[1] == '?') return skipProcessingInstruction();
  if (at("<!--")) return skipComment();
  if (at("<!DOCTYPE")) return skipDoctype();
  return kMXPStatus_Malformed;
}

MXPStatus _XMLPlistReader::skipComment() {
  m_p += 4;
  for (;;) {
    if (m_p == m_end) return kMXPStatus_Malformed;
    if (*m_p == '-' && m_end - m_p > 1 && m_p[1] == '-') {
      if (m_end - m_p < 3 || m_p[2] != '>') return kMXPStatus_Malformed;  // "--" within a comment
      m_p += 3;
      return kMXPStatus_NoError;
    }
    uint32_t c;
    if (!nextChar(&c)) return kMXPStatus_Malformed;
  }
}

// A target without data is held to the rules of an attribute's name, one
// with data to the strict ones, as before.
MXPStatus _XMLPlistReader::skipProcessingInstruction() {
  m_p += 2;
  std::string_view target;
  // "xml" in any case is reserved for the declaration at the very start.
  if (!scanQualifiedName(&target) || target.find(':') != std::string_view::npos ||
      _EqualsIgnoringASCIICase(target, "xml")) {
    return kMXPStatus_Malformed;
  }
  if (!at("?>") && (!skipSpace() || !isStrictTarget(target))) return kMXPStatus_Malformed;
  for (;;) {
    if (at("?>")) {
      m_p += 2;
      return kMXPStatus_NoError;
    }
    uint32_t c;
    if (!nextChar(&c)) return kMXPStatus_Malformed;
  }
}

// "<!DOCTYPE" name, then SYSTEM and a literal or PUBLIC and two.
MXPStatus _XMLPlistReader::skipDoctype() {
  m_p += 9;
  std::string_view name;
  if (!skipSpace() || !scanQualifiedName(&name)) return kMXPStatus_Malformed;
  bool spaced = skipSpace();
  if (spaced && (at("SYSTEM") || at("PUBLIC"))) {
    const bool pubid = *m_p == 'P';
    m_p += 6;
    if (!skipSpace()) return kMXPStatus_Malformed;
    MXPStatus status = skipLiteral(pubid);
    if (status == kMXPStatus_NoError && pubid) status = skipSpace() ? skipLiteral(false) : kMXPStatus_Malformed;
    if (status != kMXPStatus_NoError) return status;
    skipSpace();
  }
  if (m_p == m_end || *m_p != '>') return kMXPStatus_Malformed;  // an internal subset among others
  ++m_p;
  return kMXPStatus_NoError;
}

// A public identifier (its restricted characters) or a system literal.
MXPStatus _XMLPlistReader::skipLiteral(bool pubid) {
  if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) return kMXPStatus_Malformed;
  const uint8_t quote = *m_p++;
  for (;;) {
    if (m_p == m_end) return kMXPStatus_Malformed;
    if (*m_p == quote) break;
    if (pubid ? !(kBytes.of[*m_p] & kPubidByte) : (*m_p == '<' || *m_p == '&')) return kMXPStatus_Malformed;
    uint32_t c;
    if (!nextChar(&c)) return kMXPStatus_Malformed;
  }
  ++m_p;
  return kMXPStatus_NoError;
}

// The characters up to the next name-ending one or colon; false when there
// are none. (Control characters pass within a name, as they did before.)
bool _XMLPlistReader::scanName(std::string_view* name) {
  const uint8_t* start = m_p;
  while (m_p < m_end && !(kBytes.of[*m_p] & kNameStop) && *m_p != ':') {
    if (*m_p < 0x80 || m_encoding != _Encoding::UTF8) {
      ++m_p;
    } else {
      uint32_t c;
      const size_t length = _DecodeUTF8(m_p, m_end, &c);
      if (length == 0) return false;
      m_p += length;
    }
  }
  *name = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(m_p - start));
  return m_p != start;
}

// An attribute or DOCTYPE name: one that does not start with a digit, '-' or
// '.', and at most one colon with a name on each side. (A lone '^' may lead.)
bool _XMLPlistReader::scanQualifiedName(std::string_view* name) {
  const uint8_t* start = m_p;
  if (m_p == m_end) return false;
  const uint8_t first = *m_p;
  if ((first >= '0' && first <= '9') || first == '-' || first == '.' || first == ':' || first < 0x20) return false;
  if (first == '^') ++m_p;
  std::string_view part;
  if (!scanName(&part) && first != '^') return false;
  if (m_p < m_end && *m_p == ':') {
    ++m_p;
    if (!scanName(&part) || (m_p < m_end && *m_p == ':')) return false;
  }
  *name = std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(m_p - start));
  return true;
}

// The letters a target that carries data may start with, and the other
// characters it may hold: ASCII and Latin-1 ones only (a stricter subset of
// the letters the reader over QXmlStreamReader allowed beyond U+00FF).
bool _IsTargetStart(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}

bool _IsTargetChar(uint32_t c) {
  return _IsTargetStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// Whether a processing instruction's target is a name without a colon in
// the strict sense, which is asked of a target that carries data after it.
bool _XMLPlistReader::isStrictTarget(std::string_view target) const {
  const auto* p = reinterpret_cast<const uint8_t*>(target.data());
  const uint8_t* end = p + target.size();
  for (bool first = true; p < end; first = false) {
    uint32_t c = *p;
    size_t length = 1;
    if (c >= 0x80 && m_encoding == _Encoding::ASCII) c = 0xFFFD;
    else if (c >= 0x80 && m_encoding == _Encoding::UTF8) length = _DecodeUTF8(p, end, &c);
    if (length == 0 || (first ? !_IsTargetStart(c) : !_IsTargetChar(c))) return false;
    p += length;
  }
  return true;
}

// After '<': the element's name and attributes (checked, then dropped), up
// to '>' or "/>".
MXPStatus _XMLPlistReader::readStartTag(_Element* element, bool* empty) {
  std::string_view name;
  if (m_p == m_end || *m_p == ':' || !scanName(&name)) return kMXPStatus_Malformed;
  *element = _ElementNamed(name);
  if (*element == _Element::Unknown) return kMXPStatus_Malformed;
  // The names seen so far, for the check of repeats (left uninitialised: a
  // plist's tags mostly have none).
  const char* names[kMaxAttributesPerTag];
  size_t lengths[kMaxAttributesPerTag];
  size_t count = 0;
  for (;;) {
    const bool spaced = skipSpace();
    if (m_p == m_end) return kMXPStatus_Malformed;
    if (*m_p == '>') {
      ++m_p;
      *empty = false;
      return kMXPStatus_NoError;
    }
    if (at("/>")) {
      m_p += 2;
      *empty = true;
      return kMXPStatus_NoError;
    }
    std::string_view attribute;
    if (!spaced || count == kMaxAttributesPerTag || !scanQualifiedName(&attribute)) return kMXPStatus_Malformed;
    for (size_t i = 0; i < count; ++i) {
      if (std::string_view(names[i], lengths[i]) == attribute) return kMXPStatus_Malformed;
    }
    names[count] = attribute.data();
    lengths[count++] = attribute.size();
    skipSpace();
    if (m_p == m_end || *m_p != '=') return kMXPStatus_Malformed;
    ++m_p;
    skipSpace();
    MXPStatus status = readAttributeValue();
    if (status != kMXPStatus_NoError) return status;
  }
}

MXPStatus _XMLPlistReader::readAttributeValue() {
  if (m_p == m_end || (*m_p != '"' && *m_p != '\'')) return kMXPStatus_Malformed;
  const uint8_t quote = *m_p++;
  for (;;) {
    if (m_p == m_end || *m_p == '<') return kMXPStatus_Malformed;
    if (*m_p == quote) {
      ++m_p;
      return kMXPStatus_NoError;
    }
    if (*m_p == '&') {
      m_text.clear();
      MXPStatus status = readReference(&m_text);
      if (status != kMXPStatus_NoError) return status;
      continue;
    }
    uint32_t c;
    if (!nextChar(&c)) return kMXPStatus_Malformed;
  }
}

// After "</": the name of the element it closes.
MXPStatus _XMLPlistReader::readEndTag(std::string_view name) {
  if (static_cast<size_t>(m_end - m_p) > name.size() && m_p[name.size()] == '>' && at(name)) {
    m_p += name.size() + 1;  // the usual form, without space
    return kMXPStatus_NoError;
  }
  std::string_view closed;
  if (!scanName(&closed) || closed != name) return kMXPStatus_Malformed;
  skipSpace();
  if (m_p == m_end || *m_p != '>') return kMXPStatus_Malformed;
  ++m_p;
  return kMXPStatus_NoError;
}

// At '&': one of the five predefined entities or a character reference.
MXPStatus _XMLPlistReader::readReference(std::string* out) {
  ++m_p;
  const uint8_t* semicolon = m_p;
  while (semicolon < m_end && semicolon - m_p < 16 && *semicolon != ';') ++semicolon;
  if (semicolon == m_end || *semicolon != ';') return kMXPStatus_Malformed;
  const std::string_view name(reinterpret_cast<const char*>(m_p), static_cast<size_t>(semicolon - m_p));
  m_p = semicolon + 1;
  if (name.starts_with('#')) {
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return kMXPStatus_Malformed;
    uint32_t c = 0;
    for (char d : digits) {
      uint32_t v;
      if (d >= '0' && d <= '9') v = static_cast<uint32_t>(d - '0');
      else if (hex && d >= 'a' && d <= 'f') v = static_cast<uint32_t>(d - 'a' + 10);
      else if (hex && d >= 'A' && d <= 'F') v = static_cast<uint32_t>(d - 'A' + 10);
      else return kMXPStatus_Malformed;
      c = c * (hex ? 16 : 10) + v;
      if (c > 0x10FFFF) return kMXPStatus_Malformed;
    }
    if (!_IsXMLChar(c)) return kMXPStatus_Malformed;
    _AppendUTF8(c, out);
    return kMXPStatus_NoError;
  }
  if (name == "lt") out->push_back('<');
  else if (name == "gt") out->push_back('>');
  else if (name == "amp") out->push_back('&');
  else if (name == "quot") out->push_back('"');
  else if (name == "apos") out->push_back('\'');
  else return kMXPStatus_Malformed;  // no other entity exists here
  return kMXPStatus_NoError;
}

// After "<![CDATA[": its text up to "]]>", line ends normalised.
MXPStatus _XMLPlistReader::readCDATA(std::string* out) {
  for (;;) {
    if (m_p == m_end) return kMXPStatus_Malformed;
    if (*m_p == ']' && at("]]>")) {
      m_p += 3;
      return kMXPStatus_NoError;
    }
    if (*m_p == '\r') {
      out->push_back('\n');
      if (++m_p < m_end && *m_p == '\n') ++m_p;
      continue;
    }
    const uint8_t* start = m_p;
    uint32_t c;
    if (!nextChar(&c)) return kMXPStatus_Malformed;
    if (m_encoding == _Encoding::UTF8) out->append(start, m_p);
    else _AppendUTF8(c, out);
  }
}

// Character data up to the next start or end tag: text, references, CDATA
// sections, and the comments, processing instructions and DOCTYPE lines
// between them. *text views the document when nothing needed decoding, and
// m_text otherwise (valid until the next call).
MXPStatus _XMLPlistReader::readCharacters(std::string_view* text) {
  const uint8_t* run = m_p;
  bool decoded = false;
  auto flush = [&] {
    if (!decoded) m_text.assign(run, m_p);
    else m_text.append(run, m_p);
    decoded = true;
  };
  for (;;) {
    while (m_p < m_end && (kBytes.of[*m_p] & kTextByte)) ++m_p;
    if (m_p == m_end) return kMXPStatus_Malformed;
    const uint8_t c = *m_p;
    MXPStatus status = kMXPStatus_NoError;
    if (c == '<') {
      if (m_end - m_p < 2 || (m_p[1] != '!' && m_p[1] != '?')) break;
      flush();
      if (at("<![CDATA[")) {
        m_p += 9;
        status = readCDATA(&m_text);
      } else {
        status = skipMarkup();
      }
    } else if (c == '&') {
      flush();
      status = readReference(&m_text);
    } else if (c == '\r') {
      flush();
      m_text.push_back('\n');
      if (++m_p < m_end && *m_p == '\n') ++m_p;
    } else if (c == ']') {
      if (at("]]>")) return kMXPStatus_Malformed;
      ++m_p;
      continue;
    } else if (c < 0x80) {
      return kMXPStatus_Malformed;  // a control character
    } else if (m_encoding == _Encoding::UTF8) {
      uint32_t decodedChar;
      const size_t length = _DecodeUTF8(m_p, m_end, &decodedChar);
      if (length == 0 || !_IsXMLChar(decodedChar)) return kMXPStatus_Malformed;
      m_p += length;
      continue;
    } else {
      flush();
      _AppendUTF8(m_encoding == _Encoding::Latin1 ? c : 0xFFFD, &m_text);
      ++m_p;
    }
    if (status != kMXPStatus_NoError) return status;
    run = m_p;
  }
  if (decoded) {
    m_text.append(run, m_p);
    *text = m_text;
  } else {
    *text = std::string_view(reinterpret_cast<const char*>(run), static_cast<size_t>(m_p - run));
  }
  return kMXPStatus_NoError;
}

// The content of <plist>, through its end tag.
MXPStatus _XMLPlistReader::readElements() {
  for (;;) {
    std::string_view text;
    MXPStatus status = readCharacters(&text);
    if (status != kMXPStatus_NoError) return status;
    if (!_IsAllSpace(text)) return kMXPStatus_Malformed;  // text where none belongs
    ++m_p;                                                // '<'
    if (m_p < m_end && *m_p == '/') {
      ++m_p;
      if (m_stack.empty()) {
        status = readEndTag("plist");
        if (status == kMXPStatus_NoError && !m_root) status = kMXPStatus_Malformed;
        return status;
      }
      status = readEndTag(m_stack.back().container->isDictionary() ? "dict" : "array");
      if (status != kMXPStatus_NoError) return status;
      Frame frame = std::move(m_stack.back());
      m_stack.pop_back();
      if (frame.key) return kMXPStatus_Malformed;  // a key without its value
      const Dictionary* dictionary = frame.container->asDictionary();
      const size_t count = dictionary ? dictionary->count() : frame.container->asArray()->count();
      m_lastCount[m_stack.size()] = static_cast<uint8_t>(count < kMostReserved ? count : kMostReserved);
      if (m_mutability == Mutability::Immutable) frame.container->freeze();
      status = attach(std::move(frame.container));
      if (status != kMXPStatus_NoError) return status;
      continue;
    }
    _Element element;
    bool empty;
    status = readStartTag(&element, &empty);
    if (status != kMXPStatus_NoError) return status;
    if (element == _Element::Plist) return kMXPStatus_Malformed;
    Frame* parent = m_stack.empty() ? nullptr : &m_stack.back();
    const bool inDictionary = parent && parent->container->isDictionary();
    if (element == _Element::Key) {
      if (!inDictionary || parent->key) return kMXPStatus_Malformed;
    } else if (parent ? inDictionary && !parent->key : bool(m_root)) {
      return kMXPStatus_Malformed;  // a value without its key, or a second top value
    }
    if (element == _Element::Dict || element == _Element::Array) {
      if (m_stack.size() >= kXMLPlistMaxDepth) return kMXPStatus_Malformed;
      // Room for as many items as the last container closed at this depth
      // held, up to a few: sibling containers tend to share a shape.
      const size_t reserve = empty ? 0 : m_lastCount[m_stack.size()];
      ValuePtr container = element == _Element::Dict ? ValuePtr(Dictionary::create(true, reserve))
                                                     : ValuePtr(Array::create(true, reserve));
      if (empty) {
        if (m_mutability == Mutability::Immutable) container->freeze();
        status = attach(std::move(container));
      } else {
        m_stack.push_back(Frame{std::move(container), nullptr});
      }
    } else {
      status = readLeaf(element, empty);
    }
    if (status != kMXPStatus_NoError) return status;
  }
}

// After a leaf's start tag: its text and end tag, then its value.
MXPStatus _XMLPlistReader::readLeaf(_Element element, bool empty) {
  std::string_view text;
  if (!empty) {
    MXPStatus status = readCharacters(&text);
    if (status != kMXPStatus_NoError) return status;
    if (m_end - m_p < 2 || m_p[1] != '/') return kMXPStatus_Malformed;  // an element inside a leaf
    m_p += 2;
    static constexpr std::string_view kNames[] = {"",       "plist",   "dict", "array", "key",  "string",
                                                  "integer", "real",   "date", "data",  "true", "false"};
    status = readEndTag(kNames[static_cast<size_t>(element)]);
    if (status != kMXPStatus_NoError) return status;
  }
  if (element == _Element::Key) {
    m_stack.back().key = keyNamed(text);
    return kMXPStatus_NoError;
  }
  ValuePtr value;
  MXPStatus status = makeLeaf(element, text, &value);
  return status != kMXPStatus_NoError ? status : attach(std::move(value));
}

MXPStatus _XMLPlistReader::makeLeaf(_Element element, std::string_view text, ValuePtr* value) {
  const bool mutableLeaf = m_mutability == Mutability::MutableContainersAndLeaves;
  MXPStatus status = kMXPStatus_NoError;
  switch (element) {
    case _Element::String: *value = String::create(text, mutableLeaf); break;
    case _Element::Integer: {
      Ref<Number> number;
      status = XMLPlist_ParseInteger(text, &number);
      *value = std::move(number);
      break;
    }
    case _Element::Real: {
      double real = 0;
      status = XMLPlist_ParseReal(text, &real);
      *value = Number::createReal(real);
      break;
    }
    case _Element::Date: {
      double seconds = 0;
      status = XMLPlist_ParseDate(text, &seconds);
      *value = Date::create(seconds);
      break;
    }
    case _Element::Data: {
      std::vector<uint8_t> bytes;
      status = XMLPlist_DecodeBase64(text, &bytes);
      *value = Data::create(std::move(bytes), mutableLeaf);
      break;
    }
    case _Element::True:
    case _Element::False:
      if (!_IsAllSpace(text)) return kMXPStatus_Malformed;
      *value = Boolean::get(element == _Element::True);
      break;
    default: return kMXPStatus_Malformed;
  }
  return status;
}

Ref<String> _XMLPlistReader::keyNamed(std::string_view text) {
  if (text.size() > kLongestSharedKey) return String::create(text);
  uint32_t hash = static_cast<uint32_t>(text.size());
  for (char c : text) hash = hash * 31 + static_cast<uint8_t>(c);
  Ref<String>& key = m_keys[hash % kKeySlots];
  if (!key || key->view() != text) key = String::create(text);
  return key;
}

MXPStatus _XMLPlistReader::attach(ValuePtr value) {
  if (m_stack.empty()) {
    m_root = std::move(value);
    return kMXPStatus_NoError;
  }
  Frame& parent = m_stack.back();
  if (Array* array = parent.container->asArray()) {
    array->append(std::move(value));
    return kMXPStatus_NoError;
  }
  Dictionary* dictionary = parent.container->asDictionary();
  const size_t countBefore = dictionary->count();
  dictionary->set(std::move(parent.key), std::move(value));
  // A repeated key would silently drop a value; two readers could then
  // disagree about the document.
  return dictionary->count() > countBefore ? kMXPStatus_NoError : kMXPStatus_Malformed;
}

}  // namespace

MXPStatus PropertyList_ReadXML(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out) {
  if (!out) return kMXPStatus_BadArgument;
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string_view declared = _DeclaredEncoding(whole);
  _Encoding encoding;
  if (!declared.empty() && !_EncodingNamed(declared, &encoding)) return kMXPStatus_UnsupportedFormat;
  _XMLPlistReader reader(bytes, mutability);
  ValuePtr value;
  MXPStatus status = reader.read(&value);
  if (status == kMXPStatus_NoError) {
    *out = std::move(value);
    return status;
  }
  // Some faults come before the others, wherever they stand: a NUL byte
  // (which every UTF-16 or UTF-32 document has), then refused markup, then a
  // byte sequence that is not UTF-8 in a UTF-8 document.
  if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size())) return kMXPStatus_UnsupportedFormat;
  if (status == kMXPStatus_Malformed) return status;
  if (_HasRefusedMarkup(whole)) return kMXPStatus_Malformed;
  if (reader.encoding() == _Encoding::UTF8 && !UTF8_IsValid(reader.decoded().data(), reader.decoded().size())) {
    return kMXPStatus_Malformed;
  }
  return status;
}

}  // namespace wb
