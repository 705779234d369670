/*
 * Draws a ring of twelve fading spokes and turns it by one spoke per timer tick. A tick only
 * advances a step counter and asks for a repaint; the paint handler works out the whole picture
 * from that counter and the current widget size. One flag guards starting and stopping, so at most
 * one timer runs at a time.
 */
#include "document/sheets/white_spinner.h"

#include "host/runtime/main_loop.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace {
constexpr int kSpokes = 12;
// Integer division gives 83,333,333 ns, so twelve ticks make one turn in a second less 4 ns.
constexpr ClockDuration kStepInterval = std::chrono::nanoseconds(1'000'000'000 / kSpokes);
}  // namespace

WhiteSpinner::WhiteSpinner(QWidget* parent) : QWidget(parent) {}

WhiteSpinner::~WhiteSpinner() {
  if (m_animationTimer) DispatchTimer_Cancel(m_animationTimer);
}

void WhiteSpinner::startAnimation() {
  if (m_spinning) return;
  show();
  // The guarded pointer turns null when the widget is destroyed, so a tick arriving after that
  // does nothing.
  QPointer<WhiteSpinner> self(this);
  m_animationTimer = MainLoop_CreateTimer(kStepInterval, kStepInterval, [self] {
    if (self) self->stepAnimation();
  });
  m_spinning = true;
}

void WhiteSpinner::stopAnimation() {
  if (!m_spinning) return;
  if (m_animationTimer) DispatchTimer_Cancel(m_animationTimer);
  m_animationTimer.reset();
  hide();
  m_spinning = false;
}

void WhiteSpinner::stepAnimation() {
  // The count is kept across a stop, so a restart resumes at the angle last shown.
  ++m_step;
  update();
}

WhiteSpinner::Geometry WhiteSpinner::geometryForSize(double size) {
  if (size >= 32) return {0.08 * size, 0.23 * size, 0.38 * size};
  return {0.08 * size, 0.27 * size, 0.48 * size};
}

// Spoke 6 is still 0.9^6 = 0.53; from spoke 7 (0.48) on, the floor of 0.5 applies.
double WhiteSpinner::whiteLevelForSpoke(int index) { return std::max(0.5, std::pow(0.9, index)); }

void WhiteSpinner::paintEvent(QPaintEvent*) {
  const double size = std::min(width(), height());
  const Geometry geometry = geometryForSize(size);
  const QPointF centre(size / 2, height() / 2.0);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kSpokes; ++i) {
    // Counter-clockwise from (90 - 30 x step) degrees, y pointing up as the angles count.
    const double degrees = 90.0 - 30.0 * m_step + 30.0 * i;
    const double radians = degrees * std::numbers::pi / 180.0;
    // The sine is negated because widget y grows downwards.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    // A gamma-2.2 white level is, near enough, the sRGB grey of the same value.
    const int grey = int(std::lround(255.0 * whiteLevelForSpoke(i)));
    painter.setPen(QPen(QColor(grey, grey, grey), geometry.lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + direction * geometry.innerRadius, centre + direction * geometry.outerRadius);
  }
}
