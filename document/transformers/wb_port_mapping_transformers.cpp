/*
 * Maps one Boolean to display texts and a tab identifier; only the pop-up title can be mapped
 * back.
 */
#include "document/transformers/wb_port_mapping_transformers.h"

#include "document/records/record_entry_values.h"

namespace {

QString _Localized(const char* key) { return RecordText_Localized(QString::fromLatin1(key)); }

}  // namespace

QVariant WBPortMappingTypeTransform::transformedValue(const QVariant& value) const {
  return _Localized(value.toBool() ? "IPv6Firewall" : "IPv4PortMapping");
}

QVariant WBPortMappingTypeTransform::reverseTransformedValue(const QVariant& value) const {
  // The text is looked up again, so it must be in the language now in use; any other text gives
  // false.
  return value.toString() == _Localized("IPv6Firewall");
}

QVariant WBFirewallEntryTypeTabIdentifierTransformer::transformedValue(const QVariant& value) const {
  // Not localized, because this is an identifier and not a shown text.
  return QString::fromLatin1(value.toBool() ? kPortMappingSide_IPv6 : kPortMappingSide_IPv4);
}

QVariant WBFirewallEntryTypeTransformer::transformedValue(const QVariant& value) const {
  return _Localized(value.toBool() ? kPortMappingSide_IPv6 : kPortMappingSide_IPv4);
}
