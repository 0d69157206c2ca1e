#pragma once
#include <QImage>

#include "BitmapTable.h"
#include "SkinCanvas.h"

// Every small picture: buttons in each of their states, tabs, links, titles,
// slider parts and the program's icons. All states of one button come from one
// drawing routine with the state as a parameter.
class ButtonPictures {
 public:
  explicit ButtonPictures(const SkinCanvas& canvas) : c(canvas) {}
  bool handles(const QString& recipe) const;
  QImage draw(const BitmapEntry& e) const;  // throws std::runtime_error for an unknown recipe

 private:
  const SkinCanvas& c;
};
