#pragma once

#include "browse/PageCommandDispatcher.h"
#include "browse/PageCommandHost.h"
#include "browse/PagingState.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <string>

namespace kembo::client {

class CDlgShowWaiting;
class CDlgVideoClassify;
class CKemboDlg;
class ListFetchJob;
struct ShellContext;

/// The portal browser on the left of the main window: tabs, the category
/// panel, search, paging, the download list and favourites views, the
/// waiting overlay, and the page commands the list pages send.
///
/// Lists load on worker threads (fetch and save); each hands its page count
/// back with one queued call, and the later to finish decides what shows.
/// Everything else runs on the user-interface thread. The windows of the
/// personal entries and the player panel's actions are seams: signals and
/// `setVideoActions`, filled by the windows that come later.
class BrowseViews : public QObject, private PageCommandHost
{
    Q_OBJECT
public:
    static constexpr QRect ListViewPlace{124, 181, 300, 425};
    /// Category title pictures: tabs 1101..1104, then the three local views.
    static constexpr int TabTitlePictures[4] = {294, 295, 296, 297};
    static constexpr int SubscriptionTitle = 306;
    static constexpr int DownloadListTitle = 307;
    static constexpr int FavouritesTitle = 308;
    static constexpr const char* TabCaptions[5] = {"综合", "新闻", "学习", "展播", "我的KM"};

    /// How long the pages outside the list area wait at most for the first
    /// list's answer, and then for its page, while the PageLoadGate is
    /// closed.
    static constexpr int SidePagesLatestMs = 4000;
    static constexpr int ListPageHeadStartMs = 1000;

    /// Starts the fetch of the first tab's list, the one a start shows, so
    /// that it can run while the main window is being built.
    static std::shared_ptr<ListFetchJob> startFirstList(const ShellContext& context);

    /// Attaches to `window` and selects the first tab (its list loads);
    /// `firstList` is that load when it was started beforehand. While the
    /// PageLoadGate is closed, the list area's pages (the list view and the
    /// waiting overlay) pass it, and it opens once the first list is drawn or
    /// has nothing to draw, ListPageHeadStartMs after the list view started
    /// a page, or when the list has not come back within SidePagesLatestMs.
    BrowseViews(CKemboDlg& window, ShellContext& context, std::shared_ptr<ListFetchJob> firstList = {});
    ~BrowseViews() override;

    void selectTab(int id);
    void openCategory(const std::string& caption);
    /// The search box's search: an empty box does nothing.
    void searchFromBox();
    void turnPage(PagingState::Button button);
    void showDownloadList();
    void showFavourites();
    /// Runs a decoded page command (after the browser event has returned).
    void runPageCommand(const std::string& commandUrl);

    /// The player panel's list and download actions; null until the player
    /// panel exists.
    void setVideoActions(PlayerPanelActions* actions) { m_player = actions; }
    /// The plain layout's pause before its fetch (tests shorten it).
    void setPlainPauseMs(int ms) { m_plainPauseMs = ms; }

    const PagingState& paging() const { return m_paging; }
    const std::string& listAddress() const { return m_listAddress; }
    CDlgShowWaiting* waitingOverlay() const { return m_waiting; }
    CDlgVideoClassify* categoryPanel() const { return m_categories; }
    /// Loads started and loads whose answer has come back (for waits).
    int loadsStarted() const { return m_loadsStarted; }
    int loadsFinished() const { return m_loadsFinished; }

signals:
    /// The personal entries' windows (filled by later windows).
    void friendsRequested();
    void subscriptionSettingsRequested();
    /// A list answer came back: its page count (0: nothing new to show).
    void listLoadFinished(int pageCount);

private:
    // PageCommandHost
    void addToDownloadList(const Video& video) override;
    void stopDownload(const std::string& mediaUrl) override;
    void recommend(const Video& video) override;
    void addToFavourites(const Video& video) override;
    void saveAs(const Video& video) override;
    void forgetCompletion(const std::string& mediaUrl) override;
    void forgetAllCompletions() override;
    void play(const std::string& commandUrl) override;
    void showListPage(const std::string& relativePage) override;
    void search(const std::string& keyword) override;

    void startLoad(const std::string& address, bool book);
    void fetchPage();
    std::shared_ptr<ListFetchJob> takeFirstList(int pauseMs);
    void holdSidePagesForTheList();
    void onListFetched(ListFetchJob& answer, int pageCount, bool book, int choice);
    void onDocumentComplete();
    void setCategoryTitle(const QString& caption, int picture);
    void setPageLabel();
    void showLocalView(int titlePicture, const char* page);
    std::string categoryTitleCaption() const;

    CKemboDlg& m_window;
    ShellContext& m_context;
    CDlgShowWaiting* m_waiting;
    CDlgVideoClassify* m_categories;
    PageCommandDispatcher m_dispatcher;
    std::shared_ptr<ListFetchJob> m_firstList;
    PlayerPanelActions* m_player = nullptr;
    PagingState m_paging;
    std::string m_listAddress;
    int m_plainPauseMs;
    int m_loadsStarted = 0;
    int m_loadsFinished = 0;
    /// What the list view was last asked to show (a list load or a local
    /// view); an answer to an older choice is not shown.
    int m_lastChoice = 0;
};

} // namespace kembo::client
