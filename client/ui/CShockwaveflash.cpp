#include "ui/CShockwaveflash.h"

#include "ui/ControlTable.h"
#include "ui/FlvMovie.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace kembo::client {

CShockwaveflash::CShockwaveflash(QWidget* parent)
    : QWidget(parent)
    , m_video(new FlvMovie(this))
{
    m_video->hide();
}

void CShockwaveflash::setMovie(const QString& movie)
{
    m_movie = movie;
    const QFileInfo file(movie);
    const QString name = file.fileName().toLower();
    m_video->stop();
    m_unsupported = false;
    if (name == QLatin1String(VideoMovieName))
    {
        // The movie lies in the program's "XML" folder; its history file
        // beside it.
        QDir programFolder = file.absoluteDir();
        programFolder.cdUp();
        m_video->show();
        m_video->open(programFolder.absolutePath().toStdString() + "/");
    }
    else
    {
        m_video->hide();
        m_unsupported = !movie.isEmpty() && name != QLatin1String(EmptyMovieName);
    }
    update();
}

void CShockwaveflash::setBackgroundColor(quint32 colour)
{
    m_background = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    update();
}

void CShockwaveflash::resizeEvent(QResizeEvent*)
{
    m_video->setGeometry(rect());
}

void CShockwaveflash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!m_unsupported)
        return;
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.setFont(ControlTable::captionFont());
    painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(UnsupportedText));
}

} // namespace kembo::client
