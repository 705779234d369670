/*
 * Two recursive conversions that mirror each other: one switches on the kind of a device value,
 * the other on the meta type of a variant. Containers are rebuilt element by element through the
 * same functions, so nesting needs no code of its own. A null array item becomes an invalid
 * QVariant on the way out, while the way back drops elements that convert to nothing.
 */
#include "document/models/model_values.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <limits>

QVariant ModelValue_ToVariant(const wb::Value* value) {
  if (!value) return {};
  switch (value->kind()) {
    case wb::ValueKind::String:
      return QString::fromUtf8(value->asString()->view().data(),
                               static_cast<qsizetype>(value->asString()->view().size()));
    case wb::ValueKind::Number: {
      const wb::Number* number = value->asNumber();
      int64_t exact = 0;
      // The signed form is tried first, so an unsigned number that fits comes out as qint64;
      // 18446744073709551615 does not fit and goes out as quint64.
      if (number->exactInt64(&exact)) return QVariant::fromValue<qint64>(exact);
      if (number->representation() == wb::Number::Representation::Unsigned) {
        return QVariant::fromValue<quint64>(number->uint64Value());
      }
      return number->doubleValue();
    }
    case wb::ValueKind::Boolean:
      return value->asBoolean()->value();
    case wb::ValueKind::Data: {
      const wb::Data* data = value->asData();
      return QByteArray(reinterpret_cast<const char*>(data->bytes()), static_cast<qsizetype>(data->size()));
    }
    case wb::ValueKind::Date:
      // The cast cuts off what lies below a millisecond: 1.2345 s becomes 1234 ms.
      return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(value->asDate()->unixSeconds() * 1000.0), Qt::UTC);
    case wb::ValueKind::Array: {
      QVariantList list;
      for (const wb::ValuePtr& item : *value->asArray()) list.append(ModelValue_ToVariant(item.get()));
      return list;
    }
    case wb::ValueKind::Dictionary: {
      QVariantMap map;
      for (const auto& entry : *value->asDictionary()) {
        const wb::String* key = entry.key ? entry.key->asString() : nullptr;
        // Entries whose key is not a string are skipped, and QVariantMap sorts by key, so the
        // dictionary's own order is not kept.
        if (key) map.insert(QString::fromUtf8(key->str().c_str()), ModelValue_ToVariant(entry.value.get()));
      }
      return map;
    }
  }
  return {};
}

wb::ValuePtr ModelValue_FromVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return nullptr;
  if (value.metaType().flags() & QMetaType::PointerToQObject) {
    const QObject* object = value.value<QObject*>();
    // One way only: the result is an ordinary string, which converts back to text and not to the
    // object.
    return wb::MakeString(std::string("<") + (object ? object->metaObject()->className() : "null") + ">");
  }
  switch (value.typeId()) {
    case QMetaType::Bool:
      return wb::MakeBoolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      return wb::MakeNumber(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
      return wb::Number::createUnsigned(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return wb::MakeReal(value.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return wb::MakeData(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    case QMetaType::QDateTime:
      return wb::Date::createFromUnix(static_cast<double>(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      auto dictionary = wb::Dictionary::create(true, static_cast<size_t>(map.size()));
      for (auto it = map.begin(); it != map.end(); ++it) {
        wb::ValuePtr item = ModelValue_FromVariant(it.value());
        // A null result means "no value", so {"a": 1, "b": invalid} gives a dictionary with one
        // entry.
        if (item) dictionary->set(it.key().toStdString(), std::move(item));
      }
      return dictionary;
    }
    default:
      break;
  }
  // Takes QStringList as well as QVariantList. It has to come before the text fallback, because Qt
  // can also convert a QStringList with a single item to a QString.
  if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString) {
    auto array = wb::Array::create(true);
    for (const QVariant& item : value.toList()) {
      wb::ValuePtr converted = ModelValue_FromVariant(item);
      if (converted) array->append(std::move(converted));
    }
    return array;
  }
  if (value.canConvert<QString>()) return wb::MakeString(value.toString().toStdString());
  return nullptr;
}
