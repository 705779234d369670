/*
 * Paints fixed backgrounds at each paint event, with one shared helper for the plain vertical
 * gradients. The toolbar, source list and dark linen views pass it their full bounds, so a row
 * keeps its colour however little is being redrawn. The white card builds its own paths, because
 * its header band is rounded at the top only.
 */
#include "app/uikit/background_views.h"

#include "app/uikit/uikit_images.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The gradient's axis runs down the left edge of the given rectangle, so that rectangle alone
// decides on which rows the two colours fall.
void _FillGradient(QPainter& painter, const QRectF& rect, const QColor& top, const QColor& bottom) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, top);
  gradient.setColorAt(1, bottom);
  painter.fillRect(rect, gradient);
}

const QColor kGradientTop(255, 255, 255), kGradientBottom(168, 172, 184), kGradientLine(121, 127, 143);

}  // namespace

void WBGradientView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  _FillGradient(painter, dirty, kGradientTop, kGradientBottom);
  // QRect::bottom() is top + height - 1, the last row inside: for 40 rows from 0 the line fills
  // row 39. It must follow the gradient, which would otherwise cover it.
  painter.fillRect(QRect(dirty.left(), dirty.bottom(), dirty.width(), 1), kGradientLine);
}

void WBFooterGradientView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  _FillGradient(painter, dirty, kGradientTop, kGradientBottom);
  painter.fillRect(QRect(dirty.left(), dirty.top(), dirty.width(), 1), kGradientLine);
}

void WBToolbarGradientView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _FillGradient(painter, rect(), QColor(201, 201, 201), QColor(167, 167, 167));
  painter.fillRect(QRect(0, 0, width(), 1), QColor(121, 121, 121));  // y = height - 1 from the bottom
}

void WBSourceListBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _FillGradient(painter, rect(), QColor(233, 238, 242), QColor(209, 216, 223));
}

void WBColoredBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(202, 202, 202));
}

void WBLinenView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QPixmap linen = UIKit_ImageNamed(QStringLiteral("lightLinen"), devicePixelRatioF());
  if (linen.isNull()) return;
  // Passing the rectangle's own origin as the offset into the tile anchors the pattern to the
  // view's corner, so partial redraws join without a seam.
  painter.drawTiledPixmap(event->rect(), linen, event->rect().topLeft());
}

void WBDarkLinenView::paintEvent(QPaintEvent*) {
  {
    // The inner scope ends the painter before the window's opacity is touched.
    QPainter painter(this);
    _FillGradient(painter, rect(), QColor(44, 51, 60), QColor(105, 112, 121));
  }
  QWidget* shown = window();
  if (shown && shown->windowOpacity() == 0.0) shown->setWindowOpacity(1.0);
}

void WBWhiteRoundRectView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal w = width(), h = height();
  // The card: the bounds inset by 18 on every side, corners of radius 8.
  const QRectF card(18, 18, w - 36, h - 36);
  QPainterPath cardPath;
  cardPath.addRoundedRect(card, 8, 8);
  painter.fillPath(cardPath, QColor(255, 255, 255));
  // The header band: the card's top 40 points, top corners rounded.
  const QRectF band(card.left(), card.top(), card.width(), 40);
  QPainterPath bandPath;
  bandPath.moveTo(band.left(), band.bottom());
  bandPath.lineTo(band.left(), band.top() + 8);
  // Qt measures angles counter-clockwise from three o'clock, so 180 with a sweep of -90 runs from
  // the left side up to the top. The 16-point box gives the radius of 8.
  bandPath.arcTo(QRectF(band.left(), band.top(), 16, 16), 180, -90);
  bandPath.lineTo(band.right() - 8, band.top());
  bandPath.arcTo(QRectF(band.right() - 16, band.top(), 16, 16), 90, -90);
  bandPath.lineTo(band.right(), band.bottom());
  bandPath.closeSubpath();
  painter.save();
  painter.setClipPath(bandPath);
  QLinearGradient gradient(band.topLeft(), band.bottomLeft());
  gradient.setColorAt(0, QColor(239, 237, 241));
  gradient.setColorAt(1, QColor(213, 216, 220));
  painter.fillPath(bandPath, gradient);
  // Restoring drops the band's clip. In a view 200 high the band covers rows 18 to 57, so the
  // separator takes row 57, which is 142 counted from the bottom.
  painter.restore();
  // The separator: the band's bottom row.
  painter.fillRect(QRectF(card.left(), band.bottom() - 1, card.width(), 1), QColor(158, 158, 158));
}
