/*
 * Makes a label pulse by animating an opacity effect set on it; the first request for a layer
 * builds and starts the animation.
 */
#include "setup/assistant/animating_opacity_image_view.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {

constexpr int kHalfPulseMilliseconds = 500;

}  // namespace

WBAnimatingOpacityImageView::WBAnimatingOpacityImageView(QWidget* parent) : QLabel(parent) {}

void WBAnimatingOpacityImageView::setWantsLayer(bool wants) {
  m_wantsLayer = wants;
  // A repeated request keeps the pulse already running and does not stack a second effect on the
  // label.
  if (!wants || m_fade) return;
  auto* effect = new QGraphicsOpacityEffect(this);
  effect->setOpacity(0.0);
  setGraphicsEffect(effect);
  // To 1.0 and back (auto-reversing), eased out, repeating without end.
  m_fade = new QPropertyAnimation(effect, "opacity", this);
  m_fade->setObjectName(QStringLiteral("fadeAnimation"));
  // One loop covers both directions, 2 * 500 = 1000 milliseconds.
  m_fade->setDuration(2 * kHalfPulseMilliseconds);
  m_fade->setKeyValueAt(0.0, 0.0);
  m_fade->setKeyValueAt(0.5, 1.0);
  m_fade->setKeyValueAt(1.0, 0.0);
  m_fade->setEasingCurve(QEasingCurve::OutQuad);
  m_fade->setLoopCount(-1);
  m_fade->start();
}
