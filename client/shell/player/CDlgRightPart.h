#pragma once

#include "browse/DisplayLayout.h"
#include "browse/DownloadTracker.h"
#include "browse/ListDocuments.h"
#include "browse/PlayBuffering.h"
#include "browse/RecentText.h"
#include "browse/VideoLists.h"
#include "browse/PlayerPanelActions.h"
#include "ui/WindowDragger.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;

namespace kembo::client {

class CExplorer;
class CMediaPlayer;
class CMediaSoundCtl;
class CMorlenBitmapButton;
class CMorlenScrollBar;
class CommentPanel;
class CRealplayer;
class CShockwaveflash;
class PanelDialogs;
struct ShellContext;

/// The player panel on the right of the main window: one of three players
/// (media player, RealPlayer, the Flash video movie), the video's
/// introduction and comments, the text advertisement, the transport, the
/// menus, the two display modes with the main window's visible region, and
/// the user's lists with download tracking.
///
/// Remote videos go through the engine first; its checks run from a timer,
/// so the window never waits. The small windows it opens are asked through
/// PanelDialogs (absent in tests: nothing shows); the comments are a
/// CommentPanel on the panel's own controls; the recommendation window is
/// another window's and is asked for by a signal.
/// User-interface thread only.
class CDlgRightPart : public QWidget, public PlayerPanelActions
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

    static constexpr const char* CompleteCaption = "口";
    static constexpr const char* CompactCaption = "_";
    static constexpr int TimeDisplayMs = 500;
    static constexpr int ProgressMs = 3000;

    /// `mainWindow` is the window the caption buttons, the region, dragging
    /// and topmost act on; the panel is placed at (0,0) of `parent`.
    CDlgRightPart(ShellContext& context, QWidget* mainWindow, QWidget* parent);
    ~CDlgRightPart() override;

    void setDialogs(PanelDialogs* dialogs) { m_dialogs = dialogs; }
    /// The main window's list view, whose page hears the download progress.
    void setListView(CExplorer* listView);
    /// Test seams: the save dialog (proposed name in, chosen name out, empty
    /// for cancel) and the message box.
    void setSavePathChooser(std::function<QString(const QString&)> choose) { m_chooseSavePath = std::move(choose); }
    void setMessageShower(std::function<void(const QString&)> show) { m_showMessage = std::move(show); }

    /// A play link or a file path or an address; `direct` skips the engine.
    void playVideo(const QString& link, bool direct);
    void switchDisplayMode();
    void runCommand(int id);
    /// The text advertisement from its address again (also when the main
    /// window comes back from the tray).
    void reloadAdvertisement();
    void runSaveAs();

    // PlayerPanelActions
    void addToDownloadList(const Video& video) override;
    void stopDownload(const std::string& mediaUrl) override;
    void recommend(const Video& video) override;
    void addToFavourites(const Video& video) override;
    void saveAs(const Video& video) override;
    void forgetCompletion(const std::string& mediaUrl) override;
    void forgetAllCompletions() override;

    /// One tick of the download progress (timer 3).
    void reportProgress();

    DisplayLayout::Mode displayMode() const;
    bool isTopmost() const { return m_topmost; }
    int playerKind() const { return m_playerKind; }
    const VideoLists::Video& currentVideo() const { return m_current; }
    bool isBuffering() const { return m_bufferingTimer.isActive(); }
    QWidget* control(int id) const { return m_controls.value(id); }
    CMorlenBitmapButton* button(int id) const;
    QString text(int id) const;
    CMediaPlayer* mediaPlayer() const { return m_mediaPlayer; }
    CRealplayer* realPlayer() const { return m_realPlayer; }
    CShockwaveflash* flash() const { return m_flash; }
    /// The played video's comments: paging, sending and the comment page's
    /// commands.
    CommentPanel* comments() const { return m_comments; }
    DownloadTracker& tracker() { return m_tracker; }
    const ListDocuments& lists() const { return m_lists; }
    /// The recent list's text, kept for the whole run.
    RecentText& recentText() { return m_recent; }

signals:
    /// Commands that belong to the main window (2001, 2002, 2008, 2009 and
    /// 1033, its download list button).
    void mainWindowCommand(int id);
    /// Button 1009: like a click on the tray icon.
    void trayClickRequested();
    /// The recommendation text is on the clipboard: the confirmation window.
    void recommendRequested(const QString& mediaUrl, const QString& title, const QString& videoid);
    /// The address given to a player, and which (1, 2, 3).
    void playerStarted(const QString& urlToPlay, int kind);
    /// One job's progress sent to the list page; a completion announced.
    void progressReported(const QString& videoid, int percent);
    void downloadAnnounced(const QString& title, const QString& videoid, const QString& dataPath);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeControls();
    void createPlayers();
    void styleTexts();
    void connectControls();
    void connectPlayers();
    void onBufferingCheck();
    void finishBuffering(PlayBuffering::Step step);
    void startPlayer(const std::string& urlToPlay);
    void stopAllPlayers();
    void placeFlash(bool visible);
    void showMediaTransport(bool show);
    void showRealTransport(bool show);
    void setTransportVisible(bool visible);
    void setUiMode(const QString& mode);
    void updateTimeDisplay();
    void playPause();
    void stop();
    void fastReverse();
    void fastForward();
    void stepVolume(int step);
    void onVolumeNotified(int value);
    void toggleMute();
    void onSeek(int position);
    void fullScreen();
    void toggleTopmost();
    void setPlayLook(bool playing);
    void setMuteLook(bool muted);
    void onMediaPlayState(int state);
    void onRealPlayState(int state);
    void openMenu(int id);
    void openFile();
    void openAddress();
    void onIntroCommand(const QByteArray& encodedUrl, bool* cancel);
    void applyLayout(DisplayLayout::Mode mode);
    void applyRegion(DisplayLayout::Mode mode);
    EngineCalls engine() const;

    ShellContext& m_context;
    QWidget* m_mainWindow;
    PanelDialogs* m_dialogs = nullptr;
    QPointer<CExplorer> m_listView;
    QPixmap m_background;
    QHash<int, QWidget*> m_controls;
    CMediaPlayer* m_mediaPlayer = nullptr;
    CRealplayer* m_realPlayer = nullptr;
    CShockwaveflash* m_flash = nullptr;
    CMediaSoundCtl* m_volume = nullptr;
    CMorlenScrollBar* m_seekBar = nullptr;
    CommentPanel* m_comments = nullptr;
    RecentText m_recent;
    ListDocuments m_lists;
    DownloadTracker m_tracker;
    VideoLists m_videoLists;
    VideoLists::Video m_current;
    int m_playerKind = 0;
    bool m_topmost = false;
    std::unique_ptr<PlayBuffering> m_buffering;
    QElapsedTimer m_bufferingClock;
    QTimer m_bufferingTimer;
    QTimer m_timeTimer;     ///< the time display while the media player form shows
    QTimer m_progressTimer; ///< download progress and finished downloads
    WindowDragger m_dragger;
    std::function<QString(const QString&)> m_chooseSavePath;
    std::function<void(const QString&)> m_showMessage;
};

} // namespace kembo::client
