// The XML property-list reader that ran over QXmlStreamReader before the
// byte reader of xml_plist_reader.cpp replaced it, kept only for the
// differential test of the two: the same documents must give the same values
// or the same status.
#include "host/values/xml_plist_reference_reader.h"

#include "host/values/xml_plist.h"
#include "host/values/xml_plist_internal.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cmath>
#include <string>
#include <string_view>

namespace wb::testing {
namespace {

enum class _Element : uint8_t { Unknown, Plist, Dict, Array, Key, String, Integer, Real, Date, Data, True, False };

_Element _ElementNamed(QStringView name) {
  switch (name.size()) {
    case 3:
      if (name == u"key") return _Element::Key;
      break;
    case 4:
      if (name == u"dict") return _Element::Dict;
      if (name == u"real") return _Element::Real;
      if (name == u"date") return _Element::Date;
      if (name == u"data") return _Element::Data;
      if (name == u"true") return _Element::True;
      break;
    case 5:
      if (name == u"plist") return _Element::Plist;
      if (name == u"array") return _Element::Array;
      if (name == u"false") return _Element::False;
      break;
    case 6:
      if (name == u"string") return _Element::String;
      break;
    case 7:
      if (name == u"integer") return _Element::Integer;
      break;
  }
  return _Element::Unknown;
}

// Over QStringView or std::string_view.
template <class Text>
bool _IsXMLSpace(Text text) {
  for (auto c : text) {
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
  }
  return true;
}

// Appends the UTF-8 form of `text`; false on a lone surrogate, which UTF-8
// cannot carry (the reader is not known to deliver one from a UTF-8 or
// Latin-1 document, but nothing here relies on that).
bool _AppendUTF8(QStringView text, std::string* out) {
  const char16_t* p = text.utf16();
  const size_t n = static_cast<size_t>(text.size());
  const size_t start = out->size();
  out->resize(start + n * 3);
  char* w = out->data() + start;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i];
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *w++ = static_cast<char>(0xC0 | (c >> 6));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0xD800 || c > 0xDFFF) {
      *w++ = static_cast<char>(0xE0 | (c >> 12));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      if (c > 0xDBFF || i + 1 == n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
      const uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00u);
      *w++ = static_cast<char>(0xF0 | (cp >> 18));
      *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out->resize(static_cast<size_t>(w - out->data()));
  return true;
}

// The ASCII-compatible encodings the screening scan can follow.
bool _IsScreenableEncoding(QStringView name) {
  return name.isEmpty() || name.compare(u"UTF-8", Qt::CaseInsensitive) == 0 ||
         name.compare(u"US-ASCII", Qt::CaseInsensitive) == 0 ||
         name.compare(u"ISO-8859-1", Qt::CaseInsensitive) == 0;
}

// The encoding name of an XML declaration at the start of `text` (after a
// UTF-8 byte-order mark), or empty when it names none.
std::string_view _DeclaredEncoding(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("<?xml")) return {};
  text = text.substr(0, text.find("?>"));
  size_t pos = text.find("encoding");
  if (pos == std::string_view::npos) return {};
  pos += std::string_view("encoding").size();
  auto skipSpace = [&] {
    while (pos < text.size() && _IsXMLSpace(text.substr(pos, 1))) ++pos;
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

// QXmlStreamReader spends quadratic time on a start tag with many attributes
// and on a DTD internal subset with many declarations, and a plist document
// needs neither. This byte scan refuses both before the reader sees them. It
// also refuses NUL bytes, which keeps out UTF-16 and UTF-32 documents, whose
// markup a byte scan cannot follow (every such document has a NUL byte in
// its '<'). Anything else that is malformed is left to the reader.
constexpr size_t kMaxAttributesPerTag = 16;

MXPStatus _ScreenMarkup(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.find('\0') != std::string_view::npos) return kMXPStatus_UnsupportedFormat;
  // The reader reports an encoding it does not know as malformed XML.
  const std::string_view encoding = _DeclaredEncoding(text);
  if (!encoding.empty() &&
      !_IsScreenableEncoding(QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())))) {
    return kMXPStatus_UnsupportedFormat;
  }
  size_t pos = text.find('<');
  while (pos != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    std::string_view closer;
    if (rest.starts_with("<!--")) closer = "-->";
    else if (rest.starts_with("<![CDATA[")) closer = "]]>";
    else if (rest.starts_with("<?")) closer = "?>";
    if (!closer.empty()) {
      // Searching from just past "<!" or "<?" can end the skip early, never
      // late, so the scan sees at least what the reader parses as markup.
      const size_t close = text.find(closer, pos + 2);
      if (close == std::string_view::npos) return kMXPStatus_NoError;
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
        return kMXPStatus_Malformed;
      }
    }
    pos = text.find('<', pos);
  }
  return kMXPStatus_NoError;
}

