/*
 * Checks each transformer against the same string tables, palette and formatters that the code
 * itself uses, so expected texts are looked up rather than written out and hold in any language.
 * Since a lookup of an absent key yields the key itself, some tests also check that a text differs
 * from its key. Wrong inputs are tested separately, with care for whether the result is an invalid
 * variant or an empty text. The last test covers making transformers by class name.
 */
#include "document/transformers/shared_value_transformers.h"

#include "core/platform/localized_strings.h"
#include "device/basestation/time_zone.h"
#include "settings/settings_setting_keys.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QApplication>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Dereferences the lookup result directly, so it relies on getting a text even for an absent key.
QString Localized(const QString& key, const char* table) {
  const wb::Ref<wb::String> text = LocString_FromTable(key.toUtf8().constData(), table);
  return QString::fromUtf8(text->view().data(), qsizetype(text->view().size()));
}

// Builds the two-entry dictionary that the setting transformers expect.
QVariant Setting(const QString& key, const QVariant& value) {
  return QVariantMap{{kSettingsSettingKey_SettingKey, key}, {kSettingsSettingKey_Value, value}};
}

TEST(SharedValueTransformers, DurationsShowTheTextOfTheLowerBucket) {
  // The rows sit on both sides of several limits, such as 7199 and 7200 or 86399 and 86400. 18000
  // lies inside a bucket, and ~0ull, the largest 64-bit value, shows that the top bucket has no
  // upper end.
  const struct {
    qulonglong seconds;
    uint64_t bucket;
  } rows[] = {{0, 3600},         {7199, 3600},          {7200, 7200},        {18000, 14400},    {28800, 28800},
              {43200, 43200},    {86399, 43200},        {86400, 86400},      {604800, 604800},  {2591999, 604800},
              {2592000, 2592000}, {31535999, 2592000},  {31536000, 31536000}, {~0ull, 31536000}};
  const DurationValueToLocalizedString transformer;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(DurationValueToLocalizedString::bucketForSeconds(row.seconds), row.bucket);
    // Goes through the dictionary as well, so the key built from the bucket is checked along with
    // the bucket.
    EXPECT_EQ(transformer.transformedValue(Setting("dhLe", row.seconds)).toString(),
              Localized(QStringLiteral("dhLe.%1").arg(row.bucket), kStringTable_WaveboxSettings));
  }
  EXPECT_EQ(transformer.transformedValue(Setting("dhLe", 86400)).toString(), Localized("dhLe.86400", "WaveboxSettings"));
  // Without this, the comparisons above could pass with both sides falling back to the bare key.
  EXPECT_NE(Localized("dhLe.86400", "WaveboxSettings"), QStringLiteral("dhLe.86400"));  // the table has it
  // A dictionary without its value, and below it a plain text, must both give an empty text.
  // Comparing whole variants checks the type too, so an invalid variant would not pass.
  EXPECT_EQ(transformer.transformedValue(QVariantMap{{kSettingsSettingKey_SettingKey, "dhLe"}}), QVariant(QString()));
  EXPECT_EQ(transformer.transformedValue(QStringLiteral("dhLe")), QVariant(QString()));
}

TEST(SharedValueTransformers, EnumeratedValuesAndTimeZones) {
  const EnumeratedLocalizedValuesToLocalizedString transformer;
  EXPECT_EQ(transformer.transformedValue(Setting("raSt", 0)).toString(), Localized("raSt.0", "WaveboxSettings"));
  EXPECT_EQ(transformer.transformedValue(QVariant()), QVariant(QString()));
  // The setting itself is well formed and only the zone is unknown, which separates this case from
  // the malformed input above.
  const QVariant unknownZone = transformer.transformedValue(Setting("bsTZ", "Nowhere/Atlantis"));
  EXPECT_FALSE(unknownZone.isValid());  // null, not ""
  const QVariant berlin = transformer.transformedValue(Setting("bsTZ", "Europe/Berlin"));
  EXPECT_EQ(berlin.toString(), QString::fromUtf8(TimeZone_CopyLocalizedName("Europe/Berlin")->view().data()));
}

