#pragma once
#include <QHash>
#include <QImage>
#include <QString>

#include "BitmapTable.h"
#include "SkinCanvas.h"

// Pictures for people: every picture with its id on one sheet, and each window
// put together from its background and the buttons at their places.
class ContactSheet {
 public:
  ContactSheet(const SkinCanvas& canvas, const BitmapTable& table, const QHash<QString, QImage>& images)
      : c(canvas), table(table), images(images) {}
  QImage sheet() const;
  QList<QImage> pages(int maxHeight) const;  // the same sheet cut to screen-sized pages
  QImage preview(const QString& window) const;  // null when no background sits at window:0,0
  QStringList windows() const;
  QImage fullWidth() const;  // the main window at 1024: its left part and the player panel

 private:
  QList<QList<const BitmapEntry*>> rows() const;
  int rowHeight(const QList<const BitmapEntry*>& row) const;
  QImage render(const QList<QList<const BitmapEntry*>>& rowsToDraw) const;

  const SkinCanvas& c;
  const BitmapTable& table;
  const QHash<QString, QImage>& images;
};
