#pragma once
// Geometry whose origin is the bottom left of the superview, y growing
// upwards, as the assistant's layout rules are written, converted to and
// from Qt's top-left, y-down widget geometry in this one place. Main thread.
#include <QRect>

class QWidget;

// The rectangle given in a superview `superviewHeight` high, in the other
// convention (the conversion is its own inverse).
QRect BottomLeftGeometry_Flip(const QRect& rect, int superviewHeight);
// The widget's frame in its parent's bottom-left coordinates (its own
// geometry when it has no parent).
QRect BottomLeftGeometry_Frame(const QWidget* widget);
void BottomLeftGeometry_SetFrame(QWidget* widget, const QRect& frame);
