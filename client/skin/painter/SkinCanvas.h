#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "SkinTokens.h"

// The few shapes every picture is built from. Chrome is a function of the
// absolute y inside a window, so a button cut for a place on a title strip or a
// frame matches the background under it pixel for pixel.
class SkinCanvas {
 public:
  explicit SkinCanvas(const SkinTokens& tokens) : t(tokens) {}

  const SkinTokens& tokens() const { return t; }

  static constexpr int titleHeight = 30;
  static constexpr int windowHeight = 738;

  QColor chromeAt(int y) const;        // title strip gradient, then the frame's slow fall
  QColor cardColour() const;           // the player's dark card
  static QColor mix(const QColor& a, const QColor& b, double amount);  // amount of b
  static QColor lighter(const QColor& c, double amount) { return mix(c, Qt::white, amount); }
  static QColor darker(const QColor& c, double amount) { return mix(c, Qt::black, amount); }

  // Ground "title@7", "chrome@39", "surface", "white", "card", "alt", "-".
  void fillGround(QPainter& p, const QRect& r, const QString& ground) const;
  QColor groundColour(const QString& ground) const;  // representative colour (middle row)

  void fillChrome(QPainter& p, const QRect& r, int originY) const;  // rows at absolute y
  void card(QPainter& p, const QRectF& r, const QColor& fill, const QColor& border, double radius) const;
  void socket(QPainter& p, const QRect& inner) const;  // the framed white well of an edit box
  void titleText(QPainter& p, int x, int baselineY, const QString& text) const;
  void label(QPainter& p, const QPointF& baseline, const QString& text, const QColor& c, int px,
             bool bold = false) const;
  void labelCentred(QPainter& p, const QRectF& r, const QString& text, const QColor& c, int px,
                    bool bold = false) const;
  QFont font(int px, bool bold = false) const;
  int textWidth(const QString& text, int px, bool bold = false) const;

  void requireFont() const;  // throws std::runtime_error when the token's font is missing
  // The program's mark in `r` (square), optionally on its chrome plate.
  void mark(QPainter& p, const QRectF& r, const QColor& ink, bool withPlate) const;
  // A divider line one pixel high.
  void hairline(QPainter& p, int x1, int x2, int y, const QColor& c) const;

 private:
  const SkinTokens& t;
};

// An ARGB image with an antialiasing painter ready on it.
QImage blankImage(int w, int h);
void prepare(QPainter& p);
