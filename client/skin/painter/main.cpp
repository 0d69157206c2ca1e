// kembo-skin-painter: renders every picture listed in bitmaps.tsv from the
// drawing code of this folder and the colours of tokens.json.
//   kembo-skin-painter <tokens.json> <bitmaps.tsv> <out dir> [--css <file>] [--sheets]
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <cstdio>
#include <stdexcept>

#include "BitmapTable.h"
#include "ButtonPictures.h"
#include "ContactSheet.h"
#include "SkinCanvas.h"
#include "SkinOutputs.h"
#include "SkinTokens.h"
#include "WindowBackgrounds.h"

namespace {

QHash<QString, QImage> renderAll(const SkinCanvas& canvas, const BitmapTable& table) {
  const ButtonPictures buttons(canvas);
  const WindowBackgrounds backgrounds(canvas);
  QHash<QString, QImage> images;
  for (const BitmapEntry& e : table.entries()) {
    QImage img = backgrounds.handles(e.recipeName()) ? backgrounds.draw(e) : buttons.draw(e);
    if (img.size() != QSize(e.width, e.height))
      throw std::runtime_error("picture " + e.id.toStdString() + " came out at the wrong size");
    // Opaque pictures are stored without alpha: the windows blit them as they are.
    if (e.where != "icon" && e.recipeName() != "app-icon") img = img.convertToFormat(QImage::Format_RGB32);
    images.insert(e.where + "/" + e.id, img);
  }
  return images;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a GUI application; no display is wanted at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: kembo-skin-painter <tokens.json> <bitmaps.tsv> <out dir> [--css <file>] [--sheets]\n");
    return 2;
  }
  try {
    const SkinTokens tokens = SkinTokens::load(args[1]);
    const BitmapTable table = BitmapTable::load(args[2]);
    const SkinCanvas canvas(tokens);
    canvas.requireFont();
    const SkinOutputs out(args[3]);
    const QHash<QString, QImage> images = renderAll(canvas, table);
    out.write(table, images);
    const int css = args.indexOf("--css");
    if (css > 0 && css + 1 < args.size()) out.writeText(args[css + 1], SkinTokens::css(args[1]));
    if (args.contains("--sheets")) {
      const ContactSheet sheets(canvas, table, images);
      out.writeImage("sheets/contact-sheet.png", sheets.sheet());
      const QList<QImage> pages = sheets.pages(1000);
      for (int i = 0; i < pages.size(); ++i)
        out.writeImage(QString("sheets/contact-sheet-%1.png").arg(i + 1), pages[i]);
      for (const QString& window : sheets.windows())
        out.writeImage("sheets/window-" + window + ".png", sheets.preview(window));
      out.writeImage("sheets/window-full.png", sheets.fullWidth());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kembo-skin-painter: %s\n", e.what());
    return 1;
  }
  return 0;
}
