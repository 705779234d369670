/*
 * Turns stored values into what controls display: localized texts, numbers, colours and icons.
 * Most transformers check the kind of the input first, then build a string key and look it up in
 * one of two string tables through the shared helpers at the top. Those that read a setting take a
 * dictionary holding its key and value, and join the two into the lookup key. A table at the end
 * maps class names to makers, so that a form can ask for a transformer by name. A wrong input
 * gives either an invalid variant or an empty text, and the two are kept distinct.
 */
#include "document/transformers/shared_value_transformers.h"

#include "app/uikit/uikit_images.h"
#include "core/platform/localized_strings.h"
#include "device/basestation/time_zone.h"
#include "document/formatters/wv_formatter.h"
#include "settings/settings_setting_keys.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <unordered_map>

namespace {

// A null reference becomes a null QString, so callers can pass on a lookup result unchecked. The
// size is passed along, so the view need not end in a zero byte.
QString _Text(const wb::Ref<wb::String>& text) {
  if (!text) return QString();
  return QString::fromUtf8(text->view().data(), qsizetype(text->view().size()));
}

QString _Localized(const QString& key, const char* table) {
  return _Text(LocString_FromTable(key.toUtf8().constData(), table));
}

// Tests the stored type, not whether a conversion would succeed: the text "1" is refused although
// QVariant could convert it, while a bool counts as a number.
bool _IsNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

QColor _ControlTextColor(bool enabled) {
  return QApplication::palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}

// The setting key and the value of a setting dictionary; false when either is missing.
bool _SettingKeyAndValue(const QVariant& setting, QString* key, QVariant* value) {
  if (setting.typeId() != QMetaType::QVariantMap) return false;
  const QVariantMap map = setting.toMap();
  const auto keyEntry = map.constFind(QString::fromLatin1(kSettingsSettingKey_SettingKey));
  const auto valueEntry = map.constFind(QString::fromLatin1(kSettingsSettingKey_Value));
  // An entry that is present but holds an invalid variant counts as missing. The outputs are
  // written only after this check, so on failure the caller's variables keep their values.
  if (keyEntry == map.constEnd() || valueEntry == map.constEnd() || !keyEntry->isValid() || !valueEntry->isValid()) {
    return false;
  }
  *key = keyEntry->toString();
  *value = *valueEntry;
  return true;
}

// Keeps the order and length of the list. The format's %1 takes the element, so
// "firewall.service.%1" with "x" looks up "firewall.service.x", while a bare "%1" uses the element
// as the key. An invalid value converts to an empty list and gives an empty result.
QVariant _LocalizedList(const QVariant& value, const char* table, const char* format) {
  QStringList texts;
  for (const QVariant& element : value.toList()) {
    texts.append(_Localized(QString::fromLatin1(format).arg(element.toString()), table));
  }
  return texts;
}

}  // namespace

QVariant WBLocalizingValueTransformer::transformedValue(const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return QString();
  return _Localized(value.toString(), m_tableName.toUtf8().constData());
}

QVariant WBBoolToConnectedDisconnectedTransformer::transformedValue(const QVariant& value) const {
  if (!_IsNumber(value)) return QVariant();
  // Any nonzero number counts as true, so 5 also selects "connected.1".
  return _Localized(QStringLiteral("connected.%1").arg(value.toBool() ? 1 : 0), kStringTable_WaveboxSettings);
}

QVariant WBLocalizingArrayTransformer::transformedValue(const QVariant& value) const {
  return _LocalizedList(value, kStringTable_WaveboxUtilityDeskel, "%1");
}

QVariant WBLocalizingFirewallServicesArrayTransformer::transformedValue(const QVariant& value) const {
  return _LocalizedList(value, kStringTable_WaveboxSettings, "firewall.service.%1");
}

QVariant WBPluralizingLeaseUnitsController::transformedValue(const QVariant& value) const {
  // The singular names are the program's own texts, the plural ones the settings'.
  const bool one = value.toLongLong() == 1;
  QStringList names;
  // The units are in seconds, and their order is the order of the returned names. A value that is
  // no number converts to 0 and so gets the plural names.
  for (const char* unit : {"60", "3600", "86400"}) {
    const QString key = QStringLiteral("time.") + QLatin1String(unit);
    names.append(one ? _Localized(key + QStringLiteral(".singular"), kStringTable_WaveboxUtilityDeskel)
                     : _Localized(key, kStringTable_WaveboxSettings));
  }
  return names;
}

QVariant WBNumberToStringTransformer::transformedValue(const QVariant& value) const {
  if (!_IsNumber(value)) return QVariant();
  return _Text(LocString_FromInteger(value.toLongLong()));
}

QVariant WBNumberToStringTransformer::reverseTransformedValue(const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return QVariant();
  return QVariant::fromValue<qlonglong>(WVFormatter::integerValue(value.toString()));
}

QVariant WBStringToNumberTransformer::transformedValue(const QVariant& value) const {
  // An invalid value gives the number 0 here, not an invalid variant as in the reverse
  // transformation above.
  return QVariant::fromValue<qlonglong>(value.isValid() ? WVFormatter::integerValue(value.toString()) : 0);
}

