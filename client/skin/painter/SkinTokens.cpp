#include "SkinTokens.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {

QJsonObject readObject(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("cannot read " + path.toStdString());
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (!doc.isObject())
    throw std::runtime_error(path.toStdString() + ": " + error.errorString().toStdString());
  return doc.object();
}

QColor colour(const QJsonObject& tokens, const char* name) {
  const QString value = tokens.value(QLatin1String(name)).toString();
  const QColor c = QColor::fromString(value);
  if (!c.isValid() || value.size() != 7)
    throw std::runtime_error(std::string("token ") + name + " is not a #RRGGBB colour");
  return c;
}

int number(const QJsonObject& tokens, const char* name) {
  const QJsonValue v = tokens.value(QLatin1String(name));
  if (!v.isDouble()) throw std::runtime_error(std::string("token ") + name + " is not a number");
  return v.toInt();
}

}  // namespace

SkinTokens SkinTokens::load(const QString& path) {
  const QJsonObject t = readObject(path);
  SkinTokens s;
  s.chrome = colour(t, "chrome");
  s.chromeRaised = colour(t, "chrome-raised");
  s.surface = colour(t, "surface");
  s.surfaceAlt = colour(t, "surface-alt");
  s.accent = colour(t, "accent");
  s.accentSoft = colour(t, "accent-soft");
  s.text = colour(t, "text");
  s.textMuted = colour(t, "text-muted");
  s.textOnChrome = colour(t, "text-on-chrome");
  s.ok = colour(t, "ok");
  s.warn = colour(t, "warn");
  s.error = colour(t, "error");
  s.key = colour(t, "key");
  s.fontFamily = t.value("font-family").toString();
  if (s.fontFamily.isEmpty()) throw std::runtime_error("token font-family is empty");
  s.typeBody = number(t, "type-body");
  s.typeTitle = number(t, "type-title");
  s.typeCaption = number(t, "type-caption");
  s.radiusControl = number(t, "radius-control");
  s.radiusCard = number(t, "radius-card");
  return s;
}

QString SkinTokens::css(const QString& path) {
  const QJsonObject t = readObject(path);
  QString out = "/* Generated from client/skin/tokens.json at build time; edit that file instead. */\n:root {\n";
  for (auto it = t.begin(); it != t.end(); ++it) {
    QString value = it.value().isDouble() ? QString::number(it.value().toInt()) + "px"
                                          : it.value().toString();
    if (it.key() == "font-family") value = "\"" + value + "\", sans-serif";
    out += "  --" + it.key() + ": " + value + ";\n";
  }
  return out + "}\n";
}
