/*
 * Measures one line of text with its optional image and accessory, places them in a pill and
 * paints the result. The setters here store a value and ask for a redraw or a layout, while
 * setBoundsSizeConstraint lays out at once. layoutSublayers first runs
 * calculatePreferredSubframeSizes, which fills the sizes and m_line, and then derives the frames
 * from them. drawInContext paints from those stored frames and that line, so a layout has to come
 * before it. preferredFrameSize runs the same measurement and overwrites the sizes and the line,
 * but not the frames.
 */
#include "app/topoview/bubble_text_layer.h"

#include "app/topoview/topo_badges.h"
#include "app/topoview/topo_drawing.h"
#include "core/log/log.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

WB_LOG_CATEGORY_DEFINE(layer_bubble, "layer_bubble", kLogLevelOff, 0);

namespace {

constexpr double kGap = 7;         // beside the text
// Both ends together: pill and content are centred on the same middle, so 16 leaves 8 on each
// side.
constexpr double kPillWidth = 16;  // the pill around its content
constexpr double kPillHeight = 12;

// Narrowing to float first drops tiny errors of the double sums: 30.0000000001 becomes 30 and
// stays 30 instead of rounding up to 31.
float CeilF(double value) { return std::ceil(static_cast<float>(value)); }

}  // namespace

BubbleTextLayer::BubbleTextLayer(QObject* owningView) : m_font(TopoFont_System(17)) {
  setOwningView(owningView);
  setNeedsDisplayOnBoundsChange(true);
  setDrawsContent(true);
  setGeometryFlipped(true);  // its frames count y downward, as in the picture's tree
}

void BubbleTextLayer::setString(const Text& text) {
  m_string = text;
  setNeedsDisplay();
}

void BubbleTextLayer::setFontSize(double size) {
  m_fontSize = size;
  setNeedsDisplay();
}

void BubbleTextLayer::setForegroundColor(std::optional<QColor> colour) {
  m_foregroundColor = colour;
  setNeedsDisplay();
}

void BubbleTextLayer::setFillColor(std::optional<QColor> colour) {
  m_fillColor = colour;
  setNeedsDisplay();
}

void BubbleTextLayer::setFillColor2(std::optional<QColor> colour) {
  m_fillColor2 = colour;
  setNeedsDisplay();
}

QImage BubbleTextLayer::image() const { return m_leftImageLayer != nullptr ? m_leftImageLayer->contents() : QImage(); }

// The image layer is made on the first call and kept from then on. A null image only empties it,
// so the text still gives up kGap for it. The zero-length transaction swaps the picture without an
// animation and ends before the layout is requested.
void BubbleTextLayer::setImage(const QImage& image) {
  if (m_leftImageLayer == nullptr) {
    m_leftImageLayer = new TopoLayer(this);
  }
  {
    TopoTransaction noAnimation(0);
    m_leftImageLayer->setContents(image);
  }
  setNeedsLayout();
}

// Passing the current layer again only requests a layout; null takes the old one off. A replaced
// layer is detached, not deleted. The member is a QPointer, so an accessory destroyed elsewhere
// reads as null and its gap goes at the next measurement.
void BubbleTextLayer::setRightAccessoryLayer(TopoLayer* layer) {
  if (layer != nullptr && layer != m_rightAccessoryLayer) addSublayer(layer);
  if (m_rightAccessoryLayer != nullptr && m_rightAccessoryLayer != layer) m_rightAccessoryLayer->removeFromSuperlayer();
  m_rightAccessoryLayer = layer;
  setNeedsLayout();
}

void BubbleTextLayer::setBoundsSizeConstraint(const QSizeF& size) {
  m_boundsSizeConstraint = size;
  WB_LOG(layer_bubble, kLogLevelTrace, "%p  constraint = (w = %.2f h = %.2f)\n", static_cast<void*>(this),
         size.width(), size.height());
  layoutSublayers();
}

