#include "ButtonPictures.h"

#include <QHash>
#include <QPainterPath>
#include <functional>
#include <stdexcept>

#include "LineIcons.h"

namespace {

enum class State { Normal, Pressed, Focused, Hover, Disabled, Selected, Alert };

State parseState(const QString& s) {
  static const QHash<QString, State> names = {
      {"normal", State::Normal}, {"pressed", State::Pressed}, {"focused", State::Focused},
      {"hover", State::Hover},   {"disabled", State::Disabled}, {"selected", State::Selected},
      {"alert", State::Alert},   {"-", State::Normal}};
  if (!names.contains(s)) throw std::runtime_error("unknown state " + s.toStdString());
  return names.value(s);
}

// What a face looks like in one state; content is drawn by the recipe on top.
struct Face {
  QColor fill;    // invalid: no face, the ground shows
  QColor border;  // invalid: none
  QColor ink;     // icon and text colour
  int shift = 0;  // pressed content moves down one pixel
  bool ring = false;
  QColor ringColour;  // invalid: the accent
};

using Content = std::function<void(QPainter&, const QRectF&, const QColor&)>;

struct Ctx {
  const SkinCanvas& c;
  const BitmapEntry& e;
  State state;
  QImage img;
  const SkinTokens& t() const { return c.tokens(); }
  QColor ground() const { return c.groundColour(e.ground); }
};

// Draws ground, face, content and focus ring; disabled is the normal look at 40 %.
QImage render(Ctx& x, double radius, const Face& face, const Content& content) {
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  const QRect all(0, 0, x.e.width, x.e.height);
  x.c.fillGround(p, all, x.e.ground);
  if (x.state == State::Disabled) p.setOpacity(0.4);
  if (face.fill.isValid() || face.border.isValid())
    x.c.card(p, all, face.fill.isValid() ? face.fill : Qt::transparent, face.border, radius);
  if (content) content(p, QRectF(all).translated(0, face.shift), face.ink);
  if (face.ring) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(face.ringColour.isValid() ? face.ringColour : x.t().accent, 2.0));
    p.drawRoundedRect(QRectF(all).adjusted(1, 1, -1, -1), radius, radius);
  }
  p.end();
  return img;
}

// A button that sits on dark chrome (title strips, frame, player card).
Face chromeFace(const Ctx& x, bool danger = false) {
  const QColor g = x.ground();
  Face f;
  f.ink = SkinCanvas::mix(x.t().textOnChrome, g, 0.15);
  switch (x.state) {
    case State::Hover:
      f.fill = danger ? x.t().error : SkinCanvas::lighter(g, 0.08);
      f.ink = danger ? QColor(Qt::white) : x.t().textOnChrome;
      break;
    case State::Pressed:
      f.fill = danger ? SkinCanvas::darker(x.t().error, 0.1) : SkinCanvas::darker(g, 0.10);
      f.ink = danger ? QColor(Qt::white) : x.t().textOnChrome;
      f.shift = 1;
      break;
    case State::Focused: f.ring = true; break;
    case State::Selected: f.ink = x.t().accent; break;
    case State::Alert: f.ink = x.t().accent; f.fill = SkinCanvas::lighter(g, 0.08); break;
    default: break;
  }
  return f;
}

// A button that sits on the light surface of a dialog or page.
Face lightFace(const Ctx& x, bool plain) {
  Face f;
  f.ink = x.t().text;
  const QColor border = SkinCanvas::mix(x.t().surfaceAlt, x.t().text, 0.18);
  if (!plain) { f.fill = Qt::white; f.border = border; }
  switch (x.state) {
    case State::Hover:
    case State::Alert:
      f.fill = x.t().accentSoft;
      f.border = SkinCanvas::mix(x.t().accentSoft, x.t().accent, 0.45);
      if (plain) f.ink = x.t().accent;
      break;
    case State::Pressed:
      f.fill = SkinCanvas::darker(x.t().surfaceAlt, 0.10);
      f.border = SkinCanvas::darker(border, 0.10);
      f.shift = 1;
      break;
    case State::Focused: f.ring = true; break;
    default: break;
  }
  return f;
}

