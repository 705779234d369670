/*
 * Helpers for widget tests that draw a widget off screen, read its pixels, send it pointer events
 * and write screenshots.
 */
#include "app/uikit/uikit_test_support.h"

#include <QDir>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>

QImage RenderOnTransparency(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // DrawWindowBackground is left out, so the areas that nothing paints stay transparent.
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QColor PixelFromBottom(const QImage& image, int x, int y) {
  // Row 0 is the image's last: in an image 10 high, y = 3 reads row 6.
  return image.pixelColor(x, image.height() - 1 - y);
}

bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 2000);
}

void SendPointerEnter(QWidget* widget) {
  const QPointF inside(widget->width() / 2.0, widget->height() / 2.0);
  QEnterEvent event(inside, inside, widget->mapToGlobal(inside));
  QCoreApplication::sendEvent(widget, &event);
}

void SendPointerLeave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &event);
}

void SaveScreenshot(const QString& name, const QImage& image) {
  QDir().mkpath(WB_SCREENSHOT_DIR);
  image.save(QStringLiteral(WB_SCREENSHOT_DIR "/%1.png").arg(name));
}
