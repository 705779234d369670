#pragma once
// The value transformers several panes and sheets bind through: localizing
// stored keys, numbers to display text and back, lease-unit names, disk
// sizes and icons, label colours, and the texts of duration and enumerated
// settings. Four are registered by name at launch (app/shell); forms name
// the others by class (ValueTransformer_MakeForClassName). Inputs of the
// wrong kind give a null value or "" as each class says; none keeps state.
// Main thread only.
#include "app/uikit/value_transformers.h"
#include "core/platform/localized_strings.h"

#include <QString>
#include <QVariant>

#include <string_view>

inline constexpr char kStringTable_WaveboxUtilityDeskel[] = "WaveboxUtilityDeskel";

// The key's text in `tableName`; "" for an absent key.
class WBLocalizingValueTransformer : public WBValueTransformer {
 public:
  // initWithTable:
  explicit WBLocalizingValueTransformer(QString tableName) : m_tableName(std::move(tableName)) {}
  const QString& tableName() const { return m_tableName; }
  void setTableName(const QString& tableName) { m_tableName = tableName; }
  QVariant transformedValue(const QVariant& value) const override;

 private:
  QString m_tableName;
};

// A boolean as "connected.0" or "connected.1" of "WaveboxSettings".
class WBBoolToConnectedDisconnectedTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Each key of the list localized from "WaveboxUtilityDeskel".
class WBLocalizingArrayTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Each firewall service name e as "firewall.service.<e>" of "WaveboxSettings".
class WBLocalizingFirewallServicesArrayTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// The names of minutes, hours and days for a lease count: singular for 1.
class WBPluralizingLeaseUnitsController : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A number as the locale's grouped decimal text; back, the text's leading integer.
class WBNumberToStringTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
  bool allowsReverseTransformation() const override { return true; }
  QVariant reverseTransformedValue(const QVariant& value) const override;
};

// A text's integer value (0 for none).
class WBStringToNumberTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// Free space in MiB as the locale's size text.
class WBDiskFreeSpaceTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// An icon (QIcon at 1x and 2x) for a disk: "Wavedrive.icns" for an internal
// one, "Drives.icns" for any other.
class InternalExternalDiskIconTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// True for a text or list that is not empty.
class StringHasLengthTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// The control-text colour for true, the disabled one for false.
class WBTextLabelEnableColorTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};
// The opposite colours.
class WBTextLabelDisableColorTransformer : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A time setting ({"kSettingsSettingKey_SettingKey", "kSettingsSettingKey_Value"})
// as "<key>.<bucket>" of "WaveboxSettings", the bucket the longest of 1 hour
// to 1 year the value reaches (1 hour below 2 hours).
class DurationValueToLocalizedString : public WBValueTransformer {
 public:
  // The bucket of `seconds`.
  static uint64_t bucketForSeconds(uint64_t seconds);
  QVariant transformedValue(const QVariant& value) const override;
};

// An enumerated setting as "<key>.<value>" of "WaveboxSettings"; the time
// zone setting "bsTZ" as the zone's localized name (null for no such zone).
class EnumeratedLocalizedValuesToLocalizedString : public WBValueTransformer {
 public:
  QVariant transformedValue(const QVariant& value) const override;
};

// A new transformer of the class a form names; null for any other name.
WBValueTransformerRef ValueTransformer_MakeForClassName(std::string_view className);
