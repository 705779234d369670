/*
 * Picks an image name from the ignored flag and the system version, then gathers that image at two
 * scales into one icon. Types other than numbers and Booleans are turned away before any image is
 * loaded.
 */
#include "document/transformers/wb_problem_gem_transformer.h"

#include "app/uikit/uikit_images.h"
#include "core/platform/system_version.h"

#include <QIcon>
#include <QPixmap>

QString WBProblemIgnoredValueToGemImageTransformer::imageNameForIgnored(bool ignored) {
  if (SystemVersion_IsAtLeast10_10()) {
    return ignored ? QStringLiteral("StatusLightGreenOnFlat") : QStringLiteral("StatusLightAmberOnFlat");
  }
  return ignored ? QStringLiteral("ProblemStatusGemGreen") : QStringLiteral("ProblemStatusGem");
}

QVariant WBProblemIgnoredValueToGemImageTransformer::transformedValue(const QVariant& value) const {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      break;
    default:
      return QVariant();
  }
  const QString name = imageNameForIgnored(value.toBool());
  QIcon icon;
  for (qreal scale : {1.0, 2.0}) {
    // A scale without an image is skipped, so one available size is enough; with neither, the
    // result is an invalid value.
    const QPixmap pixmap = UIKit_ImageNamed(name, scale);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon.isNull() ? QVariant() : QVariant::fromValue(icon);
}
