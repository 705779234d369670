#pragma once
// Where the summary popover's hover windows open: beside the pointer, 10
// points after it (before it in a mirrored layout) and 20 points below it,
// kept on the main screen: near its trailing edge the window stays 10 points
// inside, near its bottom edge it opens above the pointer. The rule is
// written over the main screen's bottom-left frame; the conversion is
// bottom_left_geometry's. Main thread only.
#include <QPoint>
#include <QSize>

#include <memory>

class QWidget;
class WBHoverWindow;

// The top-left global position of a hover window of `size` for the pointer
// at `globalPointer` (both in Qt's global coordinates).
QPoint WBHoverPlacement_Origin(const QPoint& globalPointer, const QSize& size);

// A frameless hover window holding `content` (taken), sized to it, placed by
// the rule above and shown.
std::unique_ptr<WBHoverWindow> WBHoverPlacement_Show(QWidget* content, const QPoint& globalPointer);
