#include "app/uikit/uikit_test_support.h"

#include <QDir>
#include <QTest>
#include <QWidget>

QImage RenderOnTransparency(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QColor PixelFromBottom(const QImage& image, int x, int y) { return image.pixelColor(x, image.height() - 1 - y); }

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 2000);
}

void SaveScreenshot(const QString& name, const QImage& image) {
  QDir().mkpath(WB_SCREENSHOT_DIR);
  image.save(QStringLiteral(WB_SCREENSHOT_DIR "/%1.png").arg(name));
}
