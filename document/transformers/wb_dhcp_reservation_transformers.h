#pragma once
// The transformers of the DHCP reservation sheet's "Reserve by" pop-up: the
// reservation type (1 by client identifier, 2 by MAC address) as the
// pop-up's index and back, and the reversed form that answers 1 exactly for
// a reservation by client identifier (the client-identifier field's enabled
// state). Main thread only.
#include "app/uikit/value_transformers.h"

// Type to index: the type minus 1; back: the index plus 1.
class WBDHCPReservationTypeToIndexTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return true; }
  QVariant reverseTransformedValue(const QVariant& value) const override;
};

// 1 when the type's index is 0 (by client identifier), else 0; one way only.
class WBDHCPReservationTypeToIndexReversedTransformer : public WBDHCPReservationTypeToIndexTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return false; }
};
