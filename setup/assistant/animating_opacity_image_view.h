#pragma once
// WBAnimatingOpacityImageView: an image that pulses. Once it wants a layer
// (`setWantsLayer`), its opacity runs to 1.0 and back in half a second each
// way, eased out, without end, under the animation named "fadeAnimation".
// Main thread only.
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>

class WBAnimatingOpacityImageView : public QLabel {
  Q_OBJECT
 public:
  explicit WBAnimatingOpacityImageView(QWidget* parent = nullptr);
  void setWantsLayer(bool wants);
  bool wantsLayer() const { return m_wantsLayer; }
  // The running pulse; null before the view wants a layer.
  QPropertyAnimation* fadeAnimation() const { return m_fade; }

 private:
  bool m_wantsLayer = false;
  QPointer<QPropertyAnimation> m_fade;
};
