#pragma once
// The transformers of the port-mapping sheet, each over an entry's
// firewallEntryIsIPv6: the type pop-up's title (and back), the identifier of
// the sheet side that edits the entry, and the short family name of the
// table's type column. Texts from "WaveboxSettings". Main thread only.
#include "app/uikit/value_transformers.h"

// Tab identifiers of the port-mapping sheet's two sides.
inline constexpr char kPortMappingSide_IPv4[] = "IPv4";
inline constexpr char kPortMappingSide_IPv6[] = "IPv6";

// true: the localized "IPv6Firewall"; false: the localized "IPv4PortMapping".
// Back: true for a text equal to the localized "IPv6Firewall".
class WBPortMappingTypeTransform : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return true; }
  QVariant reverseTransformedValue(const QVariant& value) const override;
};

// true: "IPv6"; false: "IPv4".
class WBFirewallEntryTypeTabIdentifierTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// true: the localized "IPv6"; false: the localized "IPv4".
class WBFirewallEntryTypeTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};
