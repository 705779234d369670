/*
 * Turns stored access-control values into Booleans and puts one instance of each converter in the
 * by-name table. The numeric tests share _Integer, so an absent value behaves like a stored 0,
 * while the address test compares text.
 */
#include "document/transformers/wb_access_control_transformers.h"

#include "document/records/wb_access_control_entry.h"

namespace {

// A missing input counts as 0.
qlonglong _Integer(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toLongLong() : 0; }

}  // namespace

QVariant WBAccessControlExpiryDateHiddenTransformer::transformedValue(const QVariant& value) const {
  // An absent expiry reads as 0, not -1, and so is not hidden.
  return _Integer(value) == -1;
}

QVariant WBAccessControlClientHideMACAddressTransformer::transformedValue(const QVariant& value) const {
  // The whole text must match; another spelling of the same address, such as one with dashes,
  // gives false.
  return value.toString() == QLatin1String(kAccessControlDefaultEntryMACAddress);
}

// An absent choice also answers true, because _Integer makes it 0.
QVariant WBIsAllDayValueTransformer::transformedValue(const QVariant& value) const { return _Integer(value) == 0; }

QVariant WBIsNoAccessValueTransformer::transformedValue(const QVariant& value) const { return _Integer(value) == 0; }

void WBAccessControlTransformers_Register() {
  ValueTransformer_SetForName(QStringLiteral("WBAccessControlExpiryDateHiddenTransformer"),
                              std::make_shared<WBAccessControlExpiryDateHiddenTransformer>());
  ValueTransformer_SetForName(QStringLiteral("WBAccessControlClientHideMACAddressTransformer"),
                              std::make_shared<WBAccessControlClientHideMACAddressTransformer>());
  ValueTransformer_SetForName(QStringLiteral("WBIsAllDayValueTransformer"), std::make_shared<WBIsAllDayValueTransformer>());
  ValueTransformer_SetForName(QStringLiteral("WBIsNoAccessValueTransformer"),
                              std::make_shared<WBIsNoAccessValueTransformer>());
}
