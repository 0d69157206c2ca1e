#pragma once
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// One picture of bitmaps.tsv: what to draw, how large, where it is shipped.
struct BitmapEntry {
  QString id;        // the number the windows ask for, or "icon-<size>" style names
  int width = 0;
  int height = 0;
  QString where;     // "program" (:/bitmaps), "library" (KemboResource.rcc), "icon" (:/icons)
  QString recipe;    // painter recipe, "name:arg:arg"
  QString state;     // normal, pressed, focused, hover, disabled, selected, alert, "-"
  QString ground;    // what lies under the picture: "title@y", "chrome@y", "surface", "white", "card", "-"
  QList<QPair<QString, QPoint>> at;  // window:x,y placements shown in the previews
  QStringList captions;              // texts the program draws over this picture
  QString window;
  QString shows;

  QString recipeName() const { return recipe.section(':', 0, 0); }
  QString recipeArg(int i) const { return recipe.section(':', i + 1, i + 1); }
};

// The table of every numbered picture; the painter, the build and the tests read it.
class BitmapTable {
 public:
  static BitmapTable load(const QString& path);  // throws std::runtime_error on a malformed row
  const QList<BitmapEntry>& entries() const { return rows; }
  const BitmapEntry* find(const QString& id) const;

 private:
  QList<BitmapEntry> rows;
};
