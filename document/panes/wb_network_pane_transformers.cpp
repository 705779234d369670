/*
 * Turns model values into what the pane's widgets show. The two router mode conversions read their
 * number through ModeValue, so null and non-numeric input take one path in each. Only the range
 * prefix converts both ways, and there unknown input falls to the 10.0. range.
 */
#include "document/panes/wb_network_pane_transformers.h"

#include <memory>

namespace {

// A router mode as a number; none for a null or non-numeric value.
bool ModeValue(const QVariant& value, int* outMode) {
  bool ok = false;
  // A typed null can still convert to 0 and report success, so it is ruled out first. outMode is
  // written only on success.
  const int mode = value.isValid() && !value.isNull() ? value.toInt(&ok) : 0;
  if (ok) *outMode = mode;
  return ok;
}

}  // namespace

QVariant WBRouterModeToDHCPRangeTabIdentifierTransformer::transformedValue(const QVariant& value) const {
  int mode = 0;
  if (!ModeValue(value, &mode) || mode == 0) return QStringLiteral("DHCP_NAT");
  return mode == 1 ? QStringLiteral("DHCP_Only") : QStringLiteral("DHCP_Off");
}

QVariant WBDHCPNATTabViewSelectedIndexTransformer::transformedValue(const QVariant& value) const {
  return value.toBool() ? 0 : 1;
}

QVariant WBSimpleRouterModeIsNOTDHCPNATTransformer::transformedValue(const QVariant& value) const {
  int mode = 0;
  // A missing mode gives 1 here, while the tab transformer above takes it for DHCP_NAT.
  return ModeValue(value, &mode) && mode == 0 ? 0 : 1;
}

QVariant WBDHCPRangePrefixTransformer::transformedValue(const QVariant& value) const {
  const QString prefix = value.toString();
  // The text must match to the last dot: "172.16" without it gets the 10.0. tag, 2560.
  if (prefix == QLatin1String("172.16.")) return kDHCPRangePrefixTag_172;
  if (prefix == QLatin1String("192.168.")) return kDHCPRangePrefixTag_192;
  return kDHCPRangePrefixTag_10;
}

QVariant WBDHCPRangePrefixTransformer::reverseTransformedValue(const QVariant& value) const {
  bool ok = false;
  const int tag = value.toInt(&ok);
  if (ok && tag == kDHCPRangePrefixTag_172) return QStringLiteral("172.16.");
  if (ok && tag == kDHCPRangePrefixTag_192) return QStringLiteral("192.168.");
  return QStringLiteral("10.0.");
}

void NetworkPaneTransformers_Register() {
  ValueTransformer_SetForName("WBRouterModeToDHCPRangeTabIdentifierTransformer",
                              std::make_shared<WBRouterModeToDHCPRangeTabIdentifierTransformer>());
  ValueTransformer_SetForName("WBDHCPNATTabViewSelectedIndexTransformer",
                              std::make_shared<WBDHCPNATTabViewSelectedIndexTransformer>());
  ValueTransformer_SetForName("WBSimpleRouterModeIsNOTDHCPNATTransformer",
                              std::make_shared<WBSimpleRouterModeIsNOTDHCPNATTransformer>());
  ValueTransformer_SetForName("WBDHCPRangePrefixTransformer", std::make_shared<WBDHCPRangePrefixTransformer>());
}
