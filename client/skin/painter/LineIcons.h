#pragma once
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

// Line icons drawn on a 24-unit grid and scaled to 16, 20 or 24 pixels; the
// stroke stays 1.5 px at every size, with round caps and joins.
class LineIcons {
 public:
  static bool has(const QString& name);
  static QPainterPath path(const QString& name);  // in 24-unit grid coordinates
  static void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& colour,
                   double stroke = 1.5);
};