// Builds the value of one document from the reader's tokens. Containers are
// built mutable and frozen when they close if the caller asked for
// immutable ones.
class _XMLPlistReader {
 public:
  _XMLPlistReader(std::span<const uint8_t> bytes, Mutability mutability)
      : m_xml(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size()))),
        m_mutability(mutability) {
    m_xml.setNamespaceProcessing(false);
  }

  MXPStatus read(ValuePtr* out);

 private:
  struct Frame {
    ValuePtr container;  // a Dictionary or an Array
    Ref<String> key;     // a dictionary's key that waits for its value
  };

  MXPStatus startElement();
  MXPStatus endElement();
  MXPStatus characters();
  MXPStatus makeLeaf(ValuePtr* value);
  MXPStatus attach(ValuePtr value);

  QXmlStreamReader m_xml;
  const Mutability m_mutability;
  std::vector<Frame> m_stack;
  _Element m_leaf = _Element::Unknown;  // the key or leaf being read, Unknown between elements
  std::string m_text;                    // the text of m_leaf so far
  enum class Place : uint8_t { BeforePlist, InPlist, AfterPlist } m_place = Place::BeforePlist;
  ValuePtr m_root;
};

MXPStatus _XMLPlistReader::read(ValuePtr* out) {
  while (!m_xml.atEnd()) {
    MXPStatus status = kMXPStatus_NoError;
    switch (m_xml.readNext()) {
      case QXmlStreamReader::StartDocument:
        // Reported before any element is parsed.
        if (!_IsScreenableEncoding(m_xml.documentEncoding())) status = kMXPStatus_UnsupportedFormat;
        break;
      case QXmlStreamReader::DTD:
        // The screening scan lets no internal subset through, so no entity
        // can be declared; this keeps expansion bombs and external entities
        // out even if that scan changes.
        if (!m_xml.entityDeclarations().isEmpty()) status = kMXPStatus_Malformed;
        break;
      case QXmlStreamReader::StartElement: status = startElement(); break;
      case QXmlStreamReader::EndElement: status = endElement(); break;
      case QXmlStreamReader::Characters: status = characters(); break;
      case QXmlStreamReader::EntityReference:
      case QXmlStreamReader::Invalid: status = kMXPStatus_Malformed; break;
      case QXmlStreamReader::NoToken:
      case QXmlStreamReader::EndDocument:
      case QXmlStreamReader::Comment:
      case QXmlStreamReader::ProcessingInstruction: break;
    }
    if (status != kMXPStatus_NoError) return status;
  }
  if (m_xml.hasError() || m_place != Place::AfterPlist) return kMXPStatus_Malformed;
  *out = std::move(m_root);
  return kMXPStatus_NoError;
}

MXPStatus _XMLPlistReader::startElement() {
  const _Element element = _ElementNamed(m_xml.qualifiedName());
  if (m_place == Place::BeforePlist) {
    if (element != _Element::Plist) return kMXPStatus_Malformed;
    m_place = Place::InPlist;
    return kMXPStatus_NoError;
  }
  if (m_leaf != _Element::Unknown || element == _Element::Unknown || element == _Element::Plist) {
    return kMXPStatus_Malformed;
  }
  Frame* parent = m_stack.empty() ? nullptr : &m_stack.back();
  const bool inDictionary = parent && parent->container->isDictionary();
  if (element == _Element::Key) {
    if (!inDictionary || parent->key) return kMXPStatus_Malformed;
  } else if (parent ? inDictionary && !parent->key : bool(m_root)) {
    return kMXPStatus_Malformed;  // a value without its key, or a second top value
  }
  if (element == _Element::Dict || element == _Element::Array) {
    if (m_stack.size() >= kXMLPlistMaxDepth) return kMXPStatus_Malformed;
    ValuePtr container = element == _Element::Dict ? ValuePtr(Dictionary::create()) : ValuePtr(Array::create());
    m_stack.push_back(Frame{std::move(container), nullptr});
    return kMXPStatus_NoError;
  }
  m_leaf = element;
  m_text.clear();
  return kMXPStatus_NoError;
}

