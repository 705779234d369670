#pragma once
// Values of QObject properties by name and by dotted key path, and the
// validation hook a bound control calls before it sets a value: a model that
// may refuse a value implements KeyValueValidating. Main thread only.
#include <QObject>
#include <QString>
#include <QVariant>

// Error objects the program creates; the program's own carry
// kWBErrorDomain.
inline constexpr char kWBErrorDomain[] = "com.vanto.wavebox.waveboxutility";

struct WBError {
  QString domain;
  int code = 0;
  QString description;
  bool isNull() const { return domain.isEmpty() && code == 0; }
};

class KeyValueValidating {
 public:
  virtual ~KeyValueValidating() = default;
  // True to accept `*value` for `keyPath` (the path as the binding names it,
  // from this object); may replace the value with a corrected one. False to
  // refuse, with the reason in `*error` when it is given.
  virtual bool validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) = 0;
};

// The value at the end of the path; invalid when an object along it is
// missing or a property does not exist. "self" alone is the object itself.
QVariant KeyValue_ValueForKeyPath(const QObject* object, const QString& keyPath);
// Sets the property at the end of the path. False when the path does not
// reach an object with a writable property of that name or the value does
// not convert to the property's type.
bool KeyValue_SetValueForKeyPath(QObject* object, const QString& keyPath, const QVariant& value);
// `object`'s own check when it is KeyValueValidating; true otherwise.
bool KeyValue_ValidateValueForKeyPath(QObject* object, const QString& keyPath, QVariant* value, WBError* error);

// The QObject a property value holds, or null.
QObject* KeyValue_ObjectOfValue(const QVariant& value);
