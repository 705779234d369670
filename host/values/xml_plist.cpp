#include "host/values/xml_plist.h"

#include "host/values/xml_plist_internal.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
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
  // Sized exactly first: a text of mostly ASCII (base64 data, say) would
  // otherwise hold three times its length.
  size_t length = 0;
  for (size_t i = 0; i < n; ++i) length += p[i] < 0x80 ? 1 : p[i] < 0x800 ? 2 : 3;  // a surrogate pair: 3 + 3 >= 4
  out->resize(start + length);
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
  // The reader takes the bytes through a buffer device, a block at a time, so
  // that it never holds the whole document as UTF-16 (twice its size).
  _XMLPlistReader(std::span<const uint8_t> bytes, Mutability mutability)
      : m_bytes(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                        static_cast<qsizetype>(bytes.size()))),
        m_mutability(mutability) {
    m_device.setBuffer(&m_bytes);
    m_device.open(QIODevice::ReadOnly);
    m_xml.setDevice(&m_device);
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

  QByteArray m_bytes;  // the caller's bytes, not copied
  QBuffer m_device;
  QXmlStreamReader m_xml;
  const Mutability m_mutability;
  std::vector<Frame> m_stack;
  _Element m_leaf = _Element::Unknown;  // the key or leaf being read, Unknown between elements
  std::string m_text;                    // the text of m_leaf so far
  static constexpr size_t kKeptTextCapacity = 64 * 1024;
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
  // One large text leaves no buffer of its size behind for the rest of the document.
  struct ReleaseLargeText {
    std::string& text;
    ~ReleaseLargeText() {
      if (text.capacity() > kKeptTextCapacity) std::string().swap(text);
    }
  } release{m_text};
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

// A write-only device that appends to a byte vector: the writer's output
// goes straight to the caller's form, with no copy at the end.
class _ByteVectorDevice : public QIODevice {
 public:
  explicit _ByteVectorDevice(std::vector<uint8_t>* bytes) : m_bytes(bytes) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    m_bytes->insert(m_bytes->end(), data, data + size);
    return size;
  }

 private:
  std::vector<uint8_t>* m_bytes;
};

// Data is encoded and handed to the stream writer this many bytes at a time
// (a multiple of 3, so that the pieces join to one base64 text), which keeps
// a large data value from being held again as base64 and as UTF-16 whole.
constexpr size_t kDataPieceBytes = 48 * 1024;

class _XMLPlistWriter {
 public:
  _XMLPlistWriter() : m_device(&m_bytes), m_xml(&m_device) {
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(-1);  // one tab per level
  }

  MXPStatus write(const Value& value, std::vector<uint8_t>* out);

 private:
  MXPStatus writeValue(const Value& value, size_t depth);
  MXPStatus writeContainer(const Value& value, size_t depth);
  MXPStatus writeText(const QString& element, std::string_view utf8);
  void writeScratch(const QString& element) { m_xml.writeTextElement(element, QString::fromLatin1(m_scratch)); }
  void writeData(std::span<const uint8_t> bytes);

  std::vector<uint8_t> m_bytes;
  _ByteVectorDevice m_device;
  QXmlStreamWriter m_xml;
  std::string m_scratch;  // the text of one number, date or data element
};

MXPStatus _XMLPlistWriter::write(const Value& value, std::vector<uint8_t>* out) {
  m_xml.writeStartDocument();
  m_xml.writeStartElement(QStringLiteral("plist"));
  m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
  MXPStatus status = writeValue(value, 0);
  if (status != kMXPStatus_NoError) return status;
  m_xml.writeEndElement();
  m_xml.writeEndDocument();
  if (m_xml.hasError()) return kMXPStatus_ConversionFailed;
  out->swap(m_bytes);
  return kMXPStatus_NoError;
}

