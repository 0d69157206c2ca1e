// The built pictures against their table: every id present at its size, no
// stray key colour, and each button matching the background where it sits.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QResource>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdlib>

namespace {

struct Row {
  QString id, where, recipe, state, ground;
  int width = 0, height = 0;
  QList<QPair<QString, QPoint>> at;
};

QList<Row> readTable() {
  QFile f(KEMBO_SKIN_TABLE);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  QTextStream in(&f);
  QList<Row> rows;
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith("id\t")) continue;
    const QStringList c = line.split('\t');
    if (c.size() != 11) {
      ADD_FAILURE() << "malformed row: " << line.toStdString();
      continue;
    }
    Row r{c[0], c[3], c[4], c[5], c[6], c[1].toInt(), c[2].toInt(), {}};
    for (const QString& item : c[7].split(' ', Qt::SkipEmptyParts)) {
      if (item == "-") continue;
      const QStringList xy = item.section(':', 1).split(',');
      r.at.append({item.section(':', 0, 0), QPoint(xy[0].toInt(), xy[1].toInt())});
    }
    rows.append(r);
  }
  return rows;
}

QString resourcePath(const Row& r) {
  const QString prefix = r.where == "library" ? ":/library/" : r.where == "icon" ? ":/icons/" : ":/bitmaps/";
  return prefix + r.id + ".png";
}

class SkinPictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(QResource::registerResource(QString(KEMBO_STAGE_DIR) + "/KemboResource.rcc"))
        << "KemboResource.rcc is not staged";
  }
  QList<Row> rows = readTable();

  QImage load(const Row& r) { return QImage(resourcePath(r)); }
};

TEST_F(SkinPictures, EveryTabledPictureIsBuiltAtItsSize) {
  ASSERT_GT(rows.size(), 100);
  for (const Row& r : rows) {
    const QImage img = load(r);
    ASSERT_FALSE(img.isNull()) << "missing " << resourcePath(r).toStdString();
    EXPECT_EQ(img.size(), QSize(r.width, r.height)) << r.id.toStdString();
  }
}

TEST_F(SkinPictures, TheNamedPicturesOfTheWindowsAreAllThere) {
  // A sample of the numbers the windows ask for, so a row dropped from the table is noticed.
  const QStringList program = {"132", "134", "136", "139", "149", "150", "151", "171", "172", "193",
                               "194", "195", "196", "205", "212", "217", "236", "241", "250", "259",
                               "261", "264", "284", "285", "288", "293", "294", "297", "301", "304",
                               "306", "308", "icon-16", "icon-256"};
  const QStringList library = {"129", "130", "160", "161", "178", "185", "189", "190", "192", "198",
                               "199", "206", "245", "247", "249", "263", "300", "309"};
  for (const QString& id : program) EXPECT_FALSE(QImage(":/bitmaps/" + id + ".png").isNull()) << id.toStdString();
  for (const QString& id : library) EXPECT_FALSE(QImage(":/library/" + id + ".png").isNull()) << id.toStdString();
  EXPECT_FALSE(QImage(":/icons/159.png").isNull());
  EXPECT_FALSE(QImage(":/icons/160.png").isNull());
}

TEST_F(SkinPictures, ProgramAndLibraryNumbersNeverOverlap) {
  // The windows ask by number only: the program's picture would hide the library's.
  QSet<QString> program, library;
  for (const Row& r : rows) {
    if (r.where == "library") library.insert(r.id);
    if (r.where == "program") program.insert(r.id);
  }
  EXPECT_TRUE((program & library).isEmpty());
}

TEST_F(SkinPictures, NoArtworkUsesTheKeyColour) {
  const QRgb key = qRgb(0xFF, 0x00, 0xFF);
  for (const Row& r : rows) {
    const QImage img = load(r).convertToFormat(QImage::Format_ARGB32);
    int keyed = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) | 0xFF000000) == key && qAlpha(img.pixel(x, y)) == 255) ++keyed;
    EXPECT_EQ(keyed, 0) << r.id.toStdString() << " uses the key colour #FF00FF";
  }
}

TEST_F(SkinPictures, SliderThumbIsKeyedWithWhiteOnlyOutsideItsDisc) {
  // The slider draws its thumb with white as the transparent colour.
  for (const Row& r : rows) {
    if (r.recipe != "seek-thumb") continue;
    const QImage img = load(r);
    EXPECT_EQ(img.pixel(0, 0) | 0xFF000000, qRgb(255, 255, 255)) << r.id.toStdString();
    EXPECT_EQ(img.pixel(img.width() - 1, img.height() - 1) | 0xFF000000, qRgb(255, 255, 255));
    int white = 0;
    for (int y = 3; y < img.height() - 3; ++y)
      for (int x = 3; x < img.width() - 3; ++x)
        if ((img.pixel(x, y) | 0xFF000000) == qRgb(255, 255, 255)) ++white;
    EXPECT_EQ(white, 0) << "the thumb's own pixels would vanish";
  }
}

int channelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST_F(SkinPictures, ButtonsMatchTheBackgroundWhereTheySit) {
  // Buttons are blitted opaque: their corners must be the background's pixels at that place.
  QHash<QString, QImage> backgrounds;
  for (const Row& r : rows)
    for (const auto& [window, pos] : r.at)
      if (pos == QPoint(0, 0) && r.recipe.startsWith("bg:")) backgrounds.insert(window, load(r));
  int compared = 0;
  for (const Row& r : rows) {
    if (r.recipe.startsWith("bg:") || r.ground == "-") continue;
    const QImage img = load(r);
    for (const auto& [window, pos] : r.at) {
      if (!backgrounds.contains(window)) continue;
      const QImage& bg = backgrounds[window];
      for (const QPoint corner : {QPoint(0, 0), QPoint(r.width - 1, 0)}) {
        const QPoint at = pos + corner;
        if (!bg.rect().contains(at)) continue;
        EXPECT_LE(channelDistance(img.pixel(corner), bg.pixel(at)), 6)
            << r.id.toStdString() << " at " << window.toStdString() << ":" << at.x() << "," << at.y();
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 50);
}

QString stagedText(const QString& relative) {
  QFile f(QString(KEMBO_STAGE_DIR) + "/" + relative);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
  return QString::fromUtf8(f.readAll());
}

TEST(SkinStaging, TokensStylesheetCarriesEveryToken) {
  const QString css = stagedText("XML/kembo-tokens.css");
  for (const char* token : {"chrome", "chrome-raised", "surface", "surface-alt", "accent", "accent-soft", "text",
                            "text-muted", "text-on-chrome", "ok", "warn", "error", "key"})
    EXPECT_TRUE(css.contains(QString("--%1: #").arg(token))) << token;
  EXPECT_TRUE(css.contains("--chrome: #1E2A33;"));
  EXPECT_TRUE(css.contains("--type-body: 12px;"));
}

TEST(SkinStaging, DesktopEntryClaimsTheKemboScheme) {
  const QString entry = stagedText("Kembo.desktop");
  EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/kembo;\n"));
  EXPECT_TRUE(entry.contains("/Kembo\" %u\n"));
  EXPECT_TRUE(entry.contains("\nIcon=kembo\n"));
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage icon(QString("%1/icons/hicolor/%2x%2/apps/kembo.png").arg(KEMBO_STAGE_DIR).arg(size));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
  }
}

}  // namespace