TEST(SharedValueTransformers, LeaseUnitsAreSingularOnlyForOne) {
  const WBPluralizingLeaseUnitsController transformer;
  // The order of minute, hour and day matters here, since the lists are compared as a whole.
  const QStringList singular = {Localized("time.60.singular", "WaveboxUtilityDeskel"),
                                Localized("time.3600.singular", "WaveboxUtilityDeskel"),
                                Localized("time.86400.singular", "WaveboxUtilityDeskel")};
  const QStringList plural = {Localized("time.60", "WaveboxSettings"), Localized("time.3600", "WaveboxSettings"),
                              Localized("time.86400", "WaveboxSettings")};
  // Shows that the plural text really comes from the table and is not the key handed back.
  EXPECT_NE(plural.at(0), QStringLiteral("time.60"));
  EXPECT_EQ(transformer.transformedValue(1).toStringList(), singular);
  // Zero takes the plural, as 2 does: only exactly 1 is singular.
  EXPECT_EQ(transformer.transformedValue(0).toStringList(), plural);
  EXPECT_EQ(transformer.transformedValue(2).toStringList(), plural);
}

TEST(SharedValueTransformers, NumbersToGroupedTextAndBack) {
  const WBNumberToStringTransformer transformer;
  EXPECT_TRUE(transformer.allowsReverseTransformation());
  EXPECT_EQ(transformer.transformedValue(1234).toString(), QString::fromUtf8(LocString_FromInteger(1234)->view().data()));
  // Text is refused even when it reads as a number, because the stored type decides.
  EXPECT_FALSE(transformer.transformedValue(QStringLiteral("1234")).isValid());
  EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
  // Parsing stops at the first character that does not belong to the integer: "1,234" ends at the
  // comma and gives 1, so grouped text does not come back as the number it shows. In " -12x" the
  // leading blank is skipped, the sign counts and the x ends the number.
  const struct {
    const char* text;
    qlonglong value;
  } reverse[] = {{"1234", 1234}, {"1,234", 1}, {" -12x", -12}, {"", 0}};
  for (const auto& row : reverse) {
    EXPECT_EQ(transformer.reverseTransformedValue(QString::fromUtf8(row.text)).toLongLong(), row.value) << row.text;
  }
  // An invalid input stays invalid, whereas the empty text in the rows gives 0.
  EXPECT_FALSE(transformer.reverseTransformedValue(QVariant()).isValid());

  const WBStringToNumberTransformer toNumber;
  EXPECT_FALSE(toNumber.allowsReverseTransformation());
  EXPECT_EQ(toNumber.transformedValue(QStringLiteral("42 days")).toLongLong(), 42);
  // In this direction a missing value becomes 0 instead of staying invalid.
  EXPECT_EQ(toNumber.transformedValue(QVariant()).toLongLong(), 0);
}

TEST(SharedValueTransformers, DiskSizesAndIcons) {
  const WBDiskFreeSpaceTransformer space;
  // 1024 MiB times 1,048,576 is the 1,073,741,824 bytes expected here.
  EXPECT_EQ(space.transformedValue(1024).toString(),
            QString::fromUtf8(LocString_FileSizeDescription(1073741824)->view().data()));
  EXPECT_FALSE(space.transformedValue(QStringLiteral("1024")).isValid());

  const InternalExternalDiskIconTransformer icons;
  EXPECT_FALSE(icons.transformedValue(QStringLiteral("internal")).isValid());
  EXPECT_FALSE(icons.transformedValue(QVariant()).isValid());
  // Slot 0 holds the internal drive's image and slot 1 the other's, for the comparison after the
  // loop.
  QImage images[2];
  for (bool internal : {true, false}) {
    SCOPED_TRACE(internal);
    const QIcon icon = icons.transformedValue(internal).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // Fatal on failure, because the next lines index both sizes.
    ASSERT_EQ(sizes.size(), 2);  // 1x and 2x
    EXPECT_EQ(sizes.at(1), sizes.at(0) * 2);
    for (const QSize& size : sizes) {
      const QImage image = icon.pixmap(size).toImage();
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
      }
      // More than a tenth of the pixels must be nearly opaque (alpha above 200), so an image that
      // loads but is blank fails.
      EXPECT_GT(opaque, image.width() * image.height() / 10) << size.width();
    }
    images[internal ? 0 : 1] = icon.pixmap(sizes.at(0)).toImage();
  }
  EXPECT_NE(images[0], images[1]);  // the two drives differ
}