// In points: an image 40 pixels wide at a contents scale of 2 takes 20.
QSizeF BubbleTextLayer::getImagePreferredSize() const {
  if (m_leftImageLayer == nullptr || m_leftImageLayer->contents().isNull()) return QSizeF(0, 0);
  const QImage& image = m_leftImageLayer->contents();
  return QSizeF(image.width() / contentsScale(), image.height() / contentsScale());
}

QSizeF BubbleTextLayer::getRightAccessoryLayerPreferredSize() const {
  return m_rightAccessoryLayer != nullptr ? m_rightAccessoryLayer->preferredFrameSize() : QSizeF(0, 0);
}

QSizeF BubbleTextLayer::textPreferredFrameSizeForLayerSize(const QSizeF& room) {
  TopoAttributedString text;
  if (const auto* attributed = std::get_if<TopoAttributedString>(&m_string)) {
    text = *attributed;
  } else {
    text = {std::get<QString>(m_string), m_font, m_foregroundColor.value_or(Qt::black)};
  }
  // TopoText_MakeLine gets 0 for "no limit", so a room that is used up must not reach it as 0. A
  // constraint of (16, 40) leaves 16 − 16 = 0 points; its height of 40 tells it from the unlimited
  // (0, 0), and -1 is passed.
  const bool unlimited = room.width() == 0 && room.height() == 0;
  // A room of width 0 that is not (0, 0) leaves no room at all.
  const double truncateWidth = unlimited ? 0 : (room.width() == 0 ? -1 : room.width());
  // The last two arguments style the ellipsis, so a cut attributed text keeps its own font while
  // the "…" takes the bubble's.
  m_line = TopoText_MakeLine(text, truncateWidth, m_font, m_foregroundColor.value_or(Qt::black));
  WB_LOG(layer_bubble, kLogLevelTrace,
         "width = %.2f  height = %.2f  ascent = %.2f  descent = %.2f  leading = %.2f\n", m_line.width,
         m_line.ascent + m_line.descent, m_line.ascent, m_line.descent, m_line.leading);
  return QSizeF(CeilF(m_line.width), CeilF(m_line.ascent + m_line.descent));
}

// The image and accessory are measured first because the text gets what they leave: a constraint
// of 200 with a 20-point image gives 200 − 27 − 16 = 157. Gaps depend on a layer being there, not
// on its size. Only the text sets the pill's height. The returned size is 2 wider and 4 higher
// than the pill.
QSizeF BubbleTextLayer::calculatePreferredSubframeSizes() {
  const QSizeF constraint = m_boundsSizeConstraint;
  m_leftImageLayerSize = getImagePreferredSize();
  m_rightAccessoryLayerSize = getRightAccessoryLayerPreferredSize();
  const bool hasImage = m_leftImageLayer != nullptr, hasAccessory = m_rightAccessoryLayer != nullptr;
  QSizeF room(0, 0);
  if (!constraint.isNull()) {
    double width = constraint.width();
    if (hasImage) width -= m_leftImageLayerSize.width() + kGap;
    if (hasAccessory) width -= m_rightAccessoryLayerSize.width() + kGap;
    room = QSizeF(width - kPillWidth, constraint.height());
  }
  m_textSize = textPreferredFrameSizeForLayerSize(room);
  double contentWidth = m_textSize.width();
  if (hasImage) contentWidth += m_leftImageLayerSize.width() + kGap;
  if (hasAccessory) contentWidth += m_rightAccessoryLayerSize.width() + kGap;
  m_contentSize = QSizeF(contentWidth, m_textSize.height());
  m_bubbleSize = QSizeF(contentWidth + kPillWidth, m_textSize.height() + kPillHeight);
  WB_LOG(layer_bubble, kLogLevelTrace, "text area size w = %.1f h = %.1f\n", m_textSize.width(), m_textSize.height());
  WB_LOG(layer_bubble, kLogLevelTrace, "final bubble size w = %.1f h = %.1f\n", m_bubbleSize.width(),
         m_bubbleSize.height());
  return QSizeF(CeilF(m_bubbleSize.width() + 2), CeilF(m_bubbleSize.height() + 4));
}

QSizeF BubbleTextLayer::preferredFrameSize() const {
  return const_cast<BubbleTextLayer*>(this)->calculatePreferredSubframeSizes();
}

