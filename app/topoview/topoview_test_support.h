#pragma once
// What the topology layer tests share: fixed text metrics (every character
// 10 points wide, ascent 12, descent 4), the golden font, pixel checks of a
// rendered layer and screenshots for review.
#include "app/topoview/topo_text.h"

#include <QImage>
#include <QList>

#include <gtest/gtest.h>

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

// The golden font: DejaVu Sans and its bold face from the files the Debian
// package fonts-dejavu-core installs. False when they cannot be loaded.
bool LoadGoldenFonts();
// Images side by side, top-aligned, over the background.
QImage SideBySide(const QList<QImage>& images, const QColor& background, int gap = 8);
// The image against <test data>/golden/<name>.png. Pixels count as equal
// when no channel differs by more than a small tolerance, and the images
// match when at most one pixel in a hundred differs. On a mismatch (or
// without a golden file) the actual image, the expected one and the
// differing pixels in red are written to <screenshots>/golden/ for review;
// WB_UPDATE_GOLDEN=1 in the environment writes the actual image as the
// golden file instead.
::testing::AssertionResult MatchesGolden(const QString& name, const QImage& actual);
