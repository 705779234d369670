/*
 * Loads PNG images by name from one process-wide folder, which a setter can replace, and answers a
 * null pixmap when the name is refused or nothing loads.
 */
#include "app/uikit/uikit_images.h"

#include "core/log/log.h"

#include <QFileInfo>

WB_LOG_CATEGORY_DEFINE(uikit_images, "uikit_images", kLogLevelOff, 0);

namespace {
QString& _Folder() {
  static QString folder = QStringLiteral(WB_DEFAULT_IMAGE_FOLDER);
  return folder;
}
}  // namespace

void UIKit_SetImageFolder(const QString& folder) { _Folder() = folder; }

QPixmap UIKit_ImageNamed(const QString& name, qreal devicePixelRatio) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String(".."))) {
    WB_LOG(uikit_images, kLogLevelNotice, "### image name refused: not a plain file name\n");
    return QPixmap();
  }
  const QString base = _Folder() + QLatin1Char('/') + name;
  if (devicePixelRatio > 1.0 && QFileInfo::exists(base + QStringLiteral("@2x.png"))) {
    QPixmap retina(base + QStringLiteral("@2x.png"));
    // The ratio is 2 even when 1.5 or 3 was asked for: a file 40 pixels wide then draws 20 points
    // wide.
    retina.setDevicePixelRatio(2.0);
    return retina;
  }
  QPixmap plain(base + QStringLiteral(".png"));
  if (plain.isNull()) WB_LOG(uikit_images, kLogLevelNotice, "### image %s missing\n", name.toUtf8().constData());
  return plain;
}