double BubbleTextLayer::textBaselineOffset() const { return m_textSize.isNull() ? 0 : m_line.ascent; }

void BubbleTextLayer::layoutSublayers() {
  if (frame().size().isNull()) return;
  calculatePreferredSubframeSizes();
  const double W = bounds().width(), H = bounds().height();
  m_bubbleFrame = QRectF(CeilF((W - m_bubbleSize.width()) * 0.5), 0, m_bubbleSize.width(), m_bubbleSize.height());
  double textX = std::floor(static_cast<float>((W - m_contentSize.width()) * 0.5));
  if (m_leftImageLayer != nullptr) textX += m_leftImageLayerSize.width() + 6;
  // The baseline's distance from the bottom edge, not the top of the text box. With H 32, ascent
  // 12 and text height 16 it is 20 − 8 = 12; drawInContext turns it back into 32 − 12 = 20 from
  // the top, which is the 8-point margin plus the ascent.
  const double textY = CeilF((H - m_line.ascent) - (H - m_textSize.height()) * 0.5);
  m_textFrame = QRectF(textX, textY, m_textSize.width(), m_textSize.height());
  WB_LOG(layer_bubble, kLogLevelTrace, "_textFrame placed at frame=(x = %.1f, y = %.1f, w = %.1f, h = %.1f)\n",
         m_textFrame.x(), m_textFrame.y(), m_textFrame.width(), m_textFrame.height());
  if (m_leftImageLayer != nullptr) {
    m_leftImageLayer->setFrame(QRectF(CeilF((W - m_contentSize.width()) * 0.5),
                                      CeilF((m_bubbleSize.height() - m_leftImageLayerSize.height()) * 0.5),
                                      m_leftImageLayerSize.width(), m_leftImageLayerSize.height()));
  }
  if (m_rightAccessoryLayer != nullptr) {
    // Needs m_textFrame from above; the accessory stands on the layer's bottom edge, whereas the
    // image is centred on the pill.
    m_rightAccessoryLayer->setFrame(QRectF(m_textFrame.right() + kGap, H - m_rightAccessoryLayerSize.height(),
                                           m_rightAccessoryLayerSize.width(), m_rightAccessoryLayerSize.height()));
  }
  // The frames can move while the bounds stay the same, so the redraw on a bounds change is not
  // enough.
  setNeedsDisplay();
}

void BubbleTextLayer::drawInContext(QPainter& painter) {
  painter.save();
  QPainterPath outline;
  TopoDrawing_AddRoundedRectPath(&outline, m_bubbleFrame, m_bubbleFrame.height() * 0.5);
  outline.closeSubpath();
  // The second colour counts only together with the first; without m_fillColor no pill is painted.
  if (m_fillColor && m_fillColor2) {
    QLinearGradient gradient(QPointF(m_bubbleFrame.center().x(), 0),
                             QPointF(m_bubbleFrame.center().x(), m_bubbleFrame.bottom()));
    gradient.setColorAt(0, *m_fillColor);
    gradient.setColorAt(1, *m_fillColor2);
    gradient.setSpread(QGradient::PadSpread);
    painter.fillPath(outline, gradient);
  } else if (m_fillColor) {
    painter.fillPath(outline, *m_fillColor);
  }
  // The text position counts upward from the bottom edge, so the baseline
  // lies at H − y in the painter's y-down space.
  const double baseline = bounds().height() - m_textFrame.y();
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(m_line.font);
  painter.setPen(m_line.colour);
  painter.drawText(QPointF(m_textFrame.x(), baseline), m_line.text);
  // The ellipsis has its own font and colour, hence a second call. It starts after the advance of
  // the text alone, since m_line.width includes the ellipsis.
  if (!m_line.token.isEmpty()) {
    const double textWidth = TopoText_Measurer().advance(m_line.text, m_line.font);
    painter.setFont(m_line.tokenFont);
    painter.setPen(m_line.tokenColour);
    painter.drawText(QPointF(m_textFrame.x() + textWidth, baseline), m_line.token);
  }
  painter.restore();
}
