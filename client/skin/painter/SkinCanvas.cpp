#include "SkinCanvas.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QFontDatabase>
#include <algorithm>
#include <stdexcept>

QImage blankImage(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

void prepare(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QColor SkinCanvas::mix(const QColor& a, const QColor& b, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  auto m = [amount](int x, int y) { return int(x + (y - x) * amount + 0.5); };
  return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()));
}

QColor SkinCanvas::chromeAt(int y) const {
  if (y < titleHeight) return mix(t.chromeRaised, t.chrome, double(std::max(y, 0)) / titleHeight);
  return mix(t.chrome, darker(t.chrome, 0.22), double(y - titleHeight) / (windowHeight - titleHeight));
}

QColor SkinCanvas::cardColour() const { return darker(t.chrome, 0.38); }

void SkinCanvas::fillChrome(QPainter& p, const QRect& r, int originY) const {
  for (int y = r.top(); y <= r.bottom(); ++y)
    p.fillRect(QRect(r.left(), y, r.width(), 1), chromeAt(originY + y - r.top()));
}

QColor SkinCanvas::groundColour(const QString& ground) const {
  const QString kind = ground.section('@', 0, 0);
  if (kind == "title" || kind == "chrome") return chromeAt(ground.section('@', 1).toInt() + 8);
  if (kind == "surface") return t.surface;
  if (kind == "white") return Qt::white;
  if (kind == "alt") return t.surfaceAlt;
  if (kind == "card") return cardColour();
  return Qt::transparent;
}

void SkinCanvas::fillGround(QPainter& p, const QRect& r, const QString& ground) const {
  const QString kind = ground.section('@', 0, 0);
  if (kind == "title" || kind == "chrome") {
    fillChrome(p, r, ground.section('@', 1).toInt());
    return;
  }
  if (kind == "-" || kind.isEmpty()) return;
  p.fillRect(r, groundColour(ground));
}

void SkinCanvas::card(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border,
                      double radius) const {
  p.save();
  p.setPen(border.isValid() ? QPen(border, 1.0) : Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.restore();
}

void SkinCanvas::socket(QPainter& p, const QRect& inner) const {
  // The edit control paints its own white box over `inner`; the frame around it is ours.
  card(p, QRectF(inner).adjusted(-3, -3, 3, 3), Qt::white, mix(t.surfaceAlt, t.text, 0.18),
       t.radiusControl);
}

QFont SkinCanvas::font(int px, bool bold) const {
  QFont f(t.fontFamily);
  f.setPixelSize(px);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferVerticalHinting);
  return f;
}

int SkinCanvas::textWidth(const QString& text, int px, bool bold) const {
  return QFontMetrics(font(px, bold)).horizontalAdvance(text);
}

void SkinCanvas::label(QPainter& p, const QPointF& baseline, const QString& text, const QColor& c,
                       int px, bool bold) const {
  p.save();
  p.setFont(font(px, bold));
  p.setPen(c);
  p.drawText(baseline, text);
  p.restore();
}

void SkinCanvas::labelCentred(QPainter& p, const QRectF& r, const QString& text, const QColor& c,
                              int px, bool bold) const {
  p.save();
  p.setFont(font(px, bold));
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, text);
  p.restore();
}

void SkinCanvas::titleText(QPainter& p, int x, int baselineY, const QString& text) const {
  label(p, QPointF(x, baselineY), text, t.textOnChrome, t.typeTitle, true);
}

void SkinCanvas::hairline(QPainter& p, int x1, int x2, int y, const QColor& c) const {
  p.fillRect(QRect(x1, y, x2 - x1, 1), c);
}

void SkinCanvas::requireFont() const {
  // A fallback font would put boxes where the captions' glyphs belong.
  if (!QFontDatabase::families().contains(t.fontFamily))
    throw std::runtime_error("font \"" + t.fontFamily.toStdString() + "\" is not installed (fonts-noto-cjk)");
}

void SkinCanvas::mark(QPainter& p, const QRectF& r, const QColor& ink, bool withPlate) const {
  // The program's mark: an accent "K" whose arm is a play triangle, on a chrome plate.
  const double s = r.width();
  p.save();
  if (withPlate) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.chrome);
    p.drawRoundedRect(r, s * 0.22, s * 0.22);
  }
  p.setPen(QPen(ink, std::max(1.6, s * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double x0 = r.left() + s * 0.30, top = r.top() + s * 0.24, bottom = r.top() + s * 0.76;
  p.drawLine(QPointF(x0, top), QPointF(x0, bottom));
  QPainterPath arm;
  arm.moveTo(x0 + s * 0.10, r.top() + s * 0.5);
  arm.lineTo(r.left() + s * 0.74, top);
  arm.lineTo(r.left() + s * 0.74, bottom);
  arm.closeSubpath();
  p.setBrush(ink);
  p.drawPath(arm);
  p.restore();
}