TEST(SharedValueTransformers, LocalizingFlagsLengthsAndColours) {
  const WBLocalizingValueTransformer settings(QString::fromLatin1(kStringTable_WaveboxSettings));
  EXPECT_EQ(settings.transformedValue(QStringLiteral("connected.1")).toString(), Localized("connected.1", "WaveboxSettings"));
  // An absent key comes back unchanged; other expectations here depend on this.
  EXPECT_EQ(settings.transformedValue(QStringLiteral("no.such.key")).toString(), QStringLiteral("no.such.key"));
  EXPECT_EQ(settings.transformedValue(QVariant()), QVariant(QString()));

  const WBBoolToConnectedDisconnectedTransformer connected;
  EXPECT_EQ(connected.transformedValue(true).toString(), Localized("connected.1", "WaveboxSettings"));
  // The integer 0 is accepted as a false flag, while the text "1" below is refused.
  EXPECT_EQ(connected.transformedValue(0).toString(), Localized("connected.0", "WaveboxSettings"));
  EXPECT_FALSE(connected.transformedValue(QStringLiteral("1")).isValid());

  const WBLocalizingFirewallServicesArrayTransformer services;
  // "x" has no entry, so the full key with its prefix is returned, which also shows that the
  // prefix was added.
  EXPECT_EQ(services.transformedValue(QStringList{"Personal File Sharing", "x"}).toStringList(),
            (QStringList{Localized("firewall.service.Personal File Sharing", "WaveboxSettings"), "firewall.service.x"}));
  // An invalid value is treated as an empty list and gives an empty list.
  EXPECT_EQ(WBLocalizingArrayTransformer().transformedValue(QVariant()).toStringList(), QStringList());

  const StringHasLengthTransformer hasLength;
  EXPECT_TRUE(hasLength.transformedValue(QStringLiteral("a")).toBool());
  EXPECT_FALSE(hasLength.transformedValue(QString()).toBool());
  // A number has no length, so even a nonzero one gives false.
  EXPECT_FALSE(hasLength.transformedValue(12).toBool());

  const QPalette palette = QApplication::palette();
  EXPECT_EQ(WBTextLabelEnableColorTransformer().transformedValue(true).value<QColor>(),
            palette.color(QPalette::Active, QPalette::WindowText));
  EXPECT_EQ(WBTextLabelEnableColorTransformer().transformedValue(false).value<QColor>(),
            palette.color(QPalette::Disabled, QPalette::WindowText));
  // For the same input this must be the reverse of the enabling transformer: true selects the
  // disabled colour.
  EXPECT_EQ(WBTextLabelDisableColorTransformer().transformedValue(true).value<QColor>(),
            palette.color(QPalette::Disabled, QPalette::WindowText));
}

TEST(SharedValueTransformers, FormsFindTheClassesByName) {
  // A sample of the registered names, not the full table; a new row is not covered until it is
  // added here.
  for (const char* name : {"WBPluralizingLeaseUnitsController", "StringHasLengthTransformer",
                           "EnumeratedLocalizedValuesToLocalizedString", "WBTextLabelDisableColorTransformer"}) {
    EXPECT_TRUE(ValueTransformer_MakeForClassName(name)) << name;
  }
  // The class exists but has no row, so its name is answered just like an unknown one.
  EXPECT_FALSE(ValueTransformer_MakeForClassName("WBLocalizingValueTransformer"));  // needs its table
  EXPECT_FALSE(ValueTransformer_MakeForClassName("NoSuchTransformer"));
}

}  // namespace
