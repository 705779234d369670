#pragma once
// The dark rounded bubble that the firmware line and the problem rows draw
// under their text while the pointer rests on them (radius 7, black at
// alpha 0.25, 0.4 while pressed), with white shadowed text and a white
// pop-down arrow beside it; outside it the text takes the control text
// colour again. Main thread only.
#include <QPixmap>
#include <QRectF>

class QLabel;
class QPainter;

// Fills the bubble over `rect` (Qt coordinates of the painted view).
void WBRolloverBubble_Fill(QPainter& painter, const QRectF& rect, bool pressed);
// White text with a black shadow at alpha 0.2, offset (0, 1), or the
// control text colour without a shadow.
void WBRolloverBubble_SetTextHighlighted(QLabel* text, bool highlighted);
bool WBRolloverBubble_IsTextHighlighted(const QLabel* text);
// The pop-down arrow the lines show beside their text (7 x 5 points).
QPixmap WBRolloverBubble_PopdownArrow();