// A primary button: accent plate, white content.
Face accentFace(const Ctx& x) {
  Face f;
  f.ink = Qt::white;
  f.fill = x.t().accent;
  if (x.state == State::Hover) f.fill = SkinCanvas::lighter(x.t().accent, 0.12);
  if (x.state == State::Pressed) { f.fill = SkinCanvas::darker(x.t().accent, 0.10); f.shift = 1; }
  if (x.state == State::Focused) { f.ring = true; f.ringColour = x.t().accentSoft; }  // accent on accent would vanish
  return f;
}

Content iconContent(const QString& icon, double size) {
  return [icon, size](QPainter& p, const QRectF& r, const QColor& ink) {
    LineIcons::draw(p, icon, QRectF(r.center().x() - size / 2, r.center().y() - size / 2, size, size), ink);
  };
}

Content textContent(const SkinCanvas& c, const QString& text, int px, bool bold = false) {
  return [&c, text, px, bold](QPainter& p, const QRectF& r, const QColor& ink) {
    c.labelCentred(p, r, text, ink, px, bold);
  };
}

// Icon at the left, text after it, the pair centred.
Content iconTextContent(const SkinCanvas& c, const QString& icon, const QString& text, int px) {
  return [&c, icon, text, px](QPainter& p, const QRectF& r, const QColor& ink) {
    const double icon16 = 16, gap = 4;
    const double w = icon16 + gap + c.textWidth(text, px);
    const double x0 = r.center().x() - w / 2;
    LineIcons::draw(p, icon, QRectF(x0, r.center().y() - icon16 / 2, icon16, icon16), ink);
    c.label(p, QPointF(x0 + icon16 + gap, r.center().y() + px * 0.38), text, ink, px);
  };
}

void requireFits(const SkinCanvas& c, const BitmapEntry& e, const QString& text, int px, int pad) {
  if (c.textWidth(text, px) + pad > e.width)
    throw std::runtime_error("text \"" + text.toStdString() + "\" does not fit picture " + e.id.toStdString());
}

using Recipe = std::function<QImage(Ctx&)>;

// "caption:<icon>" or "caption:<icon>:on" for a switched-on toggle, accent in every state.
QImage captionButton(Ctx& x) {
  const bool danger = x.e.recipeArg(0) == "close";
  Face f = chromeFace(x, danger);
  if (x.e.recipeArg(1) == "on") f.ink = x.t().accent;
  return render(x, 3, f, iconContent(x.e.recipeArg(0), x.e.height));
}

QImage appMenu(Ctx& x) {
  Face f = chromeFace(x);
  return render(x, 4, f, [&x](QPainter& p, const QRectF& r, const QColor& ink) {
    x.c.mark(p, QRectF(r.left() + 2, r.top() + 2, 16, 16), x.t().accent, false);
    LineIcons::draw(p, "chevron-down", QRectF(r.right() - 9, r.top() + 6, 8, 8), ink, 1.2);
  });
}

QImage panelToggle(Ctx& x) {
  Face f = chromeFace(x);
  if (!f.fill.isValid()) f.fill = x.t().chromeRaised;
  if (x.state == State::Hover) f.ink = x.t().accent;
  return render(x, 3, f, iconContent(x.e.recipeArg(0) == "left" ? "chevron-left" : "chevron-right", 12));
}

QImage searchButton(Ctx& x) {
  const Face f = accentFace(x);
  return render(x, x.t().radiusCard, f, iconContent("search", 22));
}

QImage lightIcon(Ctx& x) {
  Face f = lightFace(x, true);
  Content icon = iconContent(x.e.recipeArg(0), 20);
  if (x.state != State::Alert) return render(x, x.t().radiusControl, f, icon);
  return render(x, x.t().radiusControl, f, [&x, icon](QPainter& p, const QRectF& r, const QColor& ink) {
    icon(p, r, ink);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(x.t().accent);
    p.drawEllipse(QPointF(r.right() - 5, r.top() + 5), 3.5, 3.5);
  });
}

QImage textButton(Ctx& x) {
  for (const QString& caption : x.e.captions) requireFits(x.c, x.e, caption, x.t().typeBody, 10);
  return render(x, x.t().radiusControl, lightFace(x, false), nullptr);
}

