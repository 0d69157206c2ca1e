#pragma once
#include <QImage>

#include "BitmapTable.h"
#include "SkinCanvas.h"

// The large pictures of the resource library: one routine per window, drawn
// around the places where that window puts its controls.
class WindowBackgrounds {
 public:
  explicit WindowBackgrounds(const SkinCanvas& canvas) : c(canvas) {}
  bool handles(const QString& recipe) const { return recipe == "bg"; }
  QImage draw(const BitmapEntry& e) const;  // throws std::runtime_error for an unknown window

 private:
  const SkinCanvas& c;
};