MXPStatus _XMLPlistReader::characters() {
  if (m_leaf == _Element::Unknown) return _IsXMLSpace(m_xml.text()) ? kMXPStatus_NoError : kMXPStatus_Malformed;
  return _AppendUTF8(m_xml.text(), &m_text) ? kMXPStatus_NoError : kMXPStatus_NotUTF8;
}

MXPStatus _XMLPlistReader::endElement() {
  if (m_leaf == _Element::Key) {
    m_leaf = _Element::Unknown;
    m_stack.back().key = String::create(m_text);
    return kMXPStatus_NoError;
  }
  if (m_leaf != _Element::Unknown) {
    ValuePtr value;
    MXPStatus status = makeLeaf(&value);
    m_leaf = _Element::Unknown;
    return status != kMXPStatus_NoError ? status : attach(std::move(value));
  }
  if (m_stack.empty()) {  // </plist>
    if (!m_root) return kMXPStatus_Malformed;
    m_place = Place::AfterPlist;
    return kMXPStatus_NoError;
  }
  Frame frame = std::move(m_stack.back());
  m_stack.pop_back();
  if (frame.key) return kMXPStatus_Malformed;  // a key without its value
  if (m_mutability == Mutability::Immutable) frame.container->freeze();
  return attach(std::move(frame.container));
}

MXPStatus _XMLPlistReader::makeLeaf(ValuePtr* value) {
  const bool mutableLeaf = m_mutability == Mutability::MutableContainersAndLeaves;
  MXPStatus status = kMXPStatus_NoError;
  switch (m_leaf) {
    case _Element::String: *value = String::create(m_text, mutableLeaf); break;
    case _Element::Integer: {
      Ref<Number> number;
      status = XMLPlist_ParseInteger(m_text, &number);
      *value = std::move(number);
      break;
    }
    case _Element::Real: {
      double real = 0;
      status = XMLPlist_ParseReal(m_text, &real);
      *value = Number::createReal(real);
      break;
    }
    case _Element::Date: {
      double seconds = 0;
      status = XMLPlist_ParseDate(m_text, &seconds);
      *value = Date::create(seconds);
      break;
    }
    case _Element::Data: {
      std::vector<uint8_t> bytes;
      status = XMLPlist_DecodeBase64(m_text, &bytes);
      *value = Data::create(std::move(bytes), mutableLeaf);
      break;
    }
    case _Element::True:
    case _Element::False:
      if (!_IsXMLSpace(std::string_view(m_text))) return kMXPStatus_Malformed;
      *value = Boolean::get(m_leaf == _Element::True);
      break;
    default: return kMXPStatus_Malformed;
  }
  return status;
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

MXPStatus XMLPlistReference_Read(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out) {
  if (!out) return kMXPStatus_BadArgument;
  MXPStatus status = _ScreenMarkup(bytes);
  if (status != kMXPStatus_NoError) return status;
  _XMLPlistReader reader(bytes, mutability);
  return reader.read(out);
}

bool XMLPlistReference_SameValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind() || a.isMutable() != b.isMutable()) return false;
  if (const Number* x = a.asNumber()) {
    const Number* y = b.asNumber();
    if (x->representation() != y->representation()) return false;
    if (x->isReal() && std::isnan(x->doubleValue())) return std::isnan(y->doubleValue());
  }
  if (const Array* array = a.asArray()) {
    const Array* other = b.asArray();
    if (array->count() != other->count()) return false;
    for (size_t i = 0; i < array->count(); ++i) {
      if (!XMLPlistReference_SameValue(*array->at(i), *other->at(i))) return false;
    }
    return true;
  }
  if (const Dictionary* dictionary = a.asDictionary()) {
    const Dictionary* other = b.asDictionary();
    if (dictionary->count() != other->count()) return false;
    for (size_t i = 0; i < dictionary->count(); ++i) {
      const Dictionary::Entry& left = dictionary->entries()[i];
      const Dictionary::Entry& right = other->entries()[i];
      if (!XMLPlistReference_SameValue(*left.key, *right.key) || !XMLPlistReference_SameValue(*left.value, *right.value)) {
        return false;
      }
    }
    return true;
  }
  return a.equals(b);
}

}  // namespace wb::testing
