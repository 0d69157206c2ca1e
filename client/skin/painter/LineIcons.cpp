#include "LineIcons.h"

#include <QHash>
#include <QTransform>
#include <cmath>
#include <functional>

namespace {

using Builder = std::function<void(QPainterPath&)>;

void line(QPainterPath& p, double x1, double y1, double x2, double y2) {
  p.moveTo(x1, y1);
  p.lineTo(x2, y2);
}

void poly(QPainterPath& p, std::initializer_list<QPointF> pts, bool closed) {
  auto it = pts.begin();
  p.moveTo(*it);
  for (++it; it != pts.end(); ++it) p.lineTo(*it);
  if (closed) p.closeSubpath();
}

void speaker(QPainterPath& p) { poly(p, {{3, 9.5}, {7, 9.5}, {12, 5}, {12, 19}, {7, 14.5}, {3, 14.5}}, true); }

void star(QPainterPath& p) {
  const double cx = 12, cy = 12.8, ro = 9, ri = 3.9;
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double r = (i % 2) ? ri : ro;
    const QPointF pt(cx + r * std::cos(a), cy + r * std::sin(a));
    i == 0 ? p.moveTo(pt) : p.lineTo(pt);
  }
  p.closeSubpath();
}

const QHash<QString, Builder>& builders() {
  static const QHash<QString, Builder> table = {
      {"close", [](QPainterPath& p) { line(p, 6, 6, 18, 18); line(p, 18, 6, 6, 18); }},
      {"minimise", [](QPainterPath& p) { line(p, 6, 17, 18, 17); }},
      {"window", [](QPainterPath& p) { p.addRect(QRectF(5.5, 6.5, 13, 11)); line(p, 5.5, 9.5, 18.5, 9.5); }},
      {"compact", [](QPainterPath& p) {
         p.addRect(QRectF(4.5, 4.5, 15, 15));
         p.addRect(QRectF(11.5, 11.5, 8, 8));
       }},
      {"search", [](QPainterPath& p) { p.addEllipse(QPointF(10.5, 10.5), 6.5, 6.5); line(p, 15.5, 15.5, 20.5, 20.5); }},
      {"mail", [](QPainterPath& p) { p.addRoundedRect(QRectF(3.5, 6, 17, 12.5), 1.5, 1.5); poly(p, {{4, 7}, {12, 13}, {20, 7}}, false); }},
      {"download", [](QPainterPath& p) { line(p, 12, 4, 12, 15); poly(p, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}}, false); line(p, 5, 19.5, 19, 19.5); }},
      {"star", star},
      {"play", [](QPainterPath& p) { poly(p, {{8, 5.5}, {18.5, 12}, {8, 18.5}}, true); }},
      {"pause", [](QPainterPath& p) { line(p, 9, 6, 9, 18); line(p, 15, 6, 15, 18); }},
      {"stop", [](QPainterPath& p) { p.addRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5); }},
      {"rewind", [](QPainterPath& p) { poly(p, {{11.5, 7}, {5, 12}, {11.5, 17}}, true); poly(p, {{19, 7}, {12.5, 12}, {19, 17}}, true); }},
      {"forward", [](QPainterPath& p) { poly(p, {{5, 7}, {11.5, 12}, {5, 17}}, true); poly(p, {{12.5, 7}, {19, 12}, {12.5, 17}}, true); }},
      {"volume", [](QPainterPath& p) {
         speaker(p);
         p.moveTo(15.5, 9); p.quadTo(17.5, 12, 15.5, 15);
         p.moveTo(18, 6.5); p.quadTo(22, 12, 18, 17.5);
       }},
      {"muted", [](QPainterPath& p) { speaker(p); line(p, 15.5, 9.5, 20.5, 14.5); line(p, 20.5, 9.5, 15.5, 14.5); }},
      {"fullscreen", [](QPainterPath& p) {
         poly(p, {{4.5, 9}, {4.5, 4.5}, {9, 4.5}}, false); poly(p, {{15, 4.5}, {19.5, 4.5}, {19.5, 9}}, false);
         poly(p, {{19.5, 15}, {19.5, 19.5}, {15, 19.5}}, false); poly(p, {{9, 19.5}, {4.5, 19.5}, {4.5, 15}}, false);
       }},
      {"pin", [](QPainterPath& p) {
         poly(p, {{9, 4.5}, {15, 4.5}, {14, 10}, {17, 13.5}, {7, 13.5}, {10, 10}}, true);
         line(p, 12, 13.5, 12, 20);
       }},
      {"save", [](QPainterPath& p) {
         poly(p, {{4.5, 4.5}, {16, 4.5}, {19.5, 8}, {19.5, 19.5}, {4.5, 19.5}}, true);
         poly(p, {{8, 4.5}, {8, 9}, {15, 9}, {15, 4.5}}, false);
         p.addRect(QRectF(8, 13.5, 8, 6));
       }},
      {"list-add", [](QPainterPath& p) {
         line(p, 4, 6.5, 15, 6.5); line(p, 4, 11.5, 15, 11.5); line(p, 4, 16.5, 10, 16.5);
         line(p, 17, 13, 17, 21); line(p, 13, 17, 21, 17);
       }},
      {"share", [](QPainterPath& p) {
         p.addEllipse(QPointF(17.5, 6), 2.5, 2.5); p.addEllipse(QPointF(6.5, 12), 2.5, 2.5);
         p.addEllipse(QPointF(17.5, 18), 2.5, 2.5); line(p, 8.7, 10.8, 15.3, 7.2); line(p, 8.7, 13.2, 15.3, 16.8);
       }},
      {"send", [](QPainterPath& p) { poly(p, {{3.5, 11}, {20.5, 4}, {14, 20.5}, {11, 13}}, true); line(p, 11, 13, 20.5, 4); }},
      {"chevron-left", [](QPainterPath& p) { poly(p, {{14.5, 6}, {8.5, 12}, {14.5, 18}}, false); }},
      {"chevron-right", [](QPainterPath& p) { poly(p, {{9.5, 6}, {15.5, 12}, {9.5, 18}}, false); }},
      {"chevron-down", [](QPainterPath& p) { poly(p, {{7, 9.5}, {12, 14.5}, {17, 9.5}}, false); }},
      {"first", [](QPainterPath& p) { line(p, 7, 6, 7, 18); poly(p, {{16, 6}, {10, 12}, {16, 18}}, false); }},
      {"last", [](QPainterPath& p) { line(p, 17, 6, 17, 18); poly(p, {{8, 6}, {14, 12}, {8, 18}}, false); }},
      {"up", [](QPainterPath& p) { line(p, 12, 19, 12, 5.5); poly(p, {{6.5, 11}, {12, 5.5}, {17.5, 11}}, false); }},
      {"user", [](QPainterPath& p) { p.addEllipse(QPointF(12, 8.5), 3.8, 3.8); p.moveTo(4.5, 20); p.cubicTo(5.5, 13.5, 18.5, 13.5, 19.5, 20); }},
      {"check", [](QPainterPath& p) { poly(p, {{5, 12.5}, {10, 17.5}, {19, 7}}, false); }},
      {"info", [](QPainterPath& p) { p.addEllipse(QPointF(12, 12), 9, 9); line(p, 12, 11, 12, 17); line(p, 12, 7.5, 12, 7.6); }},
      {"question", [](QPainterPath& p) {
         p.addEllipse(QPointF(12, 12), 9, 9);
         p.moveTo(9.2, 9.5); p.cubicTo(9.2, 6.2, 14.8, 6.2, 14.8, 9.5); p.cubicTo(14.8, 11.5, 12, 11.6, 12, 14);
         line(p, 12, 16.8, 12, 16.9);
       }},
      {"link", [](QPainterPath& p) {
         p.addRoundedRect(QRectF(3.5, 8.5, 10, 7), 3.5, 3.5); p.addRoundedRect(QRectF(10.5, 8.5, 10, 7), 3.5, 3.5);
       }},
      {"tag", [](QPainterPath& p) { poly(p, {{4, 4}, {12, 4}, {20, 12}, {12, 20}, {4, 12}}, true); p.addEllipse(QPointF(8.5, 8.5), 1.2, 1.2); }},
      {"folder", [](QPainterPath& p) { poly(p, {{3.5, 6}, {9.5, 6}, {11.5, 8}, {20.5, 8}, {20.5, 18.5}, {3.5, 18.5}}, true); }},
      {"film", [](QPainterPath& p) {
         p.addRoundedRect(QRectF(3.5, 5.5, 17, 13), 2, 2); poly(p, {{10, 9}, {15, 12}, {10, 15}}, true);
       }},
  };
  return table;
}

}  // namespace

bool LineIcons::has(const QString& name) { return builders().contains(name); }

QPainterPath LineIcons::path(const QString& name) {
  QPainterPath p;
  const auto it = builders().find(name);
  if (it != builders().end()) (*it)(p);
  return p;
}

void LineIcons::draw(QPainter& p, const QString& name, const QRectF& box, const QColor& colour,
                     double stroke) {
  QTransform tr;
  tr.translate(box.left(), box.top());
  tr.scale(box.width() / 24.0, box.height() / 24.0);
  const QPainterPath scaled = tr.map(path(name));
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(scaled);
  p.restore();
}
