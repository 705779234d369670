#pragma once
// The value transformers of the Network pane's form: the router mode to the
// tab of its DHCP range, a Boolean to a tab index, whether the mode is not
// DHCP and NAT, and a range prefix to the tag of its pop-up item and back.
// The form names them by class; NetworkPaneTransformers_Register makes them
// known to the bindings under those names. None keeps state. Main thread only.
#include "app/uikit/value_transformers.h"

#include <QString>
#include <QVariant>

// The tags of the range prefix pop-ups: the first two octets as one
// 16-bit number (10.0., 172.16., 192.168.).
inline constexpr int kDHCPRangePrefixTag_10 = 10 * 256 + 0;
inline constexpr int kDHCPRangePrefixTag_172 = 172 * 256 + 16;
inline constexpr int kDHCPRangePrefixTag_192 = 192 * 256 + 168;

// Router mode: null or 0 "DHCP_NAT", 1 "DHCP_Only", any other "DHCP_Off".
class WBRouterModeToDHCPRangeTabIdentifierTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// true 0, false 1.
class WBDHCPNATTabViewSelectedIndexTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Router mode: null or not 0 gives 1, 0 gives 0.
class WBSimpleRouterModeIsNOTDHCPNATTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// "172.16." 44048, "192.168." 49320, anything else 2560; back, 44048
// "172.16.", 49320 "192.168.", anything else "10.0.".
class WBDHCPRangePrefixTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return true; }
  QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Registers the four under their class names (again each time: harmless).
void NetworkPaneTransformers_Register();