MXPStatus _XMLPlistWriter::writeValue(const Value& value, size_t depth) {
  m_scratch.clear();
  switch (value.kind()) {
    case ValueKind::Dictionary:
    case ValueKind::Array: return writeContainer(value, depth + 1);
    case ValueKind::String: return writeText(QStringLiteral("string"), value.asString()->view());
    case ValueKind::Number: {
      const Number& number = *value.asNumber();
      if (number.isReal()) {
        XMLPlist_FormatReal(number.doubleValue(), &m_scratch);
        writeScratch(QStringLiteral("real"));
      } else {
        XMLPlist_FormatInteger(number, &m_scratch);
        writeScratch(QStringLiteral("integer"));
      }
      return kMXPStatus_NoError;
    }
    case ValueKind::Boolean:
      m_xml.writeEmptyElement(value.asBoolean()->value() ? QStringLiteral("true") : QStringLiteral("false"));
      return kMXPStatus_NoError;
    case ValueKind::Data: writeData(value.asData()->span()); return kMXPStatus_NoError;
    case ValueKind::Date: {
      MXPStatus status = XMLPlist_FormatDate(value.asDate()->secondsSince2001(), &m_scratch);
      if (status == kMXPStatus_NoError) writeScratch(QStringLiteral("date"));
      return status;
    }
  }
  return kMXPStatus_Unsupported;
}

void _XMLPlistWriter::writeData(std::span<const uint8_t> bytes) {
  if (bytes.size() <= kDataPieceBytes) {
    XMLPlist_EncodeBase64(bytes, &m_scratch);
    writeScratch(QStringLiteral("data"));
    return;
  }
  m_xml.writeStartElement(QStringLiteral("data"));
  for (size_t at = 0; at < bytes.size(); at += kDataPieceBytes) {
    m_scratch.clear();
    XMLPlist_EncodeBase64(bytes.subspan(at, std::min(kDataPieceBytes, bytes.size() - at)), &m_scratch);
    m_xml.writeCharacters(QString::fromLatin1(m_scratch));
  }
  m_xml.writeEndElement();
}

// `depth` counts the container itself.
MXPStatus _XMLPlistWriter::writeContainer(const Value& value, size_t depth) {
  // Also what stops a container that holds itself.
  if (depth > kXMLPlistMaxDepth) return kMXPStatus_Unsupported;
  const Dictionary* dictionary = value.asDictionary();
  const QString element = dictionary ? QStringLiteral("dict") : QStringLiteral("array");
  if (dictionary ? dictionary->empty() : value.asArray()->empty()) {
    m_xml.writeEmptyElement(element);
    return kMXPStatus_NoError;
  }
  m_xml.writeStartElement(element);
  if (dictionary) {
    for (const Dictionary::Entry& entry : *dictionary) {
      const String* key = entry.key->asString();
      if (!key) return kMXPStatus_Unsupported;
      MXPStatus status = writeText(QStringLiteral("key"), key->view());
      if (status == kMXPStatus_NoError) status = writeValue(*entry.value, depth);
      if (status != kMXPStatus_NoError) return status;
    }
  } else {
    for (const ValuePtr& item : *value.asArray()) {
      MXPStatus status = writeValue(*item, depth);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  m_xml.writeEndElement();
  return kMXPStatus_NoError;
}

MXPStatus _XMLPlistWriter::writeText(const QString& element, std::string_view utf8) {
  bool hasCR = false;
  MXPStatus status = XMLPlist_CheckText(utf8, &hasCR);
  if (status != kMXPStatus_NoError) return status;
  // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark; here
  // it is the text's first character.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  if (!hasCR) {
    m_xml.writeTextElement(element, text);
    return kMXPStatus_NoError;
  }
  // A literal carriage return would read back as a line feed.
  m_xml.writeStartElement(element);
  qsizetype from = 0;
  for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; from = cr + 1, cr = text.indexOf(u'\r', from)) {
    if (cr > from) m_xml.writeCharacters(text.sliced(from, cr - from));
    m_xml.writeEntityReference(QStringLiteral("#13"));
  }
  if (from < text.size()) m_xml.writeCharacters(text.sliced(from));
  m_xml.writeEndElement();
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus PropertyList_ReadXML(std::span<const uint8_t> bytes, Mutability mutability, ValuePtr* out) {
  if (!out) return kMXPStatus_BadArgument;
  MXPStatus status = _ScreenMarkup(bytes);
  if (status != kMXPStatus_NoError) return status;
  _XMLPlistReader reader(bytes, mutability);
  return reader.read(out);
}

MXPStatus PropertyList_WriteXML(const Value& value, std::vector<uint8_t>* out) {
  if (!out) return kMXPStatus_BadArgument;
  _XMLPlistWriter writer;
  return writer.write(value, out);
}

}  // namespace wb
