#include "app/topoview/topoview_test_support.h"

#include <QDir>

bool DrewSomething(const QImage& image, const QColor& background) {
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb ground = background.rgba();
  bool differs = false, varied = false;
  const QRgb first = pixels.pixel(0, 0);
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const QRgb pixel = pixels.pixel(x, y);
      differs = differs || pixel != ground;
      varied = varied || pixel != first;
    }
  }
  return differs && varied;
}

void SaveTopoScreenshot(const QString& name, const QImage& image) {
  QDir().mkpath(WB_SCREENSHOT_DIR);
  image.save(QStringLiteral(WB_SCREENSHOT_DIR "/topo-%1.png").arg(name));
}
