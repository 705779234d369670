#pragma once
// WhiteSpinner: the progress view of the remote-access user sheet, twelve
// white spokes whose bright one turns clockwise once a second. Its timer
// runs on the program's clock and fires through the main loop, so it turns
// while a sheet is up or the mouse is held. Main thread only.
#include "host/runtime/dispatch_timer.h"

#include <QWidget>

#include <cstdint>

class WhiteSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit WhiteSpinner(QWidget* parent = nullptr);
  ~WhiteSpinner() override;

  // Shows the view and starts the timer (nothing while spinning).
  void startAnimation();
  // Stops the timer and hides the view (nothing while not spinning).
  void stopAnimation();
  bool isSpinning() const { return m_spinning; }
  int32_t step() const { return m_step; }

  // The spokes' geometry for a view of `size` points: line width and the
  // inner and outer radii.
  struct Geometry {
    double lineWidth;
    double innerRadius;
    double outerRadius;
  };
  static Geometry geometryForSize(double size);
  // The white level of spoke `index` (0 the bright one): 0.9 per spoke, never below 0.5.
  static double whiteLevelForSpoke(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void stepAnimation();

  DispatchTimerRef m_animationTimer;
  int32_t m_step = 0;
  bool m_spinning = false;
};
