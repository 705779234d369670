#pragma once
// The value transformers the Internet tab's controls bind through, by the
// class names its forms use: IPv6 configuration and mode to visibility flags
// and tab identifiers, the delegated prefix shown only when it begins with
// a non-zero number, the IPv6 address label, and the connection method to
// the index of its pop-up item and back (the only reversible one). An absent
// value reads as 0 or false. Main thread only.
#include "app/uikit/value_transformers.h"

#include <QString>
#include <QVariant>

// Tab identifiers of the sheet's tab views.
inline constexpr char kInternetTab_Manual[] = "Manual";
inline constexpr char kInternetTab_Automatic[] = "Automatic";
inline constexpr char kInternetTab_Tunnel[] = "Tunnel";
inline constexpr char kInternetTab_Native[] = "Native";

// True when the (unsigned) value equals the transformer's.
class WBInternetValueIsTransformer : public WBValueTransformer {
 public:
  WBInternetValueIsTransformer(qint64 value, bool equal) : m_value(value), m_equal(equal) {}
  QVariant transformedValue(const QVariant& value) const override;

 private:
  qint64 m_value;
  bool m_equal;
};

// WBIPv6ConfigTabViewIdentifierTransformer: "Manual" for 2, else
// "Automatic"; WBIPv6NativeTunnelTabViewIdentifierTransformer: "Tunnel" for
// 1, else "Native".
class WBInternetTabIdentifierTransformer : public WBValueTransformer {
 public:
  WBInternetTabIdentifierTransformer(qint64 value, QString match, QString other)
      : m_value(value), m_match(std::move(match)), m_other(std::move(other)) {}
  QVariant transformedValue(const QVariant& value) const override;

 private:
  qint64 m_value;
  QString m_match;
  QString m_other;
};

// The text when its leading decimal number is not 0; else "".
class WBIPv6DelegatedPrefixTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// "LabelTemplate" of "WaveboxUtilityDeskel" over "bs6A" of "WaveboxSettings"
// for false, over "bs6A.router" for true or nothing.
class WBIPv6WANAddressLabelTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Method to pop-up index: 6 -> 0, 7 -> 1, 2 -> 2, any other -> 0; back:
// 0 -> 6, 1 -> 7, 2 -> 2, any other -> 6.
class WBInternetConfigureViaSelectionTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return true; }
  QVariant reverseTransformedValue(const QVariant& value) const override;
};

// Registers every transformer above under its class name ("WBIPv6ConfigIsLinkLocal",
// "WBIPv6ConfigIsNotLinkLocal", "WBIPv6ConfigIsAutomatic", "WBIPv6ConfigIsManual",
// "WBIPv6ModeIsNative", "WBIPv6ModeIsTunnel", "WBPPPoEConnectionStyleIsAlwaysOn",
// "WBConfigureViaIsNotPPPoE", the two tab identifier transformers,
// "WBIPv6DelegatedPrefixTransformer", "WBIPv6WANAddressLabelTransformer",
// "WBInternetConfigureViaSelectionTransformer").
void InternetValueTransformers_Register();
