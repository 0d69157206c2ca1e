#include "shell/player/CDlgRightPart.h"

#include "browse/CommandUrl.h"
#include "browse/MovieHistory.h"
#include "browse/PlayerChoice.h"
#include "browse/RecommendText.h"
#include "browse/SaveAsPlan.h"
#include "codec/Codec.h"
#include "shell/player/CommentPanel.h"
#include "shell/player/PanelDialogs.h"
#include "shell/ShellContext.h"
#include "ui/CExplorer.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMediaSoundCtl.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenScrollBar.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;
using Mode = DisplayLayout::Mode;

constexpr std::array<int, 5> pictures(int first)
{
    return {first, first + 1, first + 2, first + 3, first + 4};
}

/// The panel's controls in the complete mode. Picture buttons take their
/// pictures' sizes; the sizes here show only while a picture is missing.
const ControlSpec PanelControls[] = {
    {CDlgRightPart::PlayPause, Kind::Button, {22, 383, 30, 30}, pictures(420), "Play/Pause", "播放"},
    {CDlgRightPart::StopButton, Kind::Button, {58, 386, 24, 24}, pictures(430), "Stop", "停止"},
    {CDlgRightPart::ReverseButton, Kind::Button, {86, 386, 24, 24}, pictures(450), "<<", ""},
    {CDlgRightPart::ForwardButton, Kind::Button, {112, 386, 24, 24}, pictures(455), ">>", ""},
    {CDlgRightPart::SoundButton, Kind::Button, {162, 386, 24, 24}, pictures(435), "Sound", "静音"},
    {CDlgRightPart::FullScreenButton, Kind::Button, {364, 386, 24, 24}, pictures(445), "Full Screen", "全屏"},
    {CDlgRightPart::FavouriteButton, Kind::Button, {20, 474, 88, 24}, pictures(460), "收藏", ""},
    {CDlgRightPart::SaveAsButton, Kind::Button, {113, 474, 88, 24}, pictures(465), "保存", ""},
    {CDlgRightPart::AddToListButton, Kind::Button, {206, 474, 88, 24}, pictures(470), "加入列表", ""},
    {CDlgRightPart::RecommendButton, Kind::Button, {299, 474, 88, 24}, pictures(475), "推荐好友", ""},
    {CDlgRightPart::SendComment, Kind::Button, {485, 679, 72, 31}, pictures(480), "发送", "发表评论"},
    {CDlgRightPart::CommentBack, Kind::Button, {338, 499, 24, 18}, pictures(485), "<<", "上一页"},
    {CDlgRightPart::CommentForward, Kind::Button, {366, 499, 24, 18}, pictures(490), ">>", "下一页"},
    {CDlgRightPart::FileMenu, Kind::Button, {18, 33, 50, 22}, pictures(495), "文件(&F)", ""},
    {CDlgRightPart::PlayMenu, Kind::Button, {70, 33, 50, 22}, pictures(500), "播放(&P)", ""},
    {CDlgRightPart::ViewMenu, Kind::Button, {122, 33, 50, 22}, pictures(505), "视图(&V)", ""},
    {CDlgRightPart::ServiceMenu, Kind::Button, {174, 33, 50, 22}, pictures(510), "服务(&S)", ""},
    {CDlgRightPart::TopmostButton, Kind::Button, {489, 7, 14, 14}, pictures(515), "Stick", "置顶"},
    {CDlgRightPart::MinimiseButton, Kind::Button, {514, 7, 14, 14}, {134, 134, 134, 242}, "_", "最小化"},
    {CDlgRightPart::ModeButton, Kind::Button, {530, 7, 14, 14}, pictures(525), CDlgRightPart::CompleteCaption,
     "精简模式"},
    {CDlgRightPart::CloseButton, Kind::Button, {546, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgRightPart::UpButton, Kind::Button, {560, 524, 14, 14}, pictures(535), "↑", ""},
    {CDlgRightPart::StatusText, Kind::Static, {32, 344, 150, 14}, {}, "准备就绪", ""},
    {CDlgRightPart::TimeText, Kind::Static, {300, 344, 81, 14}, {}, "", ""},
    {CDlgRightPart::TitleText, Kind::Static, {277, 34, 109, 22}, {}, "", ""},
    {CDlgRightPart::CommentEdit, Kind::Edit, {18, 679, 461, 31}, {}, "", ""},
    {CDlgRightPart::IntroBrowser, Kind::Browser, {402, 88, 154, 422}, {}, "", ""},
    {CDlgRightPart::AdBrowser, Kind::Browser, {23, 423, 364, 46}, {}, "", ""},
    {CDlgRightPart::CommentsBrowser, Kind::Browser, {16, 520, 541, 153}, {}, "", ""},
    {CDlgRightPart::CommentCommands, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
    {CDlgRightPart::IntroCommands, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

constexpr int TransportButtons[] = {CDlgRightPart::PlayPause,   CDlgRightPart::StopButton,
                                    CDlgRightPart::ReverseButton, CDlgRightPart::ForwardButton,
                                    CDlgRightPart::SoundButton, CDlgRightPart::FullScreenButton};
constexpr QRect DragStrip(0, 0, 578, 20);
constexpr int FullScreenWidth = 1024;
const QString Invisible = QStringLiteral("invisible");
const QString NoControls = QStringLiteral("none");

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

QRect toRect(const DisplayLayout::Box& box)
{
    return {box.x, box.y, box.width, box.height};
}

} // namespace

CDlgRightPart::CDlgRightPart(ShellContext& context, QWidget* mainWindow, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_mainWindow(mainWindow)
    , m_background(SkinLibrary::bitmap(DisplayLayout::CompleteBackground))
    , m_lists(context.programFolder, m_recent)
    , m_tracker(EngineCalls(context.engine), m_lists)
    , m_videoLists(m_lists, EngineCalls(context.engine), m_tracker)
{
    setObjectName(QStringLiteral("CDlgRightPart"));
    setGeometry(0, 0, m_background.isNull() ? 578 : m_background.width(),
                m_background.isNull() ? 738 : m_background.height());
    placeControls();
    createPlayers();
    styleTexts();
    connectControls();
    connectPlayers();
    m_timeTimer.setInterval(TimeDisplayMs);
    connect(&m_timeTimer, &QTimer::timeout, this, &CDlgRightPart::updateTimeDisplay);
    m_bufferingTimer.setInterval(PlayBuffering::CheckEveryMs);
    connect(&m_bufferingTimer, &QTimer::timeout, this, &CDlgRightPart::onBufferingCheck);
    m_progressTimer.setInterval(ProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CDlgRightPart::reportProgress);
    m_progressTimer.start();
    m_videoLists.refillRecent();
    qApp->installEventFilter(this);
}

CDlgRightPart::~CDlgRightPart()
{
    qApp->removeEventFilter(this);
}

void CDlgRightPart::setListView(CExplorer* listView)
{
    m_listView = listView;
}

EngineCalls CDlgRightPart::engine() const
{
    return EngineCalls(m_context.engine);
}

void CDlgRightPart::placeControls()
{
    m_controls = ControlTable::place(this, PanelControls);
    for (int hidden : {CommentCommands, IntroCommands, TitleText})
        control(hidden)->hide();
    static_cast<QLabel*>(control(TimeText))->clear();
    auto* intro = static_cast<CExplorer*>(control(IntroBrowser));
    intro->setCommandBrowser(static_cast<CExplorer*>(control(IntroCommands)));
    auto* comments = static_cast<CExplorer*>(control(CommentsBrowser));
    comments->navigate(qText(m_lists.programFolder() + "XML/CommentList.htm"));
    reloadAdvertisement();

    m_volume = new CMediaSoundCtl(this);
    m_volume->setGeometry(toRect(*DisplayLayout::place(Mode::Complete, VolumeControl)));
    m_volume->show();
    m_controls.insert(VolumeControl, m_volume);
    m_seekBar = new CMorlenScrollBar(this);
    m_seekBar->create(toRect(*DisplayLayout::place(Mode::Complete, SeekBar)), 303, 540);
    m_seekBar->show();
    m_controls.insert(SeekBar, m_seekBar);
}

void CDlgRightPart::reloadAdvertisement()
{
    static_cast<CExplorer*>(control(AdBrowser))
        ->navigate(qText(m_context.endpoints.requestAddress(EndpointTable::TxtAdUrl)));
}

void CDlgRightPart::createPlayers()
{
    m_flash = new CShockwaveflash(this);
    m_flash->setBackgroundColor(0);
    placeFlash(false);
    m_controls.insert(FlashId, m_flash);
    m_mediaPlayer = new CMediaPlayer(this);
    m_mediaPlayer->setGeometry(toRect(*DisplayLayout::place(Mode::Complete, MediaPlayerId)));
    m_mediaPlayer->setUiMode(Invisible);
    m_volume->setValue(m_mediaPlayer->volume());
    m_controls.insert(MediaPlayerId, m_mediaPlayer);
    m_realPlayer = new CRealplayer(this);
    m_realPlayer->setGeometry(toRect(*DisplayLayout::place(Mode::Complete, RealPlayerId)));
    m_realPlayer->hide();
    m_controls.insert(RealPlayerId, m_realPlayer);
}

void CDlgRightPart::styleTexts()
{
    const QString white = QStringLiteral("color: #F0F0F0; background: transparent;");
    for (int id : {StatusText, TimeText})
    {
        control(id)->setStyleSheet(white);
        control(id)->setFont(ControlTable::captionFont());
    }
    QFont bold = ControlTable::captionFont();
    bold.setWeight(QFont::ExtraBold);
    control(TimeText)->setFont(bold);
    static_cast<QLabel*>(control(TimeText))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* title = static_cast<QLabel*>(control(TitleText));
    title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    title->setFont(ControlTable::captionFont());
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setIndent(6);
    auto* edit = static_cast<QLineEdit*>(control(CommentEdit));
    edit->setFont(ControlTable::captionFont());
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #1C252C; }"));
    for (int id : {IntroBrowser, AdBrowser, CommentsBrowser})
        static_cast<CExplorer*>(control(id))->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
}

CMorlenBitmapButton* CDlgRightPart::button(int id) const
{
    return qobject_cast<CMorlenBitmapButton*>(control(id));
}

QString CDlgRightPart::text(int id) const
{
    if (auto* label = qobject_cast<QLabel*>(control(id)))
        return label->text();
    if (auto* clickable = button(id))
        return clickable->text();
    return {};
}

void CDlgRightPart::connectControls()
{
    const auto onClick = [this](int id, auto handler) {
        connect(button(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(PlayPause, &CDlgRightPart::playPause);
    onClick(StopButton, &CDlgRightPart::stop);
    onClick(ReverseButton, &CDlgRightPart::fastReverse);
    onClick(ForwardButton, &CDlgRightPart::fastForward);
    onClick(SoundButton, &CDlgRightPart::toggleMute);
    onClick(FullScreenButton, &CDlgRightPart::fullScreen);
    onClick(TopmostButton, &CDlgRightPart::toggleTopmost);
    onClick(ModeButton, &CDlgRightPart::switchDisplayMode);
    onClick(MinimiseButton, [this] { m_mainWindow->showMinimized(); });
    onClick(CloseButton, &CDlgRightPart::trayClickRequested);
    onClick(FavouriteButton, [this] { addToFavourites({m_current.mediaUrl, m_current.title, m_current.videoid,
                                                       m_current.type}); });
    onClick(AddToListButton, [this] { addToDownloadList({m_current.mediaUrl, m_current.title, m_current.videoid,
                                                         m_current.type}); });
    onClick(RecommendButton, [this] { recommend({m_current.mediaUrl, m_current.title, m_current.videoid,
                                                 m_current.type}); });
    onClick(SaveAsButton, &CDlgRightPart::runSaveAs);
    m_comments = new CommentPanel(m_context,
                                  {static_cast<CExplorer*>(control(CommentsBrowser)),
                                   static_cast<CExplorer*>(control(CommentCommands)), button(CommentBack),
                                   button(CommentForward), button(SendComment), control(CommentEdit)},
                                  this);
    for (int menu = FileMenu; menu <= ServiceMenu; ++menu)
        onClick(menu, [this, menu] { openMenu(menu); });
    connect(m_volume, &CMediaSoundCtl::valueNotified, this, &CDlgRightPart::onVolumeNotified);
    connect(m_seekBar, &CMorlenScrollBar::valueNotified, this, &CDlgRightPart::onSeek);
    connect(static_cast<CExplorer*>(control(IntroCommands)), &CExplorer::beforeNavigate2, this,
            &CDlgRightPart::onIntroCommand);
}

void CDlgRightPart::connectPlayers()
{
    connect(m_mediaPlayer, &CMediaPlayer::StatusChange, this,
            [this] { m_seekBar->setRange(0, static_cast<int>(m_mediaPlayer->duration())); });
    connect(m_mediaPlayer, &CMediaPlayer::PlayStateChange, this, &CDlgRightPart::onMediaPlayState);
    connect(m_realPlayer, &CRealplayer::PlayStateChange, this, &CDlgRightPart::onRealPlayState);
    connect(m_realPlayer, &CRealplayer::MuteChange, this, &CDlgRightPart::setMuteLook);
    connect(m_realPlayer, &CRealplayer::PositionChange, this, [this](int position, int) {
        m_seekBar->setValue(position);
        static_cast<QLabel*>(control(TimeText))->setText(qText(ListDocuments::formatPlayTime(position)));
    });
    connect(m_realPlayer, &CRealplayer::ShowStatus, this, [this](const QString& status) {
        if (!status.isEmpty())
            static_cast<QLabel*>(control(StatusText))->setText(status);
    });
}

// ---------------------------------------------------------------- playing

void CDlgRightPart::playVideo(const QString& link, bool direct)
{
    m_bufferingTimer.stop();
    m_buffering.reset();
    const std::string text = link.toStdString();
    m_current = {ListDocuments::urlParameter(text, ""), ListDocuments::urlParameter(text, "caption"),
                 ListDocuments::urlParameter(text, "?id"), ListDocuments::urlParameter(text, "type")};
    static_cast<QLabel*>(control(TitleText))->setText(qText(m_current.title));
    if (!m_current.videoid.empty())
    {
        static_cast<CExplorer*>(control(IntroBrowser))
            ->navigate(qText(m_context.endpoints.requestAddress(EndpointTable::VideoIntroduceUrl,
                                                                {m_current.videoid})));
    }
    if (direct)
    {
        startPlayer(m_current.mediaUrl);
        return;
    }
    m_buffering = std::make_unique<PlayBuffering>(engine(), m_current.mediaUrl);
    m_bufferingClock.start();
    const PlayBuffering::Step step = m_buffering->start();
    if (step != PlayBuffering::Step::Waiting)
    {
        finishBuffering(step);
        return;
    }
    static_cast<QLabel*>(control(StatusText))->setText(QStringLiteral("正在缓冲..."));
    m_bufferingTimer.start();
}

void CDlgRightPart::onBufferingCheck()
{
    if (!m_buffering)
        return;
    const PlayBuffering::Step step = m_buffering->check(static_cast<int>(m_bufferingClock.elapsed()));
    if (step != PlayBuffering::Step::Waiting)
        finishBuffering(step);
}

void CDlgRightPart::finishBuffering(PlayBuffering::Step step)
{
    m_bufferingTimer.stop();
    const std::string url = m_buffering->urlToPlay();
    m_buffering.reset();
    if (step == PlayBuffering::Step::PlayLocal)
        m_videoLists.addToRecent(m_current);
    startPlayer(url);
}

void CDlgRightPart::stopAllPlayers()
{
    m_mediaPlayer->close();
    m_realPlayer->doStop();
    m_flash->setMovie(qText(m_lists.programFolder() + "XML/" + CShockwaveflash::EmptyMovieName));
}

void CDlgRightPart::startPlayer(const std::string& urlToPlay)
{
    stopAllPlayers();
    const QString url = qText(urlToPlay);
    const PlayerChoice::Route route = PlayerChoice::choose(urlToPlay, m_current.type, m_realPlayer != nullptr);
    m_playerKind = PlayerChoice::kindOf(route);
    switch (route)
    {
    case PlayerChoice::Route::FlashVideo:
        showMediaTransport(false);
        m_realPlayer->hide();
        placeFlash(true);
        MovieHistory::write(m_lists.programFolder(), urlToPlay);
        m_flash->setMovie(qText(m_lists.programFolder() + "XML/" + CShockwaveflash::EmptyMovieName));
        m_flash->setMovie(qText(m_lists.programFolder() + "XML/" + CShockwaveflash::VideoMovieName));
        m_mediaPlayer->close();
        m_realPlayer->doStop();
        break;
    case PlayerChoice::Route::FlashMovie:
        m_flash->setMovie(qText(m_current.mediaUrl));
        placeFlash(true);
        showMediaTransport(false);
        m_realPlayer->hide();
        m_realPlayer->doStop();
        m_mediaPlayer->close();
        break;
    case PlayerChoice::Route::RealPlayer:
        m_realPlayer->setSource(url);
        m_realPlayer->doPlay();
        showRealTransport(true);
        break;
    case PlayerChoice::Route::MediaAudio:
        showMediaTransport(true);
        setUiMode(Invisible);
        m_mediaPlayer->setURL(url);
        break;
    case PlayerChoice::Route::MediaVideo:
        showMediaTransport(true);
        m_mediaPlayer->setURL(url);
        break;
    }
    emit playerStarted(url, m_playerKind);
    // The comments follow the player, once it has its address.
    if (!m_current.videoid.empty())
        m_comments->loadComments(m_current.videoid);
}

void CDlgRightPart::placeFlash(bool visible)
{
    const QRect place = toRect(*DisplayLayout::place(displayMode(), FlashId));
    m_flash->setGeometry(visible ? place : QRect(place.topLeft(), QSize(0, 0)));
    m_flash->setVisible(visible);
    if (visible)
        m_flash->raise();
}

// ---------------------------------------------------------------- transport

void CDlgRightPart::setTransportVisible(bool visible)
{
    for (int id : TransportButtons)
        control(id)->setVisible(visible);
    for (int id : {VolumeControl, SeekBar, StatusText, TimeText})
        control(id)->setVisible(visible);
}

void CDlgRightPart::setUiMode(const QString& mode)
{
    if (m_mediaPlayer->uiMode() != mode)
        m_mediaPlayer->setUiMode(mode);
}

void CDlgRightPart::showMediaTransport(bool show)
{
    setTransportVisible(show);
    setUiMode(show ? NoControls : Invisible);
    if (!show)
    {
        m_timeTimer.stop();
        return;
    }
    m_realPlayer->doStop();
    m_realPlayer->hide();
    placeFlash(false);
    m_flash->setMovie(qText(m_lists.programFolder() + "XML/" + CShockwaveflash::EmptyMovieName));
    m_timeTimer.start();
}

void CDlgRightPart::showRealTransport(bool show)
{
    setTransportVisible(show);
    m_realPlayer->setVisible(show);
    if (!show)
        return;
    m_mediaPlayer->close();
    placeFlash(false);
    m_flash->setMovie(qText(m_lists.programFolder() + "XML/" + CShockwaveflash::EmptyMovieName));
}

void CDlgRightPart::updateTimeDisplay()
{
    m_seekBar->setValue(static_cast<int>(m_mediaPlayer->currentPosition()));
    const QString position = m_mediaPlayer->currentPositionString();
    const auto durationMs = static_cast<long long>(m_mediaPlayer->duration() * 1000);
    static_cast<QLabel*>(control(TimeText))
        ->setText(QStringLiteral("%1 / %2")
                      .arg(position.isEmpty() ? QStringLiteral("00:00") : position,
                           qText(ListDocuments::formatPlayTime(durationMs))));
    static_cast<QLabel*>(control(StatusText))->setText(m_mediaPlayer->status());
}

void CDlgRightPart::playPause()
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        showMediaTransport(true);
        if (PlayerChoice::lowerCase(m_current.type) == "[mp3]")
            setUiMode(Invisible);
        if (m_mediaPlayer->playState() == CMediaPlayer::Playing)
            m_mediaPlayer->pause();
        else
            m_mediaPlayer->play();
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->doPlayPause();
}

void CDlgRightPart::stop()
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        m_mediaPlayer->close();
        updateTimeDisplay();
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->doStop();
}

void CDlgRightPart::fastReverse()
{
    if (m_mediaPlayer->playState() == CMediaPlayer::ScanReverse)
        m_mediaPlayer->play();
    else
        m_mediaPlayer->fastReverse();
}

void CDlgRightPart::fastForward()
{
    if (m_mediaPlayer->playState() == CMediaPlayer::ScanForward)
        m_mediaPlayer->play();
    else
        m_mediaPlayer->fastForward();
}

void CDlgRightPart::stepVolume(int step)
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        m_mediaPlayer->setVolume(m_mediaPlayer->volume() + step);
        m_volume->setValue(m_mediaPlayer->volume());
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
    {
        m_realPlayer->setVolume(std::clamp(m_realPlayer->volume() + step, 0, 100));
        m_volume->setValue(m_realPlayer->volume());
    }
}

void CDlgRightPart::onVolumeNotified(int value)
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        m_mediaPlayer->setVolume(value);
        // The button says "not muted" from now on, so the sound must be on.
        m_mediaPlayer->setMute(false);
        setMuteLook(false);
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->setVolume(value);
}

void CDlgRightPart::toggleMute()
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        const bool wasMuted = m_mediaPlayer->mute();
        m_mediaPlayer->setMute(!wasMuted);
        setMuteLook(!wasMuted);
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->setMute(!m_realPlayer->mute());
}

void CDlgRightPart::onSeek(int position)
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
        m_mediaPlayer->setCurrentPosition(position);
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->setPosition(position);
}

void CDlgRightPart::fullScreen()
{
    if (m_playerKind == PlayerChoice::MediaPlayerKind)
    {
        const int state = m_mediaPlayer->playState();
        if (state == CMediaPlayer::Playing || state == CMediaPlayer::Paused)
            m_mediaPlayer->setFullScreen(true);
    }
    else if (m_playerKind == PlayerChoice::RealPlayerKind)
        m_realPlayer->setFullScreen();
}

void CDlgRightPart::setPlayLook(bool playing)
{
    CMorlenBitmapButton* play = button(PlayPause);
    const int first = playing ? 425 : 420;
    play->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
    play->setToolTip(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

void CDlgRightPart::setMuteLook(bool muted)
{
    CMorlenBitmapButton* sound = button(SoundButton);
    const int first = muted ? 440 : 435;
    sound->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
    sound->setToolTip(muted ? QStringLiteral("声音") : QStringLiteral("静音"));
}

void CDlgRightPart::onMediaPlayState(int state)
{
    switch (state)
    {
    case CMediaPlayer::Stopped:
    case CMediaPlayer::Ready:
        setPlayLook(false);
        setUiMode(Invisible);
        m_timeTimer.stop();
        break;
    case CMediaPlayer::Paused:
        setPlayLook(false);
        break;
    case CMediaPlayer::Playing:
        setPlayLook(true);
        m_seekBar->setRange(0, static_cast<int>(m_mediaPlayer->duration()));
        break;
    default:
        break;
    }
}

void CDlgRightPart::onRealPlayState(int state)
{
    switch (state)
    {
    case CRealplayer::Stopped:
        m_realPlayer->hide();
        setPlayLook(false);
        break;
    case CRealplayer::Playing:
        m_realPlayer->show();
        setPlayLook(true);
        m_volume->setValue(m_realPlayer->volume());
        m_seekBar->setRange(0, m_realPlayer->length());
        break;
    case CRealplayer::Paused:
        setPlayLook(false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- menus

void CDlgRightPart::openMenu(int id)
{
    QMenu menu(this);
    const auto item = [&menu, this](int command, const QString& caption) {
        QAction* action = menu.addAction(caption, this, [this, command] { runCommand(command); });
        return action;
    };
    switch (id)
    {
    case FileMenu:
        item(OpenFile, QStringLiteral("打开文件(&O)"));
        item(OpenAddress, QStringLiteral("打开网址(&U)"));
        menu.addSeparator();
        item(Quit, QStringLiteral("退出（&X）"));
        break;
    case PlayMenu:
        item(PlayPauseCommand, QStringLiteral("播放/暂停"));
        item(StopCommand, QStringLiteral("停    止"));
        menu.addSeparator();
        item(VolumeUp, QStringLiteral("增大音量"));
        item(VolumeDown, QStringLiteral("减小音量"));
        break;
    case ViewMenu:
        item(FullScreenCommand, QStringLiteral("全屏模式"));
        item(SwitchMode, displayMode() == Mode::Complete ? QStringLiteral("精简模式") : QStringLiteral("完整模式"));
        menu.addSeparator();
        {
            QAction* topmost = item(Topmost, QStringLiteral("总在最前端"));
            topmost->setCheckable(true);
            topmost->setChecked(m_topmost);
        }
        break;
    case ServiceMenu:
        item(Portal, QStringLiteral("KEMBO网站"));
        item(Help, QStringLiteral("帮助中心"));
        menu.addSeparator();
        item(About, QStringLiteral("关于KEMBO"));
        break;
    default:
        return;
    }
    QWidget* under = control(id);
    menu.exec(under->mapToGlobal(QPoint(3, under->height() - 3)));
}

void CDlgRightPart::runCommand(int id)
{
    switch (id)
    {
    case OpenFile:
        openFile();
        break;
    case OpenAddress:
        openAddress();
        break;
    case PlayPauseCommand:
        playPause();
        break;
    case StopCommand:
        stop();
        break;
    case VolumeUp:
        stepVolume(5);
        break;
    case VolumeDown:
        stepVolume(-5);
        break;
    case FullScreenCommand:
        fullScreen();
        break;
    case SwitchMode:
        switchDisplayMode();
        break;
    case Topmost:
        toggleTopmost();
        break;
    case About:
    case Portal:
    case Help:
    case Quit:
        emit mainWindowCommand(id);
        break;
    default:
        break;
    }
}

void CDlgRightPart::openFile()
{
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.*"));
    if (!path.isEmpty())
        playVideo(path, true);
}

void CDlgRightPart::openAddress()
{
    if (!m_dialogs)
        return;
    const std::optional<std::string> address = m_dialogs->askAddress();
    if (address && !address->empty())
        playVideo(qText(*address), false);
}

void CDlgRightPart::onIntroCommand(const QByteArray& encodedUrl, bool* cancel)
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

// ---------------------------------------------------------------- window

DisplayLayout::Mode CDlgRightPart::displayMode() const
{
    return text(ModeButton) == QString::fromUtf8(CompleteCaption) ? Mode::Complete : Mode::Compact;
}

void CDlgRightPart::switchDisplayMode()
{
    const Mode to = displayMode() == Mode::Complete ? Mode::Compact : Mode::Complete;
    CMorlenBitmapButton* mode = button(ModeButton);
    mode->setText(QString::fromUtf8(to == Mode::Complete ? CompleteCaption : CompactCaption));
    const int first = to == Mode::Complete ? 525 : 530;
    mode->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
    mode->setToolTip(to == Mode::Complete ? QStringLiteral("精简模式") : QStringLiteral("完整模式"));
    m_background = SkinLibrary::bitmap(DisplayLayout::background(to));
    applyLayout(to);
    applyRegion(to);
    update();
}

void CDlgRightPart::applyLayout(Mode mode)
{
    for (auto entry = m_controls.cbegin(); entry != m_controls.cend(); ++entry)
    {
        const std::optional<DisplayLayout::Box> box = DisplayLayout::place(mode, entry.key());
        if (!box || entry.key() == FlashId)
            continue;
        if (box->width == 0)
            entry.value()->move(box->x, box->y);
        else
            entry.value()->setGeometry(toRect(*box));
    }
    placeFlash(m_flash->isVisible());
    control(TitleText)->setVisible(DisplayLayout::showsTitle(mode));
}

void CDlgRightPart::applyRegion(Mode mode)
{
    if (!m_mainWindow)
        return;
    const QPixmap compact = SkinLibrary::bitmap(DisplayLayout::CompactBackground);
    const DisplayLayout::Region region = DisplayLayout::mainWindowRegion(
        mode, compact.isNull() ? 412 : compact.width(), compact.isNull() ? 430 : compact.height());
    const QRect box = toRect(region.box);
    if (region.cornerEllipse == 0)
    {
        m_mainWindow->setMask(QRegion(box));
        // Complete mode: the main window comes back to the screen's centre.
        if (const QScreen* screen = m_mainWindow->screen())
        {
            const QRect area = screen->availableGeometry();
            m_mainWindow->move(area.x() + std::max(0, (area.width() - m_mainWindow->width()) / 2),
                               area.y() + std::max(0, (area.height() - m_mainWindow->height()) / 2));
        }
        return;
    }
    QPainterPath rounded;
    const qreal radius = region.cornerEllipse / 2.0;
    rounded.addRoundedRect(QRectF(box), radius, radius);
    m_mainWindow->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void CDlgRightPart::toggleTopmost()
{
    m_topmost = !m_topmost;
    const int first = m_topmost ? 520 : 515;
    button(TopmostButton)->setBitmaps(first, first + 1, first + 2, first + 3, 0, first + 4);
    if (!m_mainWindow)
        return;
    const QRect geometry = m_mainWindow->geometry();
    const bool visible = m_mainWindow->isVisible();
    m_mainWindow->setWindowFlag(Qt::WindowStaysOnTopHint, m_topmost);
    m_mainWindow->setGeometry(geometry);
    if (visible)
        m_mainWindow->show();
}

void CDlgRightPart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0x1E, 0x2A, 0x33));
    else
        painter.drawPixmap(0, 0, m_background);
}

void CDlgRightPart::mousePressEvent(QMouseEvent* event)
{
    if (!m_mainWindow)
        return;
    const QScreen* screen = m_mainWindow->screen();
    const bool screenAsWide = screen && screen->geometry().width() == FullScreenWidth;
    if (screenAsWide && displayMode() == Mode::Complete)
        return;
    m_dragger.press(m_mainWindow, event, DragStrip);
}

void CDlgRightPart::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mainWindow)
        m_dragger.move(m_mainWindow, event);
}

bool CDlgRightPart::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here, also those of objects that are
    // being torn down or that the web engine built without type information:
    // only a press is looked at, and only a widget's.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() ||
        static_cast<QWidget*>(watched)->window() != window())
        return QWidget::eventFilter(watched, event);
    auto* comments = static_cast<CExplorer*>(control(CommentsBrowser));
    const QRect area(comments->mapToGlobal(QPoint(0, 0)), comments->size());
    if (!area.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
        comments->callScriptLater(QStringLiteral("hidemenuie5"));
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- lists

void CDlgRightPart::addToFavourites(const Video& video)
{
    if (m_videoLists.addToFavourites({video.mediaUrl, video.caption, video.id, video.type}) && m_dialogs)
        m_dialogs->favouriteAdded();
}

void CDlgRightPart::addToDownloadList(const Video& video)
{
    if (!m_videoLists.addToDownloadList({video.mediaUrl, video.caption, video.id, video.type}))
        return;
    if (m_dialogs && m_dialogs->downloadListAdded())
        emit mainWindowCommand(ShowDownloadList);
}

void CDlgRightPart::stopDownload(const std::string& mediaUrl)
{
    engine().stop(mediaUrl);
}

void CDlgRightPart::recommend(const Video& video)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
    {
        QMessageBox::information(this, QString::fromUtf8(RecommendText::ClipboardBusyCaption),
                                 QString::fromUtf8(RecommendText::ClipboardBusyText));
        return;
    }
    clipboard->setText(qText(RecommendText::build(m_context.endpoints, video.caption, video.id)));
    emit recommendRequested(qText(video.mediaUrl), qText(video.caption), qText(video.id));
}

void CDlgRightPart::saveAs(const Video& video)
{
    m_current.mediaUrl = video.mediaUrl;
    m_current.title = video.caption;
    runSaveAs();
}

void CDlgRightPart::runSaveAs()
{
    const SaveAsPlan plan(engine(), m_current.mediaUrl);
    if (plan.verdict() == SaveAsPlan::Verdict::NoExtension)
        return;
    if (plan.verdict() == SaveAsPlan::Verdict::NotFinished)
    {
        const QString text = QString::fromUtf8(SaveAsPlan::NotFinishedText);
        if (m_showMessage)
            m_showMessage(text);
        else
            QMessageBox::information(this, QCoreApplication::applicationName(), text);
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = qText(plan.proposedName(documents.toStdString(), m_current.title));
    // The dialog asks before an existing file is chosen; the copy then still
    // leaves that file as it is.
    const QString chosen = m_chooseSavePath
                               ? m_chooseSavePath(proposed)
                               : QFileDialog::getSaveFileName(this, QString(), proposed, QStringLiteral("*.*"));
    if (!chosen.isEmpty())
        SaveAsPlan::copyWithoutOverwrite(plan.dataPath(), chosen.toStdString());
}

void CDlgRightPart::forgetCompletion(const std::string& mediaUrl)
{
    m_tracker.forget(mediaUrl);
}

void CDlgRightPart::forgetAllCompletions()
{
    m_tracker.forgetAll();
}

void CDlgRightPart::reportProgress()
{
    const DownloadTracker::Step step = m_tracker.step(m_context.settings.tipUserAfterDownload != 0);
    for (const DownloadTracker::Progress& progress : step.progress)
    {
        const QString videoid = qText(progress.videoid);
        if (m_listView)
            m_listView->callScriptLater(QStringLiteral("setTitleWithPercent"),
                                        {videoid, QString::number(progress.percent)});
        emit progressReported(videoid, progress.percent);
    }
    for (const DownloadTracker::Finished& finished : step.finished)
    {
        if (m_dialogs)
            m_dialogs->downloadFinished(finished.title, finished.videoid, finished.dataPath);
        emit downloadAnnounced(qText(finished.title), qText(finished.videoid), qText(finished.dataPath));
    }
}

} // namespace kembo::client
