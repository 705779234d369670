/*
 * Classifies a numeric status into a light, paints that light as an icon, and separately tests
 * whether a selection is empty. The image transformer does no classifying of its own: it asks
 * WBFLNKStatus_Light and only picks a colour.
 */
#include "document/transformers/wb_flnk_transformers.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSignInServiceUnavailable = -6770;
constexpr int kSignInWrongPassword = -6754;

// Judges the stored type, not whether a conversion would work, so the text "0" is refused instead
// of passing as status 0.
bool _IsNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return true;
    default: return false;
  }
}

QIcon _Light(const QColor& color) {
  QIcon icon;
  // Two sizes let the icon serve normal and double-density drawing. Pen and inset scale with the
  // side: 16 gives a 1-pixel pen and a 12-pixel circle, 32 gives 2 and 24.
  for (int side : {16, 32}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.darker(140), side / 16.0));
    painter.setBrush(color);
    const qreal inset = side / 8.0;
    painter.drawEllipse(QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    // Painting ends before the icon takes the pixmap, so the icon gets the finished drawing.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

WBFLNKStatusLight WBFLNKStatus_Light(const QVariant& status) {
  if (!_IsNumber(status)) return WBFLNKStatusLight::None;
  const qlonglong value = status.toLongLong();
  // These two codes are negative as well, so they must be tested before the general negative range
  // below, which would turn them yellow.
  if (value == kSignInServiceUnavailable || value == kSignInWrongPassword) return WBFLNKStatusLight::Unavailable;
  if (value < 0 || value >= 2) return WBFLNKStatusLight::PartiallyAvailable;
  return value == 0 ? WBFLNKStatusLight::Available : WBFLNKStatusLight::None;
}

QVariant WBFLNKStatusToImageTransformer::transformedValue(const QVariant& value) const {
  switch (WBFLNKStatus_Light(value)) {
    case WBFLNKStatusLight::None: return QVariant();
    case WBFLNKStatusLight::Unavailable: return QVariant::fromValue(_Light(QColor(0xe0, 0x3a, 0x2f)));
    case WBFLNKStatusLight::PartiallyAvailable: return QVariant::fromValue(_Light(QColor(0xf2, 0xc0, 0x1f)));
    case WBFLNKStatusLight::Available: return QVariant::fromValue(_Light(QColor(0x3c, 0xb8, 0x45)));
  }
  return QVariant();
}

QVariant WBFLNKUserSelectedToStatusMessageHiddenTransformer::transformedValue(const QVariant& value) const {
  switch (value.typeId()) {
    case QMetaType::QVariantList:
    // toList also converts a string list, so one emptiness test serves both types.
    case QMetaType::QStringList: return value.toList().isEmpty();
    case QMetaType::QVariantMap: return value.toMap().isEmpty();
    default:
      // Anything without a count.
      return true;
  }
}

void WBFLNKTransformers_Register() {
  ValueTransformer_SetForName(QStringLiteral("WBFLNKStatusToImageTransformer"),
                              std::make_shared<WBFLNKStatusToImageTransformer>());
  ValueTransformer_SetForName(QStringLiteral("WBFLNKUserSelectedToStatusMessageHiddenTransformer"),
                              std::make_shared<WBFLNKUserSelectedToStatusMessageHiddenTransformer>());
}
