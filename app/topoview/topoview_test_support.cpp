/*
 * Helpers that turn rendered layers into test verdicts. SideBySide joins several renderings into
 * one strip, and MatchesGolden compares a picture with a stored one pixel by pixel, leaving images
 * to look at on disk. The comparison forgives small differences per channel and a small share of
 * differing pixels. The output and test data directories come from macros set at build time.
 */
#include "app/topoview/topoview_test_support.h"

#include <QDir>
#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

// Two conditions, because a layer flooded with one colour differs from the background without
// showing any drawing. The image needs at least one pixel, as the top-left one is the reference
// for the second condition.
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

bool LoadGoldenFonts() {
  // Runs once per process; a failure is remembered too and not tried again.
  static const bool loaded = [] {
    bool all = true;
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
      // The call stands before `all`, so the second file is still loaded when the first has
      // failed.
      all = QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0 && all;
    }
    return all;
  }();
  return loaded;
}

QImage SideBySide(const QList<QImage>& images, const QColor& background, int gap) {
  // A gap goes before, between and after the images: widths 100 and 50 with a gap of 8 give 8 +
  // 108 + 58 = 174.
  int width = gap, height = 0;
  for (const QImage& image : images) {
    width += image.width() + gap;
    height = std::max(height, image.height());
  }
  QImage strip(width, height + 2 * gap, QImage::Format_ARGB32_Premultiplied);
  strip.fill(background);
  QPainter painter(&strip);
  int x = gap;
  for (const QImage& image : images) {
    QImage pixels = image;
    // Otherwise the painter would shrink an image with a ratio of 2 to half its size, while x
    // advances by its full pixel width.
    pixels.setDevicePixelRatio(1.0);
    painter.drawImage(x, gap, pixels);
    x += image.width() + gap;
  }
  return strip;
}

namespace {

constexpr int kChannelTolerance = 40;  // of 255
constexpr double kDifferingShare = 0.01;

// The largest difference decides, not the sum: 30, 0, 45 and 0 give 45, which is above the
// tolerance.
int ChannelDifference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

QString ReviewPath(const QString& name, const char* kind) {
  // QImage::save does not create directories, so this is done whenever a path is asked for.
  QDir().mkpath(WB_SCREENSHOT_DIR "/golden");
  return QStringLiteral(WB_SCREENSHOT_DIR "/golden/%1.%2.png").arg(name, QLatin1String(kind));
}

}  // namespace

::testing::AssertionResult MatchesGolden(const QString& name, const QImage& actual) {
  const QString goldenPath = QStringLiteral(WB_TEST_DATA_DIR "/golden/%1.png").arg(name);
  QImage shown = actual.convertToFormat(QImage::Format_ARGB32);
  shown.setDevicePixelRatio(1.0);
  // Any value counts, even an empty one. In this mode nothing is compared and the test passes once
  // the file is written.
  if (std::getenv("WB_UPDATE_GOLDEN") != nullptr) {
    QDir().mkpath(WB_TEST_DATA_DIR "/golden");
    if (!shown.save(goldenPath)) return ::testing::AssertionFailure() << "cannot write " << goldenPath.toStdString();
    return ::testing::AssertionSuccess() << "wrote " << goldenPath.toStdString();
  }
  // Saved before any check, so the actual image is there after a match as well.
  shown.save(ReviewPath(name, "actual"));
  const QImage expected = QImage(goldenPath).convertToFormat(QImage::Format_ARGB32);
  // A missing or unreadable file gives a null image, which stays null when converted.
  if (expected.isNull()) {
    return ::testing::AssertionFailure() << "no golden image " << goldenPath.toStdString() << "; the actual one is "
                                         << ReviewPath(name, "actual").toStdString();
  }
  // Must come before the pixel loop, which reads both images at the same coordinates.
  if (expected.size() != shown.size()) {
    expected.save(ReviewPath(name, "expected"));
    return ::testing::AssertionFailure() << name.toStdString() << ": " << shown.width() << " x " << shown.height()
                                         << " drawn, " << expected.width() << " x " << expected.height() << " expected";
  }
  QImage diff(shown.size(), QImage::Format_ARGB32);
  diff.fill(Qt::white);
  int64_t differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      // A difference of exactly 40 still counts as equal.
      if (ChannelDifference(shown.pixel(x, y), expected.pixel(x, y)) <= kChannelTolerance) continue;
      ++differing;
      diff.setPixel(x, y, qRgb(255, 0, 0));
    }
  }
  // Rounded down: 700 x 200 pixels allow 1400 to differ, while an image of fewer than 100 pixels
  // allows none.
  const int64_t allowed = static_cast<int64_t>(kDifferingShare * shown.width() * shown.height());
  if (differing > allowed) {
    expected.save(ReviewPath(name, "expected"));
    diff.save(ReviewPath(name, "diff"));
    return ::testing::AssertionFailure() << name.toStdString() << ": " << differing << " pixels differ (at most "
                                         << allowed << " may); see " << ReviewPath(name, "diff").toStdString();
  }
  return ::testing::AssertionSuccess();
}
