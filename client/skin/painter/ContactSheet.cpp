#include "ContactSheet.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int tileWidth = 240;
constexpr int labelHeight = 40;
constexpr int maxPictureHeight = 260;

QSize shownSize(const QImage& img) {
  QSize s = img.size();
  if (s.width() <= 60 && s.height() <= 60) return s * 2;  // small pictures magnified to be judged
  return s.scaled(std::min(s.width(), tileWidth - 8), std::min(s.height(), maxPictureHeight),
                  Qt::KeepAspectRatio);
}

}  // namespace

QList<QList<const BitmapEntry*>> ContactSheet::rows() const {
  const int columns = 8;
  QList<QList<const BitmapEntry*>> out;
  for (const BitmapEntry& e : table.entries()) {
    if (out.isEmpty() || out.last().size() == columns) out.append(QList<const BitmapEntry*>());
    out.last().append(&e);
  }
  return out;
}

int ContactSheet::rowHeight(const QList<const BitmapEntry*>& row) const {
  int h = 0;
  for (const BitmapEntry* e : row)
    h = std::max(h, shownSize(images.value(e->where + "/" + e->id)).height() + labelHeight + 8);
  return h;
}

QImage ContactSheet::render(const QList<QList<const BitmapEntry*>>& rowsToDraw) const {
  int total = 0;
  for (const auto& row : rowsToDraw) total += rowHeight(row);
  QImage out(8 * tileWidth, total, QImage::Format_RGB32);
  out.fill(QColor(0xE4, 0xE9, 0xED));
  QPainter p(&out);
  prepare(p);
  int y = 0;
  for (const auto& row : rowsToDraw) {
    int x = 0;
    for (const BitmapEntry* e : row) {
      const QImage& img = images.value(e->where + "/" + e->id);
      const QSize s = shownSize(img);
      p.drawImage(QRect(x + 4, y + 4, s.width(), s.height()), img);
      c.label(p, QPointF(x + 4, y + s.height() + 20), e->id + "  " + QString::number(e->width) + "×" +
              QString::number(e->height) + "  " + e->state, QColor(0x1C, 0x25, 0x2C), 12, true);
      c.label(p, QPointF(x + 4, y + s.height() + 34), e->shows.left(34), QColor(0x5B, 0x6B, 0x75), 10);
      x += tileWidth;
    }
    y += rowHeight(row);
  }
  return out;
}

QImage ContactSheet::sheet() const { return render(rows()); }

QList<QImage> ContactSheet::pages(int maxHeight) const {
  QList<QImage> out;
  QList<QList<const BitmapEntry*>> page;
  int height = 0;
  for (const auto& row : rows()) {
    if (!page.isEmpty() && height + rowHeight(row) > maxHeight) {
      out.append(render(page));
      page.clear();
      height = 0;
    }
    page.append(row);
    height += rowHeight(row);
  }
  if (!page.isEmpty()) out.append(render(page));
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
      for (int placement = 0; placement < e.at.size(); ++placement) {
        const auto& [name, pos] = e.at[placement];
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

QImage ContactSheet::fullWidth() const {
  const QImage left = preview("main"), right = preview("player");
  if (left.isNull() || right.isNull()) return {};
  QImage out(left.width() + right.width(), std::max(left.height(), right.height()), QImage::Format_RGB32);
  QPainter p(&out);
  p.drawImage(0, 0, left);
  p.drawImage(left.width(), 0, right);
  return out;
}
