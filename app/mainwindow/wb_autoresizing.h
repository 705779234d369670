#pragma once
// The summary popover's forms keep their subviews where the form put them
// while the popover's view changes size, by a mask per subview, as the
// layout rules of the popover expect: a subview without a mask keeps its
// distance to the top and left edges and its size. The mask is the form's
// dynamic property "autoresizingMask", a text of flags joined by "|":
// "width" and "height" (the subview grows with its superview), "right"
// (keeps its distance to the right edge instead of the left one) and
// "bottom" (to the bottom edge instead of the top one). A scroll area's
// document view and a stack's pages always follow their container. Applied
// at once, shown or not. Main thread only.
#include <QSize>

class QWidget;

// Resizes `view` to `size` and its subviews by their masks, down the tree.
void WBAutoresizing_Resize(QWidget* view, QSize size);
// The same, by a change of the width and height.
void WBAutoresizing_Grow(QWidget* view, int dw, int dh);
// The pages of the stacks in a freshly loaded form take their stack's size,
// which the form's subviews were placed in (nothing else moves).
void WBAutoresizing_AdoptFormSizes(QWidget* root);
// Mirrors a freshly loaded form for a right-to-left writing direction: every
// subview's x and its label alignment flip within its superview, and its
// mask keeps the other side edge.
void WBAutoresizing_MirrorForm(QWidget* root);
