#include "SkinOutputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace {

QString qrcPrefix(const QString& where) {
  if (where == "library") return "/library";
  if (where == "icon") return "/icons";
  return "/bitmaps";
}

QString qrc(const BitmapTable& table, bool library) {
  QHash<QString, QString> sections;
  for (const BitmapEntry& e : table.entries()) {
    if ((e.where == "library") != library) continue;
    sections[qrcPrefix(e.where)] += QString("    <file alias=\"%1.png\">%2/%1.png</file>\n").arg(e.id, e.where);
  }
  QString out = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n";
  QStringList prefixes = sections.keys();
  prefixes.sort();
  for (const QString& prefix : prefixes)
    out += "  <qresource prefix=\"" + prefix + "\">\n" + sections[prefix] + "  </qresource>\n";
  return out + "</RCC>\n";
}

}  // namespace

void SkinOutputs::writeText(const QString& relative, const QString& text) const {
  const QString path = QFileInfo(relative).isAbsolute() ? relative : dir + "/" + relative;
  QDir().mkpath(QFileInfo(path).path());
  // Only rewrite when the content changed, so rcc and the compiler are not rerun for nothing.
  QFile old(path);
  if (old.open(QIODevice::ReadOnly) && old.readAll() == text.toUtf8()) return;
  old.close();
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
    throw std::runtime_error("cannot write " + path.toStdString());
}

void SkinOutputs::writeImage(const QString& relative, const QImage& img) const {
  const QString path = dir + "/" + relative;
  QDir().mkpath(QFileInfo(path).path());
  if (!img.save(path, "PNG")) throw std::runtime_error("cannot write " + path.toStdString());
}

void SkinOutputs::write(const BitmapTable& table, const QHash<QString, QImage>& images) const {
  for (const BitmapEntry& e : table.entries())
    writeImage(e.where + "/" + e.id + ".png", images.value(e.where + "/" + e.id));
  writeText("bitmaps.qrc", qrc(table, false));
  writeText("library.qrc", qrc(table, true));
}
