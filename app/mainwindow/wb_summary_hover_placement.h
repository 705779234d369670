#pragma once
// Where the summary popover and its rows open their hover windows: beside
// the pointer (10 points to its right, or to its left for a right-to-left
// writing direction) and 20 points below it, kept 10 points inside the
// main screen's side edges, and above the pointer when there is no room
// below. The hover windows themselves are made and closed here too.
// Main thread only.
#include <QPoint>
#include <QSize>

class QWidget;
class WBHoverWindow;

// `pointer` in global (Qt) coordinates; the answer is the window's top left.
QPoint WBSummaryHover_CalculateCorrectHoverOriginForSize(QPoint pointer, QSize size);
// A hover window holding `content`, shown at the placement for the pointer.
WBHoverWindow* WBSummaryHover_ShowWindow(QWidget* content, QPoint pointer);
// Hides the window and lets it go; null does nothing.
void WBSummaryHover_CloseWindow(QWidget* window);