QImage pagingButton(Ctx& x) {
  requireFits(x.c, x.e, x.e.recipeArg(0), x.t().typeCaption, 8);
  return render(x, x.t().radiusControl, lightFace(x, false), textContent(x.c, x.e.recipeArg(0), x.t().typeCaption));
}

QImage link(Ctx& x) {
  for (const QString& caption : x.e.captions) requireFits(x.c, x.e, caption, x.t().typeBody, 0);
  Face f;
  return render(x, 0, f, nullptr);
}

QImage tab(Ctx& x) {
  for (const QString& caption : x.e.captions) requireFits(x.c, x.e, caption, x.t().typeBody, 8);
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  x.c.fillGround(p, img.rect(), x.e.ground);
  const bool selected = x.state == State::Selected;
  QColor fill = selected ? x.t().surface : x.t().surfaceAlt;
  if (x.state == State::Hover) fill = SkinCanvas::mix(x.t().surfaceAlt, x.t().surface, 0.6);
  QPainterPath shape;
  const QRectF r(1, selected ? 0 : 2, x.e.width - 2, x.e.height + 6);
  shape.addRoundedRect(r, 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(shape);
  if (selected) {
    p.setClipPath(shape);
    p.fillRect(QRectF(1, 0, x.e.width - 2, 3), x.t().accent);
  }
  return img;
}

QImage categoryTitle(Ctx& x) {
  const QString text = x.e.recipeArg(0);
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  x.c.fillGround(p, img.rect(), x.e.ground);
  p.fillRect(QRect(0, 6, 3, x.e.height - 12), x.t().accent);
  x.c.label(p, QPointF(11, x.e.height / 2.0 + x.t().typeTitle * 0.38), text, x.t().text, x.t().typeTitle, true);
  x.c.hairline(p, 0, x.e.width, x.e.height - 1, x.t().surfaceAlt);
  return img;
}

QImage subjectHeader(Ctx& x) {
  const bool hover = x.state == State::Hover;
  Face f;
  f.fill = hover ? x.t().accentSoft : SkinCanvas::mix(x.t().surfaceAlt, x.t().surface, 0.45);
  f.ink = x.t().text;
  const QString text = x.e.recipeArg(0);
  requireFits(x.c, x.e, text, x.t().typeBody, 24);
  return render(x, x.t().radiusControl, f, [&x, text, hover](QPainter& p, const QRectF& r, const QColor& ink) {
    x.c.label(p, QPointF(r.left() + 10, r.center().y() + x.t().typeBody * 0.38), text, ink, x.t().typeBody, true);
    LineIcons::draw(p, "chevron-down", QRectF(r.right() - 18, r.center().y() - 7, 14, 14),
                    hover ? x.t().accent : x.t().textMuted);
  });
}

QImage menuText(Ctx& x) {
  const QString text = x.e.recipeArg(0);
  requireFits(x.c, x.e, text, x.t().typeBody, 12);
  return render(x, x.t().radiusControl, chromeFace(x), textContent(x.c, text, x.t().typeBody));
}

QImage action(Ctx& x) {
  requireFits(x.c, x.e, x.e.recipeArg(1), x.t().typeBody, 28);
  Face f = chromeFace(x);
  if (!f.fill.isValid()) f.border = SkinCanvas::lighter(x.ground(), 0.10);
  return render(x, x.t().radiusControl, f, iconTextContent(x.c, x.e.recipeArg(0), x.e.recipeArg(1), x.t().typeBody));
}

QImage transport(Ctx& x) {
  return render(x, x.e.width / 2.0, chromeFace(x), iconContent(x.e.recipeArg(0), 20));
}

// The big round play/pause button: accent disc, white glyph.
QImage transportMain(Ctx& x) {
  const Face f = accentFace(x);
  return render(x, x.e.width / 2.0, f, iconContent(x.e.recipeArg(0), 20));
}

QImage sendButton(Ctx& x) {
  const Face f = accentFace(x);
  requireFits(x.c, x.e, x.e.recipeArg(0), x.t().typeBody, 30);
  return render(x, x.t().radiusControl, f, iconTextContent(x.c, "send", x.e.recipeArg(0), x.t().typeBody));
}

// Seek bar track (thumb-high); "filled" is the played part, identical outside the rail.
QImage seekTrack(Ctx& x) {
  const bool filled = x.e.recipeArg(0) == "filled";
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  x.c.fillGround(p, img.rect(), x.e.ground);
  const double mid = x.e.height / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(filled ? x.t().accent : SkinCanvas::lighter(x.ground(), 0.16));
  p.drawRect(QRectF(0, mid - 2, x.e.width, 4));
  return img;
}

// Thumb: drawn with white as the key colour, so the corners are pure white.
QImage seekThumb(Ctx& x) {
  QImage img = blankImage(x.e.width, x.e.height);
  img.fill(Qt::white);
  QPainter p(&img);
  prepare(p);
  const QRectF disc(0.5, 0.5, x.e.width - 1, x.e.height - 1);
  // Anti-aliased edge pixels blend towards the rail, never towards the key.
  QImage under = blankImage(x.e.width, x.e.height);
  under.fill(SkinCanvas::lighter(x.c.cardColour(), 0.16));
  QPainter u(&under);
  prepare(u);
  u.setPen(QPen(x.t().accent, 2));
  u.setBrush(x.state == State::Hover ? x.t().accentSoft : x.t().textOnChrome);
  u.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
  u.end();
  QPainterPath clip;
  clip.addEllipse(disc.adjusted(-0.5, -0.5, 0.5, 0.5));
  p.setClipPath(clip);
  p.drawImage(0, 0, under);
  p.end();
  return img;
}

// Volume wedge; the filled picture differs from the background only inside the wedge.
QImage volumeTrack(Ctx& x) {
  const bool filled = x.e.recipeArg(0) == "filled";
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  x.c.fillGround(p, img.rect(), x.e.ground);
  QPainterPath wedge;
  wedge.moveTo(6, 17);
  wedge.lineTo(72, 17);
  wedge.lineTo(72, 7);
  wedge.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(filled ? x.t().accent : SkinCanvas::lighter(x.ground(), 0.16));
  p.drawPath(wedge);
  return img;
}

QImage knob(Ctx& x) {
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  x.c.fillGround(p, img.rect(), x.e.ground);
  p.setPen(QPen(SkinCanvas::darker(x.c.cardColour(), 0.3), 1));
  p.setBrush(x.state == State::Hover ? x.t().accent : x.t().textOnChrome);
  p.drawRoundedRect(QRectF(0.5, 0.5, x.e.width - 1, x.e.height - 1), 3, 3);
  return img;
}

QImage appIcon(Ctx& x) {
  QImage img = blankImage(x.e.width, x.e.height);
  QPainter p(&img);
  prepare(p);
  const bool offline = x.e.recipeArg(0) == "offline";
  const double s = x.e.width;
  const double inset = s >= 48 ? s * 0.06 : 0;
  x.c.mark(p, QRectF(inset, inset, s - 2 * inset, s - 2 * inset), offline ? x.t().textMuted : x.t().accent, true);
  return img;
}

const QHash<QString, Recipe>& recipes() {
  static const QHash<QString, Recipe> table = {
      {"caption", captionButton},   {"appmenu", appMenu},         {"toggle", panelToggle},
      {"search", searchButton},     {"light-icon", lightIcon},    {"text-button", textButton},
      {"paging", pagingButton},     {"link", link},               {"tab", tab},
      {"category-title", categoryTitle}, {"subject", subjectHeader}, {"menu-text", menuText},
      {"action", action},           {"transport", transport},     {"transport-main", transportMain},
      {"send", sendButton},         {"seek-track", seekTrack},    {"seek-thumb", seekThumb},
      {"volume-track", volumeTrack}, {"knob", knob},              {"app-icon", appIcon},
  };
  return table;
}

}  // namespace

bool ButtonPictures::handles(const QString& recipe) const { return recipes().contains(recipe); }

QImage ButtonPictures::draw(const BitmapEntry& e) const {
  const auto it = recipes().find(e.recipeName());
  if (it == recipes().end()) throw std::runtime_error("unknown recipe " + e.recipe.toStdString());
  Ctx x{c, e, parseState(e.state), {}};
  return (*it)(x);
}
