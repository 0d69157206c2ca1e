#include "BitmapTable.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <stdexcept>

namespace {

constexpr int columnCount = 11;

QList<QPair<QString, QPoint>> parsePlacements(const QString& text) {
  QList<QPair<QString, QPoint>> out;
  for (const QString& item : text.split(' ', Qt::SkipEmptyParts)) {
    if (item == "-") continue;
    const QString window = item.section(':', 0, 0);
    const QStringList xy = item.section(':', 1).split(',');
    if (xy.size() != 2) throw std::runtime_error("bad placement " + item.toStdString());
    out.append({window, QPoint(xy[0].toInt(), xy[1].toInt())});
  }
  return out;
}

BitmapEntry parseRow(const QStringList& f, int lineNo) {
  if (f.size() != columnCount)
    throw std::runtime_error("bitmaps.tsv line " + std::to_string(lineNo) + ": expected " +
                             std::to_string(columnCount) + " tab-separated columns");
  BitmapEntry e;
  e.id = f[0];
  e.width = f[1].toInt();
  e.height = f[2].toInt();
  e.where = f[3];
  e.recipe = f[4];
  e.state = f[5];
  e.ground = f[6];
  e.at = parsePlacements(f[7]);
  if (f[8] != "-") e.captions = f[8].split('|');
  e.window = f[9];
  e.shows = f[10];
  if (e.width <= 0 || e.height <= 0)
    throw std::runtime_error("bitmaps.tsv line " + std::to_string(lineNo) + ": bad size");
  if (e.where != "program" && e.where != "library" && e.where != "icon")
    throw std::runtime_error("bitmaps.tsv line " + std::to_string(lineNo) + ": bad where");
  return e;
}

}  // namespace

BitmapTable BitmapTable::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw std::runtime_error("cannot read " + path.toStdString());
  QTextStream in(&file);
  BitmapTable table;
  QSet<QString> seen;
  int lineNo = 0;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    ++lineNo;
    if (line.isEmpty() || line.startsWith('#') || line.startsWith("id\t")) continue;
    BitmapEntry e = parseRow(line.split('\t'), lineNo);
    // Program and library pictures share one number space (the windows ask by number only).
    const QString key = (e.where == "icon" ? "icon/" : "bitmap/") + e.id;
    if (seen.contains(key)) throw std::runtime_error("duplicate id " + key.toStdString());
    seen.insert(key);
    table.rows.append(std::move(e));
  }
  return table;
}

const BitmapEntry* BitmapTable::find(const QString& id) const {
  for (const BitmapEntry& e : rows)
    if (e.id == id) return &e;
  return nullptr;
}
