/*
 * Reads and writes QObject properties by dotted key path. The path is split into keys, the walk
 * follows object-valued properties up to the last key, and that key is then read or written on the
 * object reached. Reading also finds dynamic properties, while writing needs a declared, writable
 * one. Setting does not validate: a caller that wants the model's opinion has to call
 * KeyValue_ValidateValueForKeyPath first.
 */
#include "document/models/key_value_coding.h"

#include "document/models/key_value_observing.h"

#include <QMetaProperty>

QObject* KeyValue_ObjectOfValue(const QVariant& value) {
  if (!value.isValid() || !(value.metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
  return value.value<QObject*>();
}

namespace {

// The object that holds the last key, or null when the path breaks before it.
QObject* _HolderOfLastKey(const QObject* object, const QList<QByteArray>& keys) {
  QObject* holder = const_cast<QObject*>(object);
  // The last key is left unread: for "a.b.c" the loop follows a and b and returns the holder of c.
  // With a single key it returns `object` itself.
  for (qsizetype i = 0; holder && i + 1 < keys.size(); ++i) {
    holder = KeyValue_ObjectOfValue(holder->property(keys[i].constData()));
  }
  return holder;
}

}  // namespace

QVariant KeyValue_ValueForKeyPath(const QObject* object, const QString& keyPath) {
  if (!object) return {};
  const QList<QByteArray> keys = KeyValue_KeysOfPath(keyPath);
  if (keys.isEmpty()) return QVariant::fromValue(const_cast<QObject*>(object));
  const QObject* holder = _HolderOfLastKey(object, keys);
  return holder ? holder->property(keys.last().constData()) : QVariant();
}

bool KeyValue_SetValueForKeyPath(QObject* object, const QString& keyPath, const QVariant& value) {
  if (!object) return false;
  const QList<QByteArray> keys = KeyValue_KeysOfPath(keyPath);
  if (keys.isEmpty()) return false;
  QObject* holder = _HolderOfLastKey(object, keys);
  if (!holder) return false;
  const QMetaObject* meta = holder->metaObject();
  const int index = meta->indexOfProperty(keys.last().constData());
  if (index < 0) return false;
  const QMetaProperty property = meta->property(index);
  if (!property.isWritable()) return false;
  QVariant converted = value;
  // A null pointer for an object property arrives as an invalid value.
  if (!converted.isValid() && (property.metaType().flags() & QMetaType::PointerToQObject)) {
    return property.write(holder, QVariant(property.metaType(), nullptr));
  }
  // A property that holds any value takes the value as it is.
  if (property.metaType() == QMetaType::fromType<QVariant>()) return property.write(holder, converted);
  // The conversion works on the local copy, so the caller's value keeps its type and content even
  // when it fails.
  if (converted.metaType() != property.metaType() && !converted.convert(property.metaType())) return false;
  return property.write(holder, converted);
}

bool KeyValue_ValidateValueForKeyPath(QObject* object, const QString& keyPath, QVariant* value, WBError* error) {
  // Only the object the path starts from is asked, with the whole path; objects further along are
  // not. Without a value there is nothing to refuse.
  auto* validating = dynamic_cast<KeyValueValidating*>(object);
  if (!validating || !value) return true;
  return validating->validateValueForKeyPath(value, keyPath, error);
}
