#pragma once
// Eight plain views that paint fixed backgrounds for windows, panes,
// toolbars and footers, placed by the forms. Colours are opaque; gradients
// run from the first colour at the top to the second at the bottom. Edges
// are told as the platform tells them (y from the bottom); drawing turns
// them into Qt's rows. Main thread only.
#include <QWidget>

// The rectangle being redrawn: white to RGB (168, 172, 184), then a 1-point
// line along its bottom edge in RGB (121, 127, 143).
class WBGradientView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The same gradient with the line along the top edge of the redrawn rectangle.
class WBFooterGradientView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The bounds: grey 201 to grey 167, a 1-point line in grey 121 along the top.
class WBToolbarGradientView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The bounds: RGB (233, 238, 242) to RGB (209, 216, 223).
class WBSourceListBackgroundView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The bounds in solid grey 202.
class WBColoredBackgroundView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The redrawn rectangle tiled with the image "lightLinen".
class WBLinenView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The bounds: RGB (44, 51, 60) to RGB (105, 112, 121); a window still fully
// transparent (opacity 0) becomes opaque at this first drawing.
class WBDarkLinenView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A white card inset by 18 points with corners of radius 8, its top 40
// points a header band (RGB (239, 237, 241) to RGB (213, 216, 220)) over a
// 1-point separator in grey 158.
class WBWhiteRoundRectView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
