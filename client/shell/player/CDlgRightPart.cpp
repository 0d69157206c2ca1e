#include "shell/player/CDlgRightPart.h"

#include "shell/player/CommentPanel.h"
#include "shell/player/MediaPlayerControl.h"
#include "shell/player/PanelDisplayMode.h"
#include "shell/player/PanelMenus.h"
#include "shell/player/PanelPlayback.h"
#include "shell/player/PanelTransport.h"
#include "shell/player/VideoActions.h"
#include "shell/ShellContext.h"
#include "ui/CExplorer.h"
#include "ui/CMediaPlayer.h"
#include "ui/CMediaSoundCtl.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/CMorlenScrollBar.h"
#include "ui/CRealplayer.h"
#include "ui/CShockwaveflash.h"
#include "ui/ControlTable.h"
#include "ui/PageMenuCloser.h"
#include "ui/SkinLibrary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <functional>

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
    {CDlgRightPart::ModeButton, Kind::Button, {530, 7, 14, 14}, pictures(525), PanelDisplayMode::CompleteCaption,
     "精简模式"},
    {CDlgRightPart::CloseButton, Kind::Button, {546, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgRightPart::UpButton, Kind::Button, {560, 524, 14, 14}, pictures(535), "↑", ""},
    // Wide enough for why a video could not be fetched; the time text sits
    // at its right end and is empty while that shows.
    {CDlgRightPart::StatusText, Kind::Static, {32, 344, 268, 14}, {}, "准备就绪", ""},
    {CDlgRightPart::TimeText, Kind::Static, {300, 344, 81, 14}, {}, "", ""},
    {CDlgRightPart::TitleText, Kind::Static, {277, 34, 109, 22}, {}, "", ""},
    {CDlgRightPart::CommentEdit, Kind::Edit, {18, 679, 461, 31}, {}, "", ""},
    {CDlgRightPart::IntroBrowser, Kind::Browser, {402, 88, 154, 422}, {}, "", ""},
    {CDlgRightPart::AdBrowser, Kind::Browser, {23, 423, 364, 46}, {}, "", ""},
    {CDlgRightPart::CommentsBrowser, Kind::Browser, {16, 520, 541, 153}, {}, "", ""},
    {CDlgRightPart::CommentCommands, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
    {CDlgRightPart::IntroCommands, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

constexpr QRect DragStrip(0, 0, 578, 20);
constexpr int FullScreenWidth = 1024;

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
    , m_actions(new VideoActions(context, this))
{
    setObjectName(QStringLiteral("CDlgRightPart"));
    setGeometry(0, 0, m_background.isNull() ? 578 : m_background.width(),
                m_background.isNull() ? 738 : m_background.height());
    placeControls();
    createPlayers();
    styleTexts();
    createParts(context);
    connectCommands();
    connectButtons();
}

CDlgRightPart::~CDlgRightPart()
{
    // The parts read the control table, which goes before the controls do.
    delete m_menus;
    delete m_playback;
    delete m_transport;
    delete m_displayMode;
    delete m_commentMenus;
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
    comments->navigate(qText(m_actions->lists().programFolder() + "XML/CommentList.htm"));
    reloadAdvertisement();

    auto* volume = new CMediaSoundCtl(this);
    volume->setGeometry(toRect(*DisplayLayout::place(Mode::Complete, VolumeControl)));
    volume->show();
    m_controls.insert(VolumeControl, volume);
    auto* seekBar = new CMorlenScrollBar(this);
    seekBar->create(toRect(*DisplayLayout::place(Mode::Complete, SeekBar)), 303, 540);
    seekBar->show();
    m_controls.insert(SeekBar, seekBar);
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
    m_controls.insert(FlashId, m_flash);
    m_mediaPlayer = new CMediaPlayer(this);
    m_mediaPlayer->setGeometry(toRect(*DisplayLayout::place(Mode::Complete, MediaPlayerId)));
    m_mediaPlayer->setUiMode(QString::fromLatin1(MediaPlayerControl::Invisible));
    static_cast<CMediaSoundCtl*>(control(VolumeControl))->setValue(m_mediaPlayer->volume());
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

void CDlgRightPart::createParts(ShellContext& context)
{
    m_comments = new CommentPanel(context,
                                  {static_cast<CExplorer*>(control(CommentsBrowser)),
                                   static_cast<CExplorer*>(control(CommentCommands)), button(CommentBack),
                                   button(CommentForward), button(SendComment), control(CommentEdit)},
                                  this);
    m_commentMenus = new PageMenuCloser(static_cast<CExplorer*>(control(CommentsBrowser)), this);
    m_displayMode = new PanelDisplayMode(m_controls, m_mainWindow, this);
    m_displayMode->placeFlash(false);
    m_transport = new PanelTransport(m_controls, *m_displayMode, *m_actions, this);
    m_playback = new PanelPlayback(context, m_controls, {*m_actions, *m_transport, *m_displayMode, *m_comments}, this);
    m_menus = new PanelMenus(m_controls, this);
    connect(m_displayMode, &PanelDisplayMode::modeChanged, this, [this](Mode mode) {
        m_background = SkinLibrary::bitmap(DisplayLayout::background(mode));
        update();
    });
    connect(m_displayMode, &PanelDisplayMode::modeChanged, m_menus, &PanelMenus::showMode);
    connect(m_displayMode, &PanelDisplayMode::topmostChanged, m_menus, &PanelMenus::showTopmost);
    connect(m_playback, &PanelPlayback::playerStarted, this, &CDlgRightPart::playerStarted);
    connect(m_actions, &VideoActions::downloadListRequested, this,
            [this] { emit mainWindowCommand(ShowDownloadList); });
}

void CDlgRightPart::connectCommands()
{
    const struct
    {
        int command;
        std::function<void()> run;
    } commands[] = {
        {OpenFile, [this] { m_playback->openFile(); }},
        {OpenAddress, [this] { m_playback->openAddress(); }},
        {PlayPauseCommand, [this] { m_transport->playPause(); }},
        {StopCommand, [this] { m_transport->stop(); }},
        {VolumeUp, [this] { m_transport->stepVolume(5); }},
        {VolumeDown, [this] { m_transport->stepVolume(-5); }},
        {FullScreenCommand, [this] { m_transport->fullScreen(); }},
        {SwitchMode, [this] { m_displayMode->switchMode(); }},
        {Topmost, [this] { m_displayMode->toggleTopmost(); }},
    };
    for (const auto& command : commands)
        m_menus->onCommand(command.command, command.run);
    for (int id : {About, Portal, Help, Quit})
        m_menus->onCommand(id, [this, id] { emit mainWindowCommand(id); });
}

void CDlgRightPart::connectButtons()
{
    const auto onClick = [this](int id, auto handler) {
        connect(button(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(MinimiseButton, [this] { m_mainWindow->showMinimized(); });
    onClick(CloseButton, &CDlgRightPart::trayClickRequested);
    onClick(FavouriteButton, [this] { m_actions->addToFavourites(m_actions->currentVideo()); });
    onClick(AddToListButton, [this] { m_actions->addToDownloadList(m_actions->currentVideo()); });
    onClick(RecommendButton, [this] { m_actions->recommend(m_actions->currentVideo()); });
    onClick(SaveAsButton, [this] { m_actions->runSaveAs(); });
}

void CDlgRightPart::setDialogs(PanelDialogs* dialogs)
{
    m_actions->setDialogs(dialogs);
    m_playback->setDialogs(dialogs);
}

void CDlgRightPart::playVideo(const QString& link, bool direct)
{
    m_playback->playVideo(link, direct);
}

void CDlgRightPart::switchDisplayMode()
{
    m_menus->run(SwitchMode);
}

void CDlgRightPart::runCommand(int id)
{
    m_menus->run(id);
}

DisplayLayout::Mode CDlgRightPart::displayMode() const
{
    return m_displayMode->mode();
}

bool CDlgRightPart::isTopmost() const
{
    return m_displayMode->isTopmost();
}

int CDlgRightPart::playerKind() const
{
    return m_playback->playerKind();
}

const VideoLists::Video& CDlgRightPart::currentVideo() const
{
    return m_actions->current();
}

bool CDlgRightPart::isBuffering() const
{
    return m_playback->isBuffering();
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

} // namespace kembo::client