QVariant WBDiskFreeSpaceTransformer::transformedValue(const QVariant& value) const {
  if (!_IsNumber(value)) return QVariant();
  constexpr uint64_t kBytesPerMiB = 1048576;
  // The multiplication is done in 64 bits: 1024 MiB becomes 1,073,741,824 bytes before formatting.
  return _Text(LocString_FileSizeDescription(value.toULongLong() * kBytesPerMiB));
}

QVariant InternalExternalDiskIconTransformer::transformedValue(const QVariant& value) const {
  if (!_IsNumber(value)) return QVariant();
  // The image lookup gets the name without its extension, for example "Wavedrive".
  const QString base = QFileInfo(value.toBool() ? QStringLiteral("Wavedrive.icns") : QStringLiteral("Drives.icns"))
                           .completeBaseName();
  QIcon icon;
  for (qreal scale : {1.0, 2.0}) {
    const QPixmap pixmap = UIKit_ImageNamed(base, scale);
    // A scale without an image is skipped, so one found image is enough for an icon; with none the
    // result is an invalid variant.
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}

QVariant StringHasLengthTransformer::transformedValue(const QVariant& value) const {
  // Types not listed, numbers and invalid variants among them, count as having no length.
  switch (value.typeId()) {
    case QMetaType::QString: return !value.toString().isEmpty();
    case QMetaType::QByteArray: return !value.toByteArray().isEmpty();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return !value.toList().isEmpty();
    default: return false;
  }
}

QVariant WBTextLabelEnableColorTransformer::transformedValue(const QVariant& value) const {
  return _ControlTextColor(value.toBool());
}

QVariant WBTextLabelDisableColorTransformer::transformedValue(const QVariant& value) const {
  return _ControlTextColor(!value.toBool());
}

uint64_t DurationValueToLocalizedString::bucketForSeconds(uint64_t seconds) {
  // The list must stay in descending order, since the first bucket reached wins: 18000 seconds
  // fails 28800 and stops at 14400. Each bucket returned here also needs a text under every
  // duration setting's key.
  for (uint64_t bucket : {31536000ull, 2592000ull, 604800ull, 86400ull, 43200ull, 28800ull, 14400ull, 7200ull}) {
    if (seconds >= bucket) return bucket;
  }
  return 3600;
}

QVariant DurationValueToLocalizedString::transformedValue(const QVariant& value) const {
  QString key;
  QVariant seconds;
  if (!_SettingKeyAndValue(value, &key, &seconds)) return QString();
  return _Localized(QStringLiteral("%1.%2").arg(key).arg(bucketForSeconds(seconds.toULongLong())),
                    kStringTable_WaveboxSettings);
}

QVariant EnumeratedLocalizedValuesToLocalizedString::transformedValue(const QVariant& value) const {
  QString key;
  QVariant setting;
  if (!_SettingKeyAndValue(value, &key, &setting)) return QString();
  // This setting's value is a zone name, so its text comes from the time zone lookup instead of a
  // "<key>.<value>" entry. An unknown zone gives an invalid variant, unlike the empty text for a
  // malformed setting.
  if (key == QStringLiteral("bsTZ")) {
    const wb::Ref<wb::String> name = TimeZone_CopyLocalizedName(setting.toString().toUtf8().constData());
    return name ? QVariant(_Text(name)) : QVariant();
  }
  // The two-argument form fills both places in one pass, so a percent sign within the key or value
  // is not taken for a placeholder.
  return _Localized(QStringLiteral("%1.%2").arg(key, setting.toString()), kStringTable_WaveboxSettings);
}

namespace {

using Maker = std::function<WBValueTransformerRef()>;

// Needs a default constructor, which is why the localizing transformer that takes a table name
// cannot have a row below.
template <class T>
Maker _Make() {
  return [] { return std::make_shared<T>(); };
}

// The macro makes the name and the type from one token, so they cannot drift apart. The name is a
// string literal, which outlives the string_view used as the map's key.
#define WB_ROW(name) {#name, _Make<name>()}
const std::unordered_map<std::string_view, Maker>& _TransformersByClassName() {
  static const std::unordered_map<std::string_view, Maker> table = {
      WB_ROW(WBBoolToConnectedDisconnectedTransformer), WB_ROW(WBLocalizingArrayTransformer),
      WB_ROW(WBLocalizingFirewallServicesArrayTransformer), WB_ROW(WBPluralizingLeaseUnitsController),
      WB_ROW(WBNumberToStringTransformer), WB_ROW(WBStringToNumberTransformer), WB_ROW(WBDiskFreeSpaceTransformer),
      WB_ROW(InternalExternalDiskIconTransformer), WB_ROW(StringHasLengthTransformer),
      WB_ROW(WBTextLabelEnableColorTransformer), WB_ROW(WBTextLabelDisableColorTransformer),
      WB_ROW(DurationValueToLocalizedString), WB_ROW(EnumeratedLocalizedValuesToLocalizedString),
  };
  return table;
}
#undef WB_ROW

}  // namespace

WBValueTransformerRef ValueTransformer_MakeForClassName(std::string_view className) {
  const auto& table = _TransformersByClassName();
  const auto row = table.find(className);
  // The maker runs on each call, so callers do not share an instance.
  return row == table.end() ? nullptr : row->second();
}
