#include "ui/FlvMovie.h"

#include "browse/MovieHistory.h"
#include "ui/ControlTable.h"
#include "ui/MovieControlBar.h"
#include "ui/MpvPlayer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <thread>

namespace kembo::client {

FlvMovie::FlvMovie(QWidget* parent)
    : QWidget(parent)
    , m_player(new MpvPlayer(this))
    , m_bar(new MovieControlBar(*m_player, this))
{
}

void FlvMovie::open(const std::string& programFolder)
{
    const unsigned generation = ++m_generation;
    m_refused.clear();
    QPointer<FlvMovie> movie(this);
    std::thread([movie, generation, programFolder] {
        const std::optional<std::string> address = MovieHistory::read(programFolder);
        const bool found = address.has_value();
        const bool playable = found && MovieHistory::playable(*address);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [movie, generation, playable, text = address.value_or(std::string())] {
                if (movie)
                    movie->onHistoryRead(generation, playable, text);
            },
            Qt::QueuedConnection);
    }).detach();
}

void FlvMovie::onHistoryRead(unsigned generation, bool playable, const std::string& address)
{
    if (generation != m_generation)
        return;
    const QString text = QString::fromStdString(address);
    if (!playable)
    {
        m_refused = text;
        m_player->stop();
        m_player->hide();
        update();
        emit addressRefused(text);
        return;
    }
    m_player->show();
    m_player->load(text);
    emit addressTaken(text);
}

void FlvMovie::stop()
{
    ++m_generation;
    m_refused.clear();
    m_player->stop();
}

void FlvMovie::resizeEvent(QResizeEvent*)
{
    const int pictureHeight = std::max(0, height() - MovieControlBar::Height);
    if (!m_player->isFullScreen())
        m_player->setGeometry(0, 0, width(), pictureHeight);
    m_bar->setGeometry(0, pictureHeight, width(), MovieControlBar::Height);
}

void FlvMovie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_refused.isEmpty())
        return;
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.setFont(ControlTable::captionFont());
    painter.drawText(rect().adjusted(8, 0, -8, -MovieControlBar::Height), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromUtf8(RefusedText));
}

} // namespace kembo::client
