#include "ContactSheet.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int tileWidth = 240;
constexpr int labelHeight = 30;
constexpr int maxPictureHeight = 260;

QSize shownSize(const QImage& img) {
  QSize s = img.size();
  if (s.width() <= 60 && s.height() <= 60) return s * 2;  // small pictures magnified to be judged
  return s.scaled(std::min(s.width(), tileWidth - 8), std::min(s.height(), maxPictureHeight),
                  Qt::KeepAspectRatio);
}

}  // namespace

QImage ContactSheet::sheet() const {
  const int columns = 8;
  QList<int> rowHeights;
  int col = 0, rowH = 0;
  for (const BitmapEntry& e : table.entries()) {
    rowH = std::max(rowH, shownSize(images.value(e.where + "/" + e.id)).height() + labelHeight + 8);
    if (++col == columns) { rowHeights.append(rowH); col = 0; rowH = 0; }
  }
  if (col) rowHeights.append(rowH);
  int total = 0;
  for (int h : rowHeights) total += h;
  QImage out(columns * tileWidth, total, QImage::Format_RGB32);
  out.fill(QColor(0xE4, 0xE9, 0xED));
  QPainter p(&out);
  prepare(p);
  int i = 0, y = 0;
  for (const BitmapEntry& e : table.entries()) {
    const int r = i / columns, x = (i % columns) * tileWidth;
    if (i % columns == 0 && r > 0) y += rowHeights[r - 1];
    const QImage& img = images.value(e.where + "/" + e.id);
    const QSize s = shownSize(img);
    p.drawImage(QRect(x + 4, y + 4, s.width(), s.height()), img);
    c.label(p, QPointF(x + 4, y + s.height() + 18), e.id + "  " + QString::number(e.width) + "×" +
            QString::number(e.height) + "  " + e.state, QColor(0x1C, 0x25, 0x2C), 12, true);
    c.label(p, QPointF(x + 4, y + s.height() + 32), e.shows.left(34), QColor(0x5B, 0x6B, 0x75), 10);
    ++i;
  }
  return out;
}

QStringList ContactSheet::windows() const {
  QStringList names;
  for (const BitmapEntry& e : table.entries())
    for (const auto& [window, pos] : e.at)
      if (pos == QPoint(0, 0) && e.recipeName() == "bg" && !names.contains(window)) names.append(window);
  return names;
}

QImage ContactSheet::preview(const QString& window) const {
  QImage out;
  QPainter p;
  // Backgrounds first (a window may have two, side by side), then everything else.
  for (int pass = 0; pass < 2; ++pass) {
    for (const BitmapEntry& e : table.entries()) {
      if ((e.recipeName() == "bg") != (pass == 0)) continue;
      int placement = 0;
      for (const auto& [name, pos] : e.at) {
        if (name != window) continue;
        QImage img = images.value(e.where + "/" + e.id);
        if (e.recipeName() == "seek-thumb") {  // the slider keys white out
          img = img.convertToFormat(QImage::Format_ARGB32);
          for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
              if (img.pixel(x, y) == qRgb(255, 255, 255)) img.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
        if (out.isNull()) {
          if (pos != QPoint(0, 0)) continue;
          out = QImage(1024, img.height(), QImage::Format_RGB32);
          out.fill(Qt::white);
          p.begin(&out);
          prepare(p);
        }
        p.drawImage(pos, img);
        if (!e.captions.isEmpty())  // what the program draws over it: black, centred
          c.labelCentred(p, QRectF(pos, img.size()), e.captions[std::min<int>(placement, e.captions.size() - 1)],
                         Qt::black, 12);
        ++placement;
      }
    }
  }
  if (out.isNull()) return out;
  p.end();
  int right = 0;
  for (const BitmapEntry& e : table.entries())
    for (const auto& [name, pos] : e.at)
      if (name == window) right = std::max(right, pos.x() + e.width);
  return out.copy(0, 0, right, out.height());
}
