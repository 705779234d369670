#pragma once
// What the topology layer tests share: fixed text metrics (every character
// 10 points wide, ascent 12, descent 4), the golden font, pixel checks of a
// rendered layer and screenshots for review.
#include "app/topoview/topo_text.h"

#include <QImage>

class FixedTextMetrics final : public TopoTextMeasurer {
 public:
  FixedTextMetrics() { TopoText_InstallMeasurer(this); }
  ~FixedTextMetrics() override { TopoText_InstallMeasurer(nullptr); }
  double advance(const QString& text, const QFont&) override { return 10.0 * text.size(); }
  TopoFontMetrics metrics(const QFont&) override { return {12, 4, 0}; }
};

// The layer's own pixels are not all one colour and some differ from the background.
bool DrewSomething(const QImage& image, const QColor& background = Qt::transparent);
// Saves the image as <screenshots>/topo-<name>.png for review.
void SaveTopoScreenshot(const QString& name, const QImage& image);
