/*
 * Scales bitmaps and builds the outlines of rounded rectangles and label bubbles. The outline
 * functions all end in one routine that runs round the rectangle and leaves each corner to the
 * tangent arc, which starts from the path's current position. A path must therefore have a current
 * point before an arc is added.
 */
#include "app/topoview/topo_drawing.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

QImage TopoDrawing_CreateScaledImage(const QImage& source, double percentage) {
  const int width = static_cast<int>(source.width() * percentage / 100.0);
  const int height = static_cast<int>(source.height() * percentage / 100.0);
  // A painter can't work on an image without pixels, so empty results leave before one is made.
  if (source.isNull() || width <= 0 || height <= 0) return QImage();
  QImage scaled(width, height, QImage::Format_ARGB32_Premultiplied);
  scaled.fill(Qt::transparent);
  QPainter painter(&scaled);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, width, height), source);
  return scaled;
}

void TopoDrawing_ArcToPoint(QPainterPath* path, const QPointF& corner, const QPointF& toward, double radius) {
  const QPointF p0 = path->currentPosition();
  const QPointF a = p0 - corner, b = toward - corner;
  const double la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
  const double cross = a.x() * b.y() - a.y() * b.x();
  // Without a real corner there is no circle to fit: the divisions by the lengths, the tangent or
  // the bisector's length below would hit zero.
  if (radius <= 0 || la == 0 || lb == 0 || std::abs(cross) < 1e-12) {
    path->lineTo(corner);
    return;
  }
  const QPointF ua = a / la, ub = b / lb;
  // Rounding can push the cosine slightly past 1, where acos gives NaN.
  const double angle = std::acos(std::clamp(ua.x() * ub.x() + ua.y() * ub.y(), -1.0, 1.0));  // between the two lines
  // At a right angle tan(45°) is 1, so the distance equals the radius: corner (100, 0) with radius
  // 20 is touched at (80, 0).
  const double distance = radius / std::tan(angle / 2);  // from the corner to each tangent point
  const QPointF t0 = corner + ua * distance, t1 = corner + ub * distance;
  // The centre lies on the bisector at radius / sin(angle / 2) from the corner.
  QPointF bisector = ua + ub;
  bisector /= std::hypot(bisector.x(), bisector.y());
  const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
  path->lineTo(t0);
  // Qt's angles count counter-clockwise with y upward, so negate y.
  const double start = std::atan2(-(t0.y() - centre.y()), t0.x() - centre.x()) * 180 / std::numbers::pi;
  const double end = std::atan2(-(t1.y() - centre.y()), t1.x() - centre.x()) * 180 / std::numbers::pi;
  // Brought into −180 ... 180 to take the short way round: from −180 to 90 the difference is 270,
  // which becomes −90.
  double sweep = end - start;
  while (sweep > 180) sweep -= 360;
  while (sweep < -180) sweep += 360;
  path->arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, sweep);
}

void TopoDrawing_AddBubblePath(QPainterPath* path, const QRectF& rect, double radius, double pointer) {
  const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
  const double midX = rect.center().x(), midY = rect.center().y();
  path->moveTo(minX, midY);
  TopoDrawing_ArcToPoint(path, {minX, minY}, {midX, minY}, radius);
  TopoDrawing_ArcToPoint(path, {maxX, minY}, {maxX, midY}, radius);
  TopoDrawing_ArcToPoint(path, {maxX, maxY}, {midX, maxY}, radius);
  if (pointer != 0) {
    // The edge is walked from right to left, so the right foot comes first: with midX 50, maxY 40
    // and pointer 6 the points are (56, 40), (50, 46), (44, 40).
    path->lineTo(midX + pointer, maxY);
    path->lineTo(midX, maxY + pointer);
    path->lineTo(midX - pointer, maxY);
  }
  TopoDrawing_ArcToPoint(path, {minX, maxY}, {minX, midY}, radius);
}

QPainterPath TopoDrawing_CreateBubblePath(const QRectF& rect, double radius, double pointer) {
  QPainterPath path;
  TopoDrawing_AddBubblePath(&path, rect, radius, pointer);
  return path;
}

void TopoDrawing_AddRoundedRectPath(QPainterPath* path, const QRectF& rect, double radius) {
  TopoDrawing_AddBubblePath(path, rect, radius, 0);
}
