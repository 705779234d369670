/*
 * Paints the contents of two small layers, a number badge and a progress bar, from images cut into
 * two caps and a stretchable centre. Setters store the new state and ask for layout;
 * layoutSublayers() then composes a fresh image at the current bounds and scale and sets it as the
 * layer's contents. The cut images are shared by all instances, loaded by the constructors and
 * read without a lock while drawing. Positions are worked out with y upward and turned over just
 * before painting.
 */
#include "app/topoview/topo_badges.h"

#include "app/topoview/topo_text.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/system_version.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

WB_LOG_CATEGORY_DEFINE(net_topo_badge, "net_topo_badge", kLogLevelOff, 0);

namespace {

// Returned by both initImageCache() methods when an image cannot be loaded. The constructors
// ignore it, since the drawing code checks for loaded slices itself.
constexpr int kStatusImageMissing = -6729;

TopoImageSlices g_badgeSlices;
TopoImageSlices g_fillSlices;
TopoImageSlices g_trackSlices;

WBImageRef LoadImage(const char* name) { return ImageStore::imageNamedInBundle(name, ImageStore::mainBundle()); }

QImage NewContentsImage(const QSizeF& size, double scale) {
  // The size is in points and the image in pixels: 100 by 12 at scale 2 makes 200 by 24. The
  // device pixel ratio then lets the painter go on working in points.
  QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // A new QImage holds undefined pixels, so it must be filled before anything is painted over it.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

QFont TopoFont_System(double points) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // The size is set in pixels, so the screen's resolution does not change it. Qt rejects sizes of
  // zero or less, hence the lower bound of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points))));
  return font;
}

void TopoDrawing_DrawThreePartImage(QPainter& painter, const QRectF& frame, const TopoImageSlices& slices,
                                    double contentsScale) {
  if (!slices.loaded() || frame.isEmpty()) return;
  const QImage bitmap = ImageStore::cgImageFromImageForContentsScale(slices.source.get(), contentsScale);
  if (bitmap.isNull()) return;
  // Slices are given in points of the source image, but the bitmap picked for this scale may be
  // finer. A 22 point image with a 44 pixel bitmap gives 2, and each source rectangle is doubled.
  const double pixelsPerPoint = bitmap.width() / slices.source->size().width();
  auto pixels = [pixelsPerPoint](const QRectF& points) {
    return QRectF(points.topLeft() * pixelsPerPoint, points.size() * pixelsPerPoint);
  };
  // Each cap may take at most half the frame, so the two do not overlap. With caps of 4 in a frame
  // 6 wide, both shrink to 3 and no centre is drawn.
  const double capWidth = std::min(slices.left.width(), frame.width() / 2);
  const double rightWidth = std::min(slices.right.width(), frame.width() / 2);
  painter.drawImage(QRectF(frame.left(), frame.top(), capWidth, frame.height()), bitmap, pixels(slices.left));
  painter.drawImage(QRectF(frame.right() - rightWidth, frame.top(), rightWidth, frame.height()), bitmap,
                    pixels(slices.right));
  const double middle = frame.width() - capWidth - rightWidth;
  if (middle > 0) {
    painter.drawImage(QRectF(frame.left() + capWidth, frame.top(), middle, frame.height()), bitmap,
                      pixels(slices.centre));
  }
}

// ---- TopoNumberBadge

TopoNumberBadge::TopoNumberBadge(QObject* owningView) : m_font(TopoFont_System(16)) {
  setOwningView(owningView);
  setNeedsDisplayOnBoundsChange(true);
  initImageCache();
}

int TopoNumberBadge::initImageCache() {
  // A failed load leaves the slices unset, so the next badge tries again.
  if (g_badgeSlices.loaded()) return 0;
  WBImageRef source = LoadImage(SystemVersion_IsAtLeast10_10() ? "TopoBadgeBGFlat" : "TopoBadgeBG");
  if (source == nullptr) return kStatusImageMissing;
  const double w = source->size().width(), h = source->size().height();
  // The centre is the single middle column and the caps share the rest: an image 23 wide has caps
  // of 11, the centre at 11 and the right cap from 12.
  const double cap = (w - 1) / 2;
  g_badgeSlices = {source, QRectF(0, 0, cap, h), QRectF(cap, 0, 1, h), QRectF(cap + 1, 0, cap, h)};
  return 0;
}

void TopoNumberBadge::resetImageCacheForTesting() { g_badgeSlices = {}; }

void TopoNumberBadge::setCount(int64_t count) {
  if (count == m_count) return;
  m_count = count;
  calculateBadgeMetrics();
}

void TopoNumberBadge::calculateBadgeMetrics() {
  // Counts below 1 have no badge: both the preferred size and the text become empty.
  if (m_count < 1) {
    m_imageSize = QSizeF(0, 0);
    m_text.clear();
    setNeedsLayout();
    return;
  }
  wb::Ref<wb::String> text = LocString_FromInteger(m_count);
  m_text = text ? QString::fromStdString(text->str()) : QString::number(m_count);
  TopoTextMeasurer& measurer = TopoText_Measurer();
  double w = measurer.advance(m_text, m_font);
  const TopoFontMetrics fm = measurer.metrics(m_font);
  m_textSize = QSizeF(w, fm.ascent - fm.descent);  // ascender plus the (negative) descender
  // Optical correction: a "1" at either end looks narrower than its advance.
  if (m_text.startsWith(QLatin1Char('1'))) w += 1;
  // The two corrections cancel out for "1" and "11", while "12" gets one point more and "21" one
  // less. The text size was stored before them, so only the image width changes.
  if (m_text.endsWith(QLatin1Char('1'))) w -= 1;
  // Ten points of room on either side of the text, cut to whole points and at least 23 wide: a
  // width of 10.2 gives 30, a width of 2 gives 23.
  m_imageSize = QSizeF(std::max(23.0f, std::floor(static_cast<float>(w + 20))), 31);
  setNeedsLayout();
}

QImage TopoNumberBadge::newNumberBadge() const {
  if (!g_badgeSlices.loaded() || bounds().isEmpty()) return QImage();
  QImage image = NewContentsImage(bounds().size(), contentsScale());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  TopoDrawing_DrawThreePartImage(painter, bounds(), g_badgeSlices, contentsScale());
  // The text's box sits at that point counted upward from the bottom edge.
  const TopoFontMetrics fm = TopoText_Measurer().metrics(m_font);
  const double x = (m_imageSize.width() - m_textSize.width()) * 0.5;
  const double yUp = (m_imageSize.height() - m_textSize.height()) * 0.5;
  // Turns the upward position into a baseline counted from the top. With bounds 31 high, ascent 15
  // and descent 4 the text is 11 high, yUp is 10 and the baseline lies at 31 - 10 - 4 = 17.
  const double baseline = bounds().height() - yUp - fm.descent;
  painter.setFont(m_font);
  painter.setPen(Qt::white);
  painter.drawText(QPointF(x, baseline), m_text);
  return image;
}

void TopoNumberBadge::layoutSublayers() { setContents(newNumberBadge()); }

void TopoNumberBadge::contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale) {
  WB_LOG(net_topo_badge, kLogLevelTrace, "oldScale = %.1f  newScale = %.1f\n", oldScale, newScale);
  // The scale must be set before the layout, which reads it to size the new image.
  setContentsScale(newScale);
  setNeedsLayout();
}

