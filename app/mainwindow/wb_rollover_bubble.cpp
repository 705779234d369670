/*
 * Paints the bubble and the arrow, and switches a label between its plain and highlighted look. No
 * flag is stored: the presence of a graphics effect on the label is the highlight state, so other
 * code must not put its own effect on these labels.
 */
#include "app/mainwindow/wb_rollover_bubble.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kBubbleRadius = 7.0;
}

void WBRolloverBubble_Fill(QPainter& painter, const QRectF& rect, bool pressed) {
  QPainterPath path;
  path.addRoundedRect(rect, kBubbleRadius, kBubbleRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Alpha is out of 255: 102 / 255 = 0.4 while pressed, 64 / 255 is about 0.25 otherwise.
  painter.fillPath(path, QColor(0, 0, 0, pressed ? 102 : 64));
  painter.restore();
}

void WBRolloverBubble_SetTextHighlighted(QLabel* text, bool highlighted) {
  if (!text || WBRolloverBubble_IsTextHighlighted(text) == highlighted) return;
  QPalette palette = text->palette();
  if (highlighted) {
    palette.setColor(QPalette::WindowText, Qt::white);
    auto* shadow = new QGraphicsDropShadowEffect(text);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(0);
    // The label takes ownership of the effect, and installing null later deletes it.
    text->setGraphicsEffect(shadow);
  } else {
    // The parent's colour is read at this moment, so a palette change during the highlight is
    // picked up.
    palette.setColor(QPalette::WindowText, text->parentWidget() ? text->parentWidget()->palette().color(QPalette::WindowText)
                                                                : QPalette().color(QPalette::WindowText));
    text->setGraphicsEffect(nullptr);
  }
  text->setPalette(palette);
}

bool WBRolloverBubble_IsTextHighlighted(const QLabel* text) { return text && text->graphicsEffect() != nullptr; }

QPixmap WBRolloverBubble_PopdownArrow() {
  QPixmap arrow(7, 5);
  arrow.fill(Qt::transparent);
  QPainter painter(&arrow);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(7, 0);
  path.lineTo(3.5, 5);
  path.closeSubpath();
  painter.fillPath(path, Qt::white);
  return arrow;
}
