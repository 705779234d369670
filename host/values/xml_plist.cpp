// The XML property-list writer, over QXmlStreamWriter; the reader is in
// xml_plist_reader.cpp.
#include "host/values/xml_plist.h"

#include "host/values/xml_plist_internal.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamWriter>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
namespace {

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

MXPStatus PropertyList_WriteXML(const Value& value, std::vector<uint8_t>* out) {
  if (!out) return kMXPStatus_BadArgument;
  _XMLPlistWriter writer;
  return writer.write(value, out);
}

}  // namespace wb
