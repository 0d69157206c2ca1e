#pragma once

#include "browse/DisplayLayout.h"
#include "browse/VideoLists.h"
#include "ui/WindowDragger.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

namespace kembo::client {

class CMediaPlayer;
class CMorlenBitmapButton;
class CommentPanel;
class CRealplayer;
class CShockwaveflash;
class PageMenuCloser;
class PanelDialogs;
class PanelDisplayMode;
class PanelMenus;
class PanelPlayback;
class PanelTransport;
class VideoActions;
struct ShellContext;

/// The player panel on the right of the main window: one of three players
/// (media player, RealPlayer, the Flash video movie), the video's
/// introduction and comments, the text advertisement, the transport, the
/// menus, the two display modes with the main window's visible region, and
/// the user's lists with download tracking.
///
/// This class holds the control table, places and paints the controls, and
/// owns the parts that do the panel's jobs: VideoActions (lists, downloads,
/// save-as; no widget), PanelPlayback (what plays, the wait for buffering),
/// PanelTransport (the player's commands), PanelMenus (one action per
/// command), PanelDisplayMode, CommentPanel and a PageMenuCloser for the
/// comment page's menus. The small windows it opens are asked through
/// PanelDialogs (absent in tests: nothing shows); the recommendation window is
/// another window's and is asked for by VideoActions' signal.
/// User-interface thread only.
class CDlgRightPart : public QWidget
{
    Q_OBJECT
public:
    enum Control
    {
        IntroBrowser = 1018,
        CommentsBrowser = 1021,
        CommentEdit = 1023,
        SendComment = 1025,
        MediaPlayerId = 1038,
        SaveAsButton = 1043,
        AddToListButton = 1046,
        RecommendButton = 1048,
        AdBrowser = 1052,
        UpButton = 1056,
        FavouriteButton = 1066,
        PlayPause = 1065,
        StopButton = 1067,
        SoundButton = 1068,
        FullScreenButton = 1069,
        StatusText = 1070,
        TimeText = 1071,
        ForwardButton = 1072,
        ReverseButton = 1073,
        TitleText = 1074,
        FlashId = 1081,
        RealPlayerId = 1082,
        CommentCommands = 1087,
        IntroCommands = 1089,
        FileMenu = 1111,
        PlayMenu = 1112,
        ViewMenu = 1113,
        ServiceMenu = 1114,
        VolumeControl = 1116,
        SeekBar = 1117,
        CommentBack = 1125,
        CommentForward = 1126,
        TopmostButton = 1012,
        MinimiseButton = 1004,
        ModeButton = 1006,
        CloseButton = 1009
    };

    /// Menu commands.
    enum Command
    {
        About = 2001,
        Portal = 2002,
        Help = 2008,
        Quit = 2009,
        OpenFile = 2010,
        OpenAddress = 2011,
        PlayPauseCommand = 2012,
        StopCommand = 2013,
        VolumeUp = 2014,
        VolumeDown = 2015,
        FullScreenCommand = 2016,
        SwitchMode = 2017,
        Topmost = 2018,
        ShowDownloadList = 1033
    };

    /// `mainWindow` is the window the caption buttons, the region, dragging
    /// and topmost act on; the panel is placed at (0,0) of `parent`.
    CDlgRightPart(ShellContext& context, QWidget* mainWindow, QWidget* parent);
    ~CDlgRightPart() override;

    void setDialogs(PanelDialogs* dialogs);

    /// A play link or a file path or an address; `direct` skips the engine.
    void playVideo(const QString& link, bool direct);
    /// The display mode's command, as the mode hot key asks for it.
    void switchDisplayMode();
    /// Runs a menu command (Command) as its menu item would.
    void runCommand(int id);
    /// The text advertisement from its address again (also when the main
    /// window comes back from the tray).
    void reloadAdvertisement();

    /// The list and download actions, for the page commands and the lists.
    VideoActions& actions() { return *m_actions; }
    PanelMenus& menus() { return *m_menus; }
    /// The played video's comments: paging, sending and the comment page's
    /// commands.
    CommentPanel* comments() const { return m_comments; }

    DisplayLayout::Mode displayMode() const;
    bool isTopmost() const;
    int playerKind() const;
    const VideoLists::Video& currentVideo() const;
    bool isBuffering() const;
    QWidget* control(int id) const { return m_controls.value(id); }
    CMorlenBitmapButton* button(int id) const;
    QString text(int id) const;
    CMediaPlayer* mediaPlayer() const { return m_mediaPlayer; }
    CRealplayer* realPlayer() const { return m_realPlayer; }
    CShockwaveflash* flash() const { return m_flash; }

signals:
    /// Commands that belong to the main window (2001, 2002, 2008, 2009 and
    /// 1033, its download list button).
    void mainWindowCommand(int id);
    /// Button 1009: like a click on the tray icon.
    void trayClickRequested();
    /// The address given to a player, and which (1, 2, 3).
    void playerStarted(const QString& urlToPlay, int kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void placeControls();
    void createPlayers();
    void styleTexts();
    void createParts(ShellContext& context);
    void connectCommands();
    void connectButtons();

    ShellContext& m_context;
    QWidget* m_mainWindow;
    QPixmap m_background;
    QHash<int, QWidget*> m_controls;
    VideoActions* m_actions;
    CMediaPlayer* m_mediaPlayer = nullptr;
    CRealplayer* m_realPlayer = nullptr;
    CShockwaveflash* m_flash = nullptr;
    CommentPanel* m_comments = nullptr;
    PanelDisplayMode* m_displayMode = nullptr;
    PanelTransport* m_transport = nullptr;
    PanelPlayback* m_playback = nullptr;
    PanelMenus* m_menus = nullptr;
    PageMenuCloser* m_commentMenus = nullptr;
    WindowDragger m_dragger;
};

} // namespace kembo::client
