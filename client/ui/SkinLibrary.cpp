#include "ui/SkinLibrary.h"

#include <QBitmap>
#include <QDebug>
#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QResource>
#include <QSet>

namespace kembo::client {

namespace {

QString& registeredFile()
{
    static QString path;
    return path;
}

QString& pictureFolder()
{
    static QString folder;
    return folder;
}

} // namespace

void SkinLibrary::setPictureFolder(const QString& folder)
{
    pictureFolder() = folder;
    QPixmapCache::clear();
}

bool SkinLibrary::loadResourceFile(const QString& path)
{
    if (!QFileInfo(path).isFile() || !QResource::registerResource(path))
        return false;
    registeredFile() = path;
    QPixmapCache::clear();
    return true;
}

void SkinLibrary::releaseResourceFile()
{
    if (registeredFile().isEmpty())
        return;
    QResource::unregisterResource(registeredFile());
    registeredFile().clear();
    QPixmapCache::clear();
}

QPixmap SkinLibrary::bitmap(int id)
{
    const QString key = QStringLiteral("kembo-skin-%1").arg(id);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QStringList places{QStringLiteral(":/bitmaps/%1.png"), QStringLiteral(":/library/%1.png")};
    if (!pictureFolder().isEmpty())
        places.prepend(pictureFolder() + QStringLiteral("/%1.png"));
    for (const QString& path : places)
    {
        if (picture.load(path.arg(id)))
        {
            QPixmapCache::insert(key, picture);
            return picture;
        }
    }
    static QSet<int> reported;
    if (!reported.contains(id))
    {
        reported.insert(id);
        qWarning("skin: picture %d is missing", id);
    }
    return {};
}

QPixmap SkinLibrary::keyed(const QPixmap& picture, const QColor& key)
{
    if (picture.isNull())
        return picture;
    QPixmap out = picture;
    out.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
    return out;
}

QPixmap SkinLibrary::placeholder(int id, QSize size)
{
    QPixmap out(size.expandedTo(QSize(8, 8)));
    out.fill(QColor(0x2A, 0x39, 0x44, 160));
    QPainter painter(&out);
    painter.setPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1, Qt::DashLine));
    painter.drawRect(out.rect().adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.drawText(out.rect(), Qt::AlignCenter, QString::number(id));
    return out;
}

} // namespace kembo::client
