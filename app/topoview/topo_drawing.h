#pragma once
// Small drawing functions of the topology layers: a bitmap scaled to a
// percentage, and the outline of a rounded rectangle with an optional
// pointer below its middle (the label bubbles). No state.
#include <QImage>
#include <QPainterPath>
#include <QRectF>

// A new image of the source's size × percentage ÷ 100, each side truncated
// to whole pixels; premultiplied alpha. A null image for an empty result.
QImage TopoDrawing_CreateScaledImage(const QImage& source, double percentage);

// The bubble outline, left open where it began (its last arc ends at the
// start): from the middle of the minX edge round the four corners with
// radius `radius`; a pointer above 0 adds a triangle of half-width
// `pointer` sticking out `pointer` beyond the maxY edge at its middle.
QPainterPath TopoDrawing_CreateBubblePath(const QRectF& rect, double radius, double pointer);
// The same outline added to a path being built (a drawing context's current path).
void TopoDrawing_AddBubblePath(QPainterPath* path, const QRectF& rect, double radius, double pointer);
void TopoDrawing_AddRoundedRectPath(QPainterPath* path, const QRectF& rect, double radius);

// A line from the current point to where a circle of the radius touches the
// line toward `corner`, then the arc to where it touches the line from
// `corner` toward `toward` (the tangent arc of 2-D drawing). Degenerate
// cases (radius 0, collinear points) draw a line to the corner.
void TopoDrawing_ArcToPoint(QPainterPath* path, const QPointF& corner, const QPointF& toward, double radius);
