#pragma once

#include "browse/DownloadTracker.h"
#include "browse/EngineCalls.h"
#include "browse/ListDocuments.h"
#include "browse/PlayerPanelActions.h"
#include "browse/RecentText.h"
#include "browse/VideoLists.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace kembo::client {

class CExplorer;
class PanelDialogs;
struct ShellContext;

/// The player panel's list and download actions, without a widget: the
/// user's lists (favourites, download list, recent), the download tracking
/// with its progress timer, save-as and the recommendation. The page commands
/// reach it through PlayerPanelActions, the panel's own buttons act on the
/// current video.
///
/// The small windows are asked through PanelDialogs (absent in tests: nothing
/// shows); the modal boxes it opens itself take `dialogParent` as parent.
/// `dialogParent` owns it when given. User-interface thread only.
class VideoActions : public QObject, public PlayerPanelActions
{
    Q_OBJECT
public:
    static constexpr int ProgressMs = 3000;

    /// Starts the progress timer and fills the recent list.
    VideoActions(ShellContext& context, QWidget* dialogParent);

    void setDialogs(PanelDialogs* dialogs) { m_dialogs = dialogs; }
    /// The main window's list view, whose page hears the download progress.
    void setListView(CExplorer* listView);
    /// Test seams: the save dialog (proposed name in, chosen name out, empty
    /// for cancel) and the message box.
    void setSavePathChooser(std::function<QString(const QString&)> choose) { m_chooseSavePath = std::move(choose); }
    void setMessageShower(std::function<void(const QString&)> show) { m_showMessage = std::move(show); }

    // PlayerPanelActions
    void addToDownloadList(const Video& video) override;
    void stopDownload(const std::string& mediaUrl) override;
    void recommend(const Video& video) override;
    void addToFavourites(const Video& video) override;
    void saveAs(const Video& video) override;
    void forgetCompletion(const std::string& mediaUrl) override;
    void forgetAllCompletions() override;

    /// The video the panel plays, or last played; the panel's list buttons act
    /// on it.
    const VideoLists::Video& current() const { return m_current; }
    void setCurrent(const VideoLists::Video& video) { m_current = video; }
    /// The current video as the list actions take it.
    Video currentVideo() const;
    /// Save-as of the current video.
    void runSaveAs();
    /// The current video has played from the engine's copy.
    void addCurrentToRecent() { m_videoLists.addToRecent(m_current); }

    /// One tick of the download progress.
    void reportProgress();

    DownloadTracker& tracker() { return m_tracker; }
    const ListDocuments& lists() const { return m_lists; }
    /// The recent list's text, kept for the whole run.
    RecentText& recentText() { return m_recent; }

signals:
    /// The user left the download-list tip by its "查看列表" button.
    void downloadListRequested();
    /// The recommendation text is on the clipboard: the confirmation window.
    void recommendRequested(const QString& mediaUrl, const QString& title, const QString& videoid);
    /// A save-as copy ended: saved, or failed (said in a message box) or
    /// cancelled.
    void saveAsFinished(bool saved);
    /// One job's progress sent to the list page; a completion announced.
    void progressReported(const QString& videoid, int percent);
    void downloadAnnounced(const QString& title, const QString& videoid, const QString& dataPath);

private:
    EngineCalls engine() const;
    void startCopy(const std::string& from, const QString& to);
    /// True when the video is in the list; a list that could not be written
    /// is said with `failedText` instead of the tip.
    bool added(VideoLists::Outcome outcome, const char* failedText);
    void showMessage(const QString& text);

    ShellContext& m_context;
    QWidget* m_dialogParent;
    PanelDialogs* m_dialogs = nullptr;
    QPointer<CExplorer> m_listView;
    RecentText m_recent;
    ListDocuments m_lists;
    DownloadTracker m_tracker;
    VideoLists m_videoLists;
    VideoLists::Video m_current;
    QTimer m_progressTimer; ///< download progress and finished downloads
    std::function<QString(const QString&)> m_chooseSavePath;
    std::function<void(const QString&)> m_showMessage;
};

} // namespace kembo::client
