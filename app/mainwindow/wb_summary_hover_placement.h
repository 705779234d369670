#pragma once
// Where the summary popover and its rows open their hover windows: beside
// the pointer (10 points to its right, or to its left for a right-to-left
// writing direction) and 20 points below it, kept 10 points inside the
// main screen's side edges, and above the pointer when there is no room
// below. Main thread only.
#include <QPoint>
#include <QSize>

// `pointer` in global (Qt) coordinates; the answer is the window's top left.
QPoint WBSummaryHover_CalculateCorrectHoverOriginForSize(QPoint pointer, QSize size);
