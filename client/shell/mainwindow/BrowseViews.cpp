#include "shell/mainwindow/BrowseViews.h"

#include "browse/ListDocuments.h"
#include "browse/RecentText.h"
#include "codec/Codec.h"
#include "service/SubscribeKeywords.h"
#include "shell/mainwindow/CDlgShowWaiting.h"
#include "shell/mainwindow/CDlgVideoClassify.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "browse/ListAddress.h"
#include "browse/ListFetch.h"
#include "shell/mainwindow/ListFetchJob.h"
#include "shell/ShellContext.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/LocalPageRequestFilter.h"
#include "ui/PageLoadGate.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <utility>

namespace kembo::client {

namespace {

constexpr int MyKmTab = 1105;

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

std::shared_ptr<ListFetchJob> BrowseViews::startFirstList(const ShellContext& context)
{
    return ListFetchJob::start(ListAddress::forTab(context.endpoints, TabCaptions[0]), context.programFolder,
                               ListFetch::PlainPauseMs);
}

BrowseViews::BrowseViews(CKemboDlg& window, ShellContext& context, std::shared_ptr<ListFetchJob> firstList)
    : QObject(&window)
    , m_window(window)
    , m_context(context)
    , m_waiting(new CDlgShowWaiting(context.programFolder, &window))
    , m_categories(new CDlgVideoClassify(context.programFolder, window.categoryPanelArea()))
    , m_dispatcher(context.programFolder, *this, context.engine)
    , m_firstList(std::move(firstList))
    , m_plainPauseMs(ListFetch::PlainPauseMs)
{
    // The program's pages show the portal's thumbnails; nothing else of the
    // network is open to a local page.
    LocalPageRequestFilter::instance().allow(
        text(context.programFolder + "XML/"), QUrl(text(context.endpoints.endpoint(EndpointTable::RootUrl))));
    m_waiting->setGeometry(ListViewPlace);
    connect(&m_window, &CKemboDlg::tabSelected, this, &BrowseViews::selectTab);
    connect(m_categories, &CDlgVideoClassify::headerClicked, &m_window, &CKemboDlg::selectTab);
    // A category or a command runs after the browser event that caught it.
    connect(
        m_categories, &CDlgVideoClassify::categoryPicked, this,
        [this](const QString& caption) { openCategory(caption.toStdString()); }, Qt::QueuedConnection);
    connect(
        &m_window, &CKemboDlg::pageCommand, this,
        [this](const QString& commandUrl) { runPageCommand(commandUrl.toStdString()); }, Qt::QueuedConnection);
    connect(m_window.button(CKemboDlg::SearchButton), &QAbstractButton::clicked, this, &BrowseViews::searchFromBox);
    const PagingState::Button buttons[] = {PagingState::Button::First, PagingState::Button::Previous,
                                           PagingState::Button::Next, PagingState::Button::Last};
    for (int i = 0; i < 4; ++i)
        connect(m_window.button(CKemboDlg::FirstPageButton + i), &QAbstractButton::clicked, this,
                [this, button = buttons[i]] { turnPage(button); });
    connect(m_window.button(CKemboDlg::DownloadListButton), &QAbstractButton::clicked, this,
            &BrowseViews::showDownloadList);
    connect(m_window.button(CKemboDlg::FavouritesButton), &QAbstractButton::clicked, this,
            &BrowseViews::showFavourites);
    connect(m_window.listView(), &CExplorer::documentComplete, this, &BrowseViews::onDocumentComplete);
    holdSidePagesForTheList();
    m_window.selectTab(CKemboDlg::FirstTab);
}

void BrowseViews::holdSidePagesForTheList()
{
    if (!PageLoadGate::isClosed())
        return;
    PageLoadGate::letThrough(m_window.listView());
    connect(m_window.listView(), &CExplorer::navigateError, this, [] { PageLoadGate::open(); });
    // The list page gets a head start, not the web engine for as long as it
    // takes: a slow page must not keep the rest blank.
    connect(m_window.listView(), &QWebEngineView::loadStarted, this,
            [this] { QTimer::singleShot(ListPageHeadStartMs, this, [] { PageLoadGate::open(); }); });
    // Nor must a portal that keeps the list waiting.
    QTimer::singleShot(SidePagesLatestMs, this, [this] {
        if (m_loadsFinished == 0)
            PageLoadGate::open();
    });
}

BrowseViews::~BrowseViews() = default;

void BrowseViews::selectTab(int id)
{
    if (id < CKemboDlg::FirstTab || id > CKemboDlg::LastTab)
        return;
    m_categories->navigateSubject(id);
    m_categories->selectSubject(id);
    if (id == MyKmTab)
        return;
    const int index = id - CKemboDlg::FirstTab;
    setCategoryTitle(QString::fromUtf8(TabCaptions[index]), TabTitlePictures[index]);
    startLoad(ListAddress::forTab(m_context.endpoints, TabCaptions[index]), false);
}

void BrowseViews::openCategory(const std::string& caption)
{
    const QString entry = text(caption);
    // The personal entries of "我的KM" are its four-character captions.
    if (entry.size() == 4)
    {
        if (entry == QStringLiteral("我的资料"))
        {
            if (m_context.identity.isGuest())
                emit m_window.loginRequested(true);
            else
                emit m_window.userDetailsRequested(text(m_context.identity.kmid));
        }
        else if (entry == QStringLiteral("我的定制"))
        {
            setCategoryTitle(entry, SubscriptionTitle);
            std::string keywords;
            SubscribeKeywords(m_context.programFolder).readKeywords(keywords);
            startLoad(ListAddress::forSubscription(m_context.endpoints, keywords), true);
        }
        else if (entry == QStringLiteral("下载列表"))
            showDownloadList();
        else if (entry == QStringLiteral("我的收藏"))
            showFavourites();
        else if (entry == QStringLiteral("我的好友"))
        {
            if (m_context.identity.isGuest())
                emit m_window.loginRequested(true);
            else
                emit friendsRequested();
        }
        else if (entry == QStringLiteral("定制设置"))
            emit subscriptionSettingsRequested();
        else if (entry == QStringLiteral("站内信息"))
            m_window.button(CKemboDlg::MessagesButton)->click();
        return;
    }
    startLoad(ListAddress::forCategory(m_context.endpoints, categoryTitleCaption(), caption), false);
}

void BrowseViews::searchFromBox()
{
    const QString typed = static_cast<QLineEdit*>(m_window.control(CKemboDlg::SearchBox))->text();
    if (typed.isEmpty())
        return;
    search(typed.toStdString());
}

void BrowseViews::search(const std::string& keyword)
{
    startLoad(ListAddress::forSearch(m_context.endpoints, keyword), false);
}

void BrowseViews::turnPage(PagingState::Button button)
{
    if (!m_paging.turn(button))
        return;
    setPageLabel();
    m_listAddress = ListAddress::withPage(m_listAddress, m_paging.currentPage());
    fetchPage();
}

void BrowseViews::startLoad(const std::string& address, bool book)
{
    m_paging.startList(book);
    m_listAddress = address;
    fetchPage();
}

void BrowseViews::fetchPage()
{
    // The overlay covers the list view until a document completes there.
    // The view keeps its size: a web view folded to nothing stops finishing
    // its loads.
    m_waiting->show();
    m_waiting->raise();
    ++m_loadsStarted;
    const int choice = ++m_lastChoice;
    const bool book = m_paging.bookLayout();
    const int pause = book ? 0 : m_plainPauseMs;
    std::shared_ptr<ListFetchJob> job = takeFirstList(pause);
    if (!job)
        job = ListFetchJob::start(m_listAddress, m_context.programFolder, pause);
    QPointer<BrowseViews> views(this);
    // The job calls its handler itself, so it lives through the call.
    ListFetchJob* answer = job.get();
    job->whenDone([views, answer, book, choice](int pageCount) {
        if (views)
            views->onListFetched(*answer, pageCount, book, choice);
    });
}

std::shared_ptr<ListFetchJob> BrowseViews::takeFirstList(int pauseMs)
{
    // Only the load it was started for takes it; any load makes it stale.
    std::shared_ptr<ListFetchJob> first = std::exchange(m_firstList, {});
    if (first && first->address() == m_listAddress && first->pauseMs() == pauseMs)
        return first;
    return {};
}

void BrowseViews::onListFetched(ListFetchJob& answer, int pageCount, bool book, int choice)
{
    ++m_loadsFinished;
    // A person who chose another list or a local view meanwhile keeps it,
    // and the document its page reads.
    if (choice != m_lastChoice)
        return;
    answer.install();
    // No pages, a failed fetch or an answer that did not parse: the previous
    // count stays and the overlay keeps covering the folded list view.
    if (pageCount > 0)
    {
        m_paging.setPageCount(pageCount);
        setPageLabel();
        showListPage(ListFetch::pageFor(book));
    }
    else
        PageLoadGate::open();
    emit listLoadFinished(pageCount);
}

void BrowseViews::onDocumentComplete()
{
    // The page shows the category it draws; the address holds the values
    // form-encoded, so they are decoded for it.
    const platform::Codec& codec = platform::Codec::ansi();
    const QStringList keyWords{text(codec.formDecode(ListDocuments::urlParameter(m_listAddress, "type1"))),
                               text(codec.formDecode(ListDocuments::urlParameter(m_listAddress, "type2")))};
    m_window.listView()->callScriptLater(QStringLiteral("KeyWord"), keyWords);
    m_waiting->hide();
    PageLoadGate::open();
    // ./run.sh waits for this line before its screenshot.
    qInfo().noquote() << "list view shows" << m_window.listView()->url().toString();
    m_window.listView()->setGeometry(ListViewPlace);
}

void BrowseViews::showDownloadList()
{
    showLocalView(DownloadListTitle, PageCommandDispatcher::PlayListPage);
}

void BrowseViews::showFavourites()
{
    // Pages that draw "XML/Video.xml" then show the favourites too; without
    // favourites that is an empty list, not the last fetched one.
    const std::string favourites = m_context.programFolder + ListDocuments::FavoriteList;
    const std::string videos = m_context.programFolder + ListFetch::VideoList;
    std::error_code failed;
    if (std::filesystem::is_regular_file(favourites, failed))
        std::filesystem::copy_file(favourites, videos, std::filesystem::copy_options::overwrite_existing, failed);
    else
    {
        RecentText unused;
        ListDocuments(m_context.programFolder, unused)
            .createListDocument(ListDocuments::FavoriteComment, ListFetch::VideoList);
    }
    showLocalView(FavouritesTitle, PageCommandDispatcher::FavouritesPage);
}

void BrowseViews::showLocalView(int titlePicture, const char* page)
{
    ++m_lastChoice;
    m_window.selectTab(MyKmTab);
    m_window.button(CKemboDlg::CategoryTitle)->setBitmaps(titlePicture);
    m_paging.resetToSinglePage();
    m_window.listView()->navigate(text(m_context.programFolder + page));
}

void BrowseViews::runPageCommand(const std::string& commandUrl)
{
    m_dispatcher.dispatch(commandUrl);
}

void BrowseViews::setCategoryTitle(const QString& caption, int picture)
{
    CMorlenBitmapButton* title = m_window.button(CKemboDlg::CategoryTitle);
    title->setText(caption);
    title->setBitmaps(picture);
}

std::string BrowseViews::categoryTitleCaption() const
{
    return m_window.button(CKemboDlg::CategoryTitle)->text().toStdString();
}

void BrowseViews::setPageLabel()
{
    static_cast<QLabel*>(m_window.control(CKemboDlg::PageLabel))->setText(text(m_paging.label()));
}

void BrowseViews::showListPage(const std::string& relativePage)
{
    const QString page = text(m_context.programFolder + relativePage);
    // The page is the same for every list: it reloads to read the new file.
    if (m_window.listView()->url() == QUrl::fromLocalFile(page))
        m_window.listView()->reload();
    else
        m_window.listView()->navigate(page);
}

void BrowseViews::play(const std::string& commandUrl)
{
    emit m_window.playRequested(text(commandUrl), false);
    if (m_window.isNarrow())
        m_window.togglePanel();
}

// The player panel's actions wait for the player panel.
void BrowseViews::addToDownloadList(const Video& video)
{
    if (m_player)
        m_player->addToDownloadList(video);
}

void BrowseViews::stopDownload(const std::string& mediaUrl)
{
    if (m_player)
        m_player->stopDownload(mediaUrl);
}

void BrowseViews::recommend(const Video& video)
{
    if (m_player)
        m_player->recommend(video);
}

void BrowseViews::addToFavourites(const Video& video)
{
    if (m_player)
        m_player->addToFavourites(video);
}

void BrowseViews::saveAs(const Video& video)
{
    if (m_player)
        m_player->saveAs(video);
}

void BrowseViews::forgetCompletion(const std::string& mediaUrl)
{
    if (m_player)
        m_player->forgetCompletion(mediaUrl);
}

void BrowseViews::forgetAllCompletions()
{
    if (m_player)
        m_player->forgetAllCompletions();
}

} // namespace kembo::client
