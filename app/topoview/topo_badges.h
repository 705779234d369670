#pragma once
// The two small decorations of a device in the topology picture: a number
// badge (the right accessory of the device's label bubble) and a progress
// bar for a long device task. Both draw from the program's stretchable
// images, cut once per process into a left cap, a one-point centre and a
// right cap, the centre stretched between the caps. Main thread only.
#include "app/topoview/topo_layer.h"
#include "update/image_store.h"

#include <QFont>

#include <cstdint>

// The system font of the picture at a size in points.
QFont TopoFont_System(double points);

// The three slices of a stretchable image: rectangles in points of the source.
struct TopoImageSlices {
  WBImageRef source;
  QRectF left, centre, right;
  bool loaded() const { return source != nullptr; }
};
// The slices drawn across the frame (y downward): caps at the ends, the
// centre stretched between them; caps wider than the frame are narrowed.
void TopoDrawing_DrawThreePartImage(QPainter& painter, const QRectF& frame, const TopoImageSlices& slices,
                                    double contentsScale);

class TopoNumberBadge : public TopoLayer {
  Q_OBJECT

 public:
  explicit TopoNumberBadge(QObject* owningView = nullptr);

  int64_t count() const { return m_count; }
  void setCount(int64_t count);
  QSizeF imageSize() const { return m_imageSize; }
  QSizeF textSize() const { return m_textSize; }
  QString countText() const { return m_text; }
  const QFont& font() const { return m_font; }

  void calculateBadgeMetrics();
  // The badge picture for the bounds, or a null image when the slices are
  // not loaded or the bounds are empty.
  QImage newNumberBadge() const;

  QSizeF preferredFrameSize() const override { return m_imageSize; }
  void layoutSublayers() override;
  void contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale) override;

  // 0 when the slices are loaded (now or before), -6729 when the source is missing.
  static int initImageCache();
  static void resetImageCacheForTesting();

 private:
  int64_t m_count = 0;
  QSizeF m_imageSize{0, 0};
  QSizeF m_textSize{0, 0};
  QString m_text;
  QFont m_font;
};

class TopoProgressBar : public TopoLayer {
  Q_OBJECT

 public:
  explicit TopoProgressBar(QObject* owningView = nullptr);

  float progressValue() const { return m_progressValue; }
  // Clamped to 0 ... 1; a value equal to the stored one (before clamping) does nothing.
  void setProgressValue(float value);
  // An unknown amount of work: the fill is drawn as moving stripes over the
  // whole track instead of a fraction.
  bool isIndeterminate() const { return m_indeterminate; }
  void setIndeterminate(bool indeterminate);

  // Where the fill goes, in points counted from the bar's bottom-left corner.
  QRectF fillFrame() const;
  // The bar picture for the bounds, or a null image when the track is not
  // loaded or the bounds are empty.
  QImage composeProgressBar() const;

  QSizeF preferredFrameSize() const override;
  void layoutSublayers() override;
  void contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale) override;

  static int initImageCache();
  static void resetImageCacheForTesting();

 private:
  float m_progressValue = 0;
  bool m_indeterminate = false;
};
