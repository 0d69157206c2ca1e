#include "shell/player/PanelPlayback.h"

#include "browse/CommandUrl.h"
#include "browse/DirectPlayRule.h"
#include "browse/ListDocuments.h"
#include "browse/MovieHistory.h"
#include "browse/PlayFailure.h"
#include "browse/PlayerChoice.h"
#include "codec/Codec.h"
#include "service/PrivateHosts.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/player/CommentPanel.h"
#include "shell/player/PanelDialogs.h"
#include "shell/player/PanelDisplayMode.h"
#include "shell/player/PanelTransport.h"
#include "shell/player/VideoActions.h"
#include "shell/ShellContext.h"
#include "ui/CExplorer.h"
#include "ui/CMediaPlayer.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/ControlTable.h"
#include "ui/FlvMovie.h"
#include "ui/MpvPlayer.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace kembo::client {

namespace {

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

PanelPlayback::PanelPlayback(ShellContext& context, const QHash<int, QWidget*>& controls, Parts parts,
                             QWidget* panel)
    : QObject(panel)
    , m_context(context)
    , m_controls(controls)
    , m_parts(parts)
    , m_panel(panel)
    , m_retry(new QPushButton(QStringLiteral("重试"), panel))
{
    m_retry->setObjectName(QStringLiteral("retryLink"));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFocusPolicy(Qt::NoFocus);
    m_retry->setFont(ControlTable::captionFont());
    m_retry->setStyleSheet(QStringLiteral("QPushButton { color: #FF0099; background: transparent; border: none;"
                                          " padding: 0; text-decoration: underline; }"
                                          "QPushButton:hover { color: #FF4DB8; }"));
    m_retry->hide();
    connect(m_retry, &QAbstractButton::clicked, this, [this] { playVideo(m_lastLink, m_lastDirect); });
    const std::pair<MpvPlayer*, int> players[] = {
        {static_cast<CMediaPlayer*>(control(CDlgRightPart::MediaPlayerId))->engine(), PlayerChoice::MediaPlayerKind},
        {static_cast<CRealplayer*>(control(CDlgRightPart::RealPlayerId))->engine(), PlayerChoice::RealPlayerKind},
        {static_cast<CShockwaveflash*>(control(CDlgRightPart::FlashId))->videoMovie()->player(), PlayerChoice::FlashKind},
    };
    // Only the player that plays speaks: the others fail quietly as they are
    // emptied.
    for (const auto& [player, kind] : players)
    {
        connect(player, &MpvPlayer::failed, this, [this, player = player, kind = kind] {
            if (kind == m_playerKind)
                showFailure(player->errorText());
        });
    }
    m_bufferingTimer.setInterval(PlayBuffering::CheckEveryMs);
    connect(&m_bufferingTimer, &QTimer::timeout, this, &PanelPlayback::onBufferingCheck);
    connect(static_cast<CExplorer*>(control(CDlgRightPart::IntroCommands)), &CExplorer::beforeNavigate2, this,
            &PanelPlayback::onIntroCommand);
}

PanelPlayback::~PanelPlayback() = default;

void PanelPlayback::playVideo(const QString& link, bool direct)
{
    m_bufferingTimer.stop();
    m_buffering.reset();
    m_lastLink = link;
    m_lastDirect = direct;
    m_engineError.clear();
    m_retry->hide();
    const std::string text = link.toStdString();
    m_parts.actions.setCurrent({ListDocuments::urlParameter(text, ""), ListDocuments::urlParameter(text, "caption"),
                                ListDocuments::urlParameter(text, "?id"), ListDocuments::urlParameter(text, "type")});
    const VideoLists::Video& current = m_parts.actions.current();
    static_cast<QLabel*>(control(CDlgRightPart::TitleText))->setText(qText(current.title));
    if (!current.videoid.empty())
    {
        static_cast<CExplorer*>(control(CDlgRightPart::IntroBrowser))
            ->navigate(qText(m_context.endpoints.requestAddress(EndpointTable::VideoIntroduceUrl, {current.videoid})));
    }
    // Only a file of this machine goes to the player at once: an address,
    // wherever it came from, goes through the engine and its target rule.
    if (direct && DirectPlayRule::isLocalFile(current.mediaUrl))
    {
        startPlayer(current.mediaUrl);
        return;
    }
    m_buffering = std::make_unique<PlayBuffering>(EngineCalls(m_context.engine), current.mediaUrl,
                                                  DirectPlayRule(PrivateHosts::rule(m_context.programFolder)));
    m_bufferingClock.start();
    const PlayBuffering::Step step = m_buffering->start();
    if (step != PlayBuffering::Step::Waiting)
    {
        finishBuffering(step);
        return;
    }
    static_cast<QLabel*>(control(CDlgRightPart::StatusText))->setText(QStringLiteral("正在缓冲..."));
    m_bufferingTimer.start();
}

void PanelPlayback::onBufferingCheck()
{
    if (!m_buffering)
        return;
    const PlayBuffering::Step step = m_buffering->check(static_cast<int>(m_bufferingClock.elapsed()));
    if (step != PlayBuffering::Step::Waiting)
        finishBuffering(step);
}

void PanelPlayback::finishBuffering(PlayBuffering::Step step)
{
    m_bufferingTimer.stop();
    const std::string url = m_buffering->urlToPlay();
    m_engineError = m_buffering->engineError();
    const std::string refusal = m_buffering->refusal();
    m_buffering.reset();
    if (step == PlayBuffering::Step::Refused)
    {
        static_cast<QLabel*>(control(CDlgRightPart::StatusText))->setText(qText(refusal));
        return;
    }
    if (step == PlayBuffering::Step::PlayLocal)
        m_parts.actions.addCurrentToRecent();
    startPlayer(url);
}

void PanelPlayback::stopAllPlayers()
{
    static_cast<CMediaPlayer*>(control(CDlgRightPart::MediaPlayerId))->close();
    static_cast<CRealplayer*>(control(CDlgRightPart::RealPlayerId))->doStop();
    m_parts.transport.clearFlash();
}

void PanelPlayback::startPlayer(const std::string& urlToPlay)
{
    stopAllPlayers();
    auto* mediaPlayer = static_cast<CMediaPlayer*>(control(CDlgRightPart::MediaPlayerId));
    auto* realPlayer = static_cast<CRealplayer*>(control(CDlgRightPart::RealPlayerId));
    auto* flash = static_cast<CShockwaveflash*>(control(CDlgRightPart::FlashId));
    PanelTransport& transport = m_parts.transport;
    const VideoLists::Video& current = m_parts.actions.current();
    const std::string& programFolder = m_parts.actions.lists().programFolder();
    const QString url = qText(urlToPlay);
    const PlayerChoice::Route route = PlayerChoice::choose(urlToPlay, current.type, realPlayer != nullptr);
    m_playerKind = PlayerChoice::kindOf(route);
    transport.setActive(m_playerKind);
    switch (route)
    {
    case PlayerChoice::Route::FlashVideo:
        transport.showMediaForm(false);
        realPlayer->hide();
        m_parts.displayMode.placeFlash(true);
        MovieHistory::write(programFolder, urlToPlay);
        transport.clearFlash();
        flash->setMovie(qText(programFolder + "XML/" + CShockwaveflash::VideoMovieName));
        mediaPlayer->close();
        realPlayer->doStop();
        break;
    case PlayerChoice::Route::FlashMovie:
        flash->setMovie(qText(current.mediaUrl));
        m_parts.displayMode.placeFlash(true);
        transport.showMediaForm(false);
        realPlayer->hide();
        realPlayer->doStop();
        mediaPlayer->close();
        break;
    case PlayerChoice::Route::RealPlayer:
        realPlayer->setSource(url);
        realPlayer->doPlay();
        transport.showRealForm(true);
        break;
    case PlayerChoice::Route::MediaAudio:
        transport.showMediaForm(true);
        transport.hideMediaPicture();
        mediaPlayer->setURL(url);
        break;
    case PlayerChoice::Route::MediaVideo:
        transport.showMediaForm(true);
        mediaPlayer->setURL(url);
        break;
    }
    emit playerStarted(url, m_playerKind);
    // The comments follow the player, once it has its address.
    if (!current.videoid.empty())
        m_parts.comments.loadComments(current.videoid);
}

void PanelPlayback::showFailure(const QString& playerError)
{
    auto* status = static_cast<QLabel*>(control(CDlgRightPart::StatusText));
    status->setText(QString::fromStdString(PlayFailure::describe(m_engineError, playerError.toStdString())));
    static_cast<QLabel*>(control(CDlgRightPart::TimeText))->clear();
    // Right after the sentence, on its line.
    const int end = status->x() + status->fontMetrics().horizontalAdvance(status->text());
    m_retry->adjustSize();
    m_retry->move(end + 8, status->y() + (status->height() - m_retry->height()) / 2);
    m_retry->show();
    m_retry->raise();
}

void PanelPlayback::openFile()
{
    const QString path = QFileDialog::getOpenFileName(m_panel, QString(), QString(), QStringLiteral("*.*"));
    if (!path.isEmpty())
        playVideo(path, true);
}

void PanelPlayback::openAddress()
{
    if (!m_dialogs)
        return;
    const std::optional<std::string> address = m_dialogs->askAddress();
    if (!address || address->empty())
        return;
    // The person named this address: its host may be one of the LAN's.
    PrivateHosts::keep(m_context.programFolder, PrivateHosts::hostOf(*address));
    playVideo(qText(*address), false);
}

void PanelPlayback::onIntroCommand(const QByteArray& encodedUrl, bool* cancel)
{
    *cancel = true;
    const std::string command = CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi());
    if (ListDocuments::urlParameter(command, "action") == "播放")
    {
        playVideo(qText(command), false);
        return;
    }
    // Anything else opens in the desktop's browser, and only web addresses.
    const QUrl url = QUrl::fromEncoded(encodedUrl);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

} // namespace kembo::client
