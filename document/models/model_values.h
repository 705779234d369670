#pragma once
// Device values (property-list values) as the QVariants that model
// properties and bound controls hold, and back: strings as QString, numbers
// as qint64 (or quint64 beyond its range, double for reals), Booleans as
// bool, data as QByteArray, dates as QDateTime (UTC), arrays as
// QVariantList and dictionaries as QVariantMap (keys as their text). Any
// thread.
#include "host/values/value.h"

#include <QVariant>

QVariant ModelValue_ToVariant(const wb::Value* value);
// Null for an invalid or null variant. An object pointer becomes the text
// "<ClassName>", for logs.
wb::ValuePtr ModelValue_FromVariant(const QVariant& value);
