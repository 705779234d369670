/*
 * Shifts a one-based type to a zero-based index and back, with a yes/no form built on the same
 * shift.
 */
#include "document/transformers/wb_dhcp_reservation_transformers.h"

QVariant WBDHCPReservationTypeToIndexTransformer::transformedValue(const QVariant& value) const {
  return QVariant::fromValue<qint64>(value.toLongLong() - 1);
}

QVariant WBDHCPReservationTypeToIndexTransformer::reverseTransformedValue(const QVariant& value) const {
  return QVariant::fromValue<qint64>(value.toLongLong() + 1);
}

QVariant WBDHCPReservationTypeToIndexReversedTransformer::transformedValue(const QVariant& value) const {
  // The qualified call avoids recursing into this override. Type 1 gives index 0 and answers 1;
  // type 2 gives index 1 and answers 0.
  const qint64 index = WBDHCPReservationTypeToIndexTransformer::transformedValue(value).toLongLong();
  return QVariant::fromValue<qint64>(index == 0 ? 1 : 0);
}
