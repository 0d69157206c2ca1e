#pragma once
#include <QHash>
#include <QImage>
#include <QString>

#include "BitmapTable.h"

// Writes the rendered pictures and the resource collection files that rcc turns
// into the program's resources and into KemboResource.rcc.
class SkinOutputs {
 public:
  explicit SkinOutputs(const QString& outDir) : dir(outDir) {}
  // Writes <where>/<id>.png, bitmaps.qrc (prefixes /bitmaps and /icons) and library.qrc (/library).
  void write(const BitmapTable& table, const QHash<QString, QImage>& images) const;
  void writeText(const QString& relative, const QString& text) const;
  void writeImage(const QString& relative, const QImage& img) const;

 private:
  QString dir;
};