// ---- TopoProgressBar

TopoProgressBar::TopoProgressBar(QObject* owningView) {
  setOwningView(owningView);
  setNeedsDisplayOnBoundsChange(true);
  initImageCache();
}

int TopoProgressBar::initImageCache() {
  if (g_fillSlices.loaded()) return 0;
  WBImageRef fill = LoadImage("TopoProgressFill");
  if (fill == nullptr) return kStatusImageMissing;
  // These rectangles are fixed numbers for an image 9 by 9 points, and those of the track for one
  // 11 by 12. Artwork of another size needs new numbers here.
  g_fillSlices = {fill, QRectF(0, 0, 4, 9), QRectF(4, 0, 1, 9), QRectF(5, 0, 4, 9)};
  WBImageRef track = LoadImage("TopoProgressTrack");
  if (track == nullptr) return kStatusImageMissing;  // the fill stays; the bar draws nothing
  g_trackSlices = {track, QRectF(0, 0, 5, 12), QRectF(5, 0, 1, 12), QRectF(6, 0, 5, 12)};
  return 0;
}

void TopoProgressBar::resetImageCacheForTesting() {
  g_fillSlices = {};
  g_trackSlices = {};
}

void TopoProgressBar::setProgressValue(float value) {
  if (value == m_progressValue) return;
  // Values outside 0 to 1 are pulled in before they are stored, so the fill cannot outgrow the
  // track: 1.5 is kept as 1.
  m_progressValue = std::clamp(value, 0.0f, 1.0f);
  setNeedsLayout();
}

void TopoProgressBar::setIndeterminate(bool indeterminate) {
  if (indeterminate == m_indeterminate) return;
  m_indeterminate = indeterminate;
  setNeedsLayout();
}

QSizeF TopoProgressBar::preferredFrameSize() const {
  // A bar at zero takes no room at all unless it is indeterminate.
  return m_progressValue == 0 && !m_indeterminate ? QSizeF(0, 0) : QSizeF(100, 12);
}

QRectF TopoProgressBar::fillFrame() const {
  // One point stays free at each end. In a bar 100 wide, 0.5 fills round(0.5 * 98) = 49 points,
  // and an indeterminate bar uses all 98. The lower bound of 0 covers bounds narrower than 2.
  const double width = m_indeterminate ? bounds().width() - 2
                                       : std::round(m_progressValue * static_cast<float>(bounds().width() - 2));
  return QRectF(1, 2, std::max(0.0, width), 9);
}

QImage TopoProgressBar::composeProgressBar() const {
  // Checking the track is enough: it is loaded only after the fill, and both are reset together.
  if (!g_trackSlices.loaded() || bounds().isEmpty()) return QImage();
  QImage image = NewContentsImage(bounds().size(), contentsScale());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  TopoDrawing_DrawThreePartImage(painter, bounds(), g_trackSlices, contentsScale());
  const QRectF up = fillFrame();
  // Turns the upward frame over for the painter: in a bar 12 high the fill starts 12 - 2 - 9 = 1
  // point below the top.
  const QRectF fill(up.x(), bounds().height() - up.y() - up.height(), up.width(), up.height());
  if (!m_indeterminate) {
    TopoDrawing_DrawThreePartImage(painter, fill, g_fillSlices, contentsScale());
  } else {  // stripes of fill with gaps: work of unknown size
    painter.setOpacity(0.6);
    // Stripes are 10 wide and start every 16 points, the last one cut at the end of the fill. From
    // 1 to 99 they start at 1, 17, 33, 49, 65, 81 and 97, the last just 2 wide.
    for (double x = fill.left(); x < fill.right(); x += 16) {
      TopoDrawing_DrawThreePartImage(painter, QRectF(x, fill.top(), std::min(10.0, fill.right() - x), fill.height()),
                                     g_fillSlices, contentsScale());
    }
  }
  return image;
}

void TopoProgressBar::layoutSublayers() { setContents(composeProgressBar()); }

void TopoProgressBar::contentsScaleHasBeenChangedFromOldScale(double, double newScale) {
  setContentsScale(newScale);
  if (m_progressValue != 0) setNeedsLayout();
}
