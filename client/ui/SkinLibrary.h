#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kembo::client {

/// The numbered pictures of the skin. The program's own small bitmaps are
/// compiled in as ":/bitmaps/<id>.png"; the large backgrounds come from the
/// resource file "KemboResource.rcc" as ":/library/<id>.png" once it is
/// registered. A picture that is missing yields a null pixmap and one log
/// line per id, never a crash.
///
/// User-interface thread only (QPixmap).
class SkinLibrary
{
public:
    /// The transparent key colour of skinned buttons.
    static QColor keyColour() { return QColor(0xFF, 0x00, 0xFF); }

    /// Registers the resource file; false when it is missing or unreadable.
    static bool loadResourceFile(const QString& path);
    static void releaseResourceFile();

    /// A folder of "<id>.png" files looked at before the built-in pictures:
    /// lets a designer try pictures without rebuilding (KEMBO_SKIN_FOLDER).
    /// Empty for none.
    static void setPictureFolder(const QString& folder);

    /// Picture `id`: the picture folder's, the program's own, else the
    /// resource file's.
    static QPixmap bitmap(int id);

    /// The picture with every pixel of the key colour made transparent.
    static QPixmap keyed(const QPixmap& picture, const QColor& key = keyColour());

    /// A stand-in of `size` for a picture that is missing, so that the layout
    /// stays visible: a dashed frame with the picture's number.
    static QPixmap placeholder(int id, QSize size);
};

} // namespace kembo::client
