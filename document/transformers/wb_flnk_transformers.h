#pragma once
// The two transformers the remote-access users table and the user sheet
// bind through, by class name: a user's status as a status light, and a
// selection as the hidden state of the status text. Registered by name with
// WBFLNKTransformers_Register. Main thread only.
#include "app/uikit/value_transformers.h"

#include <QVariant>

// The status lights: red (the service cannot be used), yellow (a problem),
// green (signed in).
enum class WBFLNKStatusLight { None, Unavailable, PartiallyAvailable, Available };

// -6770 and -6754 Unavailable; any other negative value and 2 or more
// PartiallyAvailable; 0 Available; 1, and anything but a number, None.
WBFLNKStatusLight WBFLNKStatus_Light(const QVariant& status);

// A status number as the status light's image (a QIcon); null for None.
class WBFLNKStatusToImageTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A collection (the table's selected objects) as a Boolean: true (hidden)
// when it has no count or its count is 0.
class WBFLNKUserSelectedToStatusMessageHiddenTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Registers both under their class names.
void WBFLNKTransformers_Register();
