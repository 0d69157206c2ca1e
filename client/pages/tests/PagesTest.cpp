// The page templates in a real web engine: each page loaded from a program
// folder whose list documents come from the demo portal (and hostile or empty
// variants of them), read back through the page's own DOM.
#include "PageFolder.h"
#include "PageProbe.h"

#include "browse/ListDocuments.h"
#include "service/ListFile.h"
#include "service/SubscribeKeywords.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUrlQuery>

#include <pugixml.hpp>

#include <unistd.h>

using kembo::client::ListDocuments;
using kembo::client::ListFile;

namespace {

// The src names no loadable picture, so if this text were ever parsed as markup its onerror
// handler would run. Each hostile text sets window.__pwned to its own number, so a failure shows
// which one got through.
const std::string HostileTitle = R"(<img src=x onerror="window.__pwned=1">)";
const std::string HostileScript = "<script>window.__pwned=2</script>";
// The closing // turns whatever a page appends, such as "?id=9001", into a JavaScript comment. The
// script would thus still be valid after the page has built its link from it.
const std::string HostileMediaUrl = "javascript:window.__pwned=4//";

// The texts of one portal record, against which the tests compare what a page shows or sends. It
// is filled by position in initTestCase() and in the focus row of commandsReachTheProgram_data(),
// so a new or moved field must be changed there too.
struct Video
{
    std::string subject, title, videoid, url, pic, type2;
};

// fromStdString() reads the bytes as UTF-8, which the Chinese titles need.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Turns a text into a single-quoted JavaScript literal for use inside an eval() script. Double
// quotes, as in HostileTitle, can stay as they are.
QString jsString(const std::string& text)
{
    QString quoted = q(text);
    // The backslash must be doubled first. In the other order the quote in it's would become \'
    // and then \\', which ends the literal early.
    quoted.replace('\\', "\\\\").replace('\'', "\\'").replace('\n', "\\n");
    return '\'' + quoted + '\'';
}

/// A field of the first record of a list document.
QString firstOf(const std::string& answer, const char* field)
{
    // Takes the first child of the root whatever its name, so one helper serves video, comment,
    // user and message lists. A record without the field gives an empty string, because pugixml's
    // null nodes answer child_value() with one.
    pugi::xml_document document;
    ListFile::parse(answer, document);
    return q(document.document_element().first_child().child_value(field));
}

/// Clicks the entry of the open pop-up menu with this label.
QString clickMenu(const QString& label)
{
    // The result is a script for eval(), which must run while the menu is open. The label has to
    // equal the entry's whole text. If none matches, find() gives undefined, the click throws
    // inside the page and no command goes out. The label is inserted unescaped, so it must not
    // contain a single quote.
    return QStringLiteral(
        "Array.from(document.querySelectorAll('.menu li')).find(function (li) { return li.textContent === '%1'; }).click();")
        .arg(label);
}

// querySelector() takes the first match, so this opens the menu of the first row. The closing
// semicolon lets clickMenu() be appended to form one script.
const QString OpenFirstMenu = QStringLiteral("document.querySelector('[data-part=more]').click();");

/// One parameter of a command URL as the program reads it: the text after
/// "name=" up to the next "&", percent-decoded once.
QString parameter(const QUrl& command, const std::string& name)
{
    // The URL has to stay encoded until the parameter is cut out. A keyword sent as 长城%26故宫 is
    // then found whole and decoded afterwards, whereas decoding first would end it at the "&",
    // leaving 长城.
    const std::string raw = command.toString(QUrl::FullyEncoded).toStdString();
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(ListDocuments::urlParameter(raw, name)));
}

} // namespace

// QtTest calls initTestCase() once, then for each test function its _data() function, and init()
// before each data row. The _data() functions may therefore use the answers and m_videos, which
// are filled once and not changed later, while the files in the folder are written afresh for each
// row. Each test opens its own PageProbe, so no page state passes from one test to the next.
class PagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void drawsTheRealLists_data();
    void drawsTheRealLists();
    void thumbnailsComeFromThePortal();
    void hostileTextStaysText_data();
    void hostileTextStaysText();
    void callableFunctionsExist_data();
    void callableFunctionsExist();
    void commandsReachTheProgram_data();
    void commandsReachTheProgram();
    void emptyListSaysSo_data();
    void emptyListSaysSo();
    void progressReachesTheRow();
    void selectionAndMenu();
    void keyWordShowsTheCategory();
    void messageSelectionForTheProgram();
    void userDetailsFillTheForm();
    void registrationPagesHaveTheirFields();
    void keywordDeletedFromThePageIsGone();
    void screenshots();

private:
    // These helpers are ordinary private methods and not slots, so QtTest does not run them as
    // tests.
    void writeRealDocuments();
    void writeHostileDocuments();
    void loadInto(PageProbe& probe, const std::string& page);

    // Created in initTestCase() and kept until the test object goes away at the end of main(), so
    // the portal can serve thumbnails during all tests.
    std::unique_ptr<PageFolder> m_folder;
    // The portal's answers are kept as raw text. Tests can then restore or alter a document as
    // often as they need without asking the portal again.
    std::string m_videoAnswer;
    std::string m_commentAnswer;
    // The records of m_videoAnswer in document order. Index 0 is the first row of the video list;
    // indexes 0 to 2 also fill the local lists.
    std::vector<Video> m_videos;
    std::string m_firstCommenter, m_firstCommenterId;
    std::string m_friendAnswer, m_messageAnswer, m_userAnswer, m_focusAnswer;
};

// Collects what the later tests compare against. When a check fails here, QtTest runs none of the
// test functions, so they can rely on non-empty answers and on eight videos.
void PagesTest::initTestCase()
{
    m_folder = std::make_unique<PageFolder>(KEMBO_PAGES_DIR);
    m_videoAnswer = m_folder->fetch("video/type.asp?type1=综合&type2=&page=1");
    m_commentAnswer = m_folder->fetch("video/commentlist.asp?id=1&page=1");
    m_friendAnswer = m_folder->fetch("user/AllUser.asp?page=1");
    m_userAnswer = m_folder->fetch("user/info.asp?id=10001");
    m_focusAnswer = m_folder->fetch("video/focus.asp");
    // New messages need the user's session; the portal hands each message out once.
    QVERIFY(m_folder->fetch("user/login.asp?username=10001&passwd=xiaoming1").rfind("OK", 0) == 0);
    // Must follow the login above. A second request would no longer bring these messages, so this
    // copy is what writeRealDocuments() puts back before each test.
    m_messageAnswer = m_folder->fetch("message/newmessage.asp?userKMID=10001");
    // fetch() returns an empty string for any status but 200, so this stops the run at the first
    // sign of a failed request.
    for (const auto* answer : {&m_videoAnswer, &m_commentAnswer, &m_friendAnswer, &m_userAnswer, &m_focusAnswer,
                               &m_messageAnswer})
        QVERIFY(!answer->empty());

    pugi::xml_document videos;
    QVERIFY(ListFile::parse(m_videoAnswer, videos));
    // The values are listed in the order of Video's fields. child_value() points into the
    // document, and the std::string fields copy the text, so m_videos stays valid after the
    // document is gone.
    for (auto record : videos.child("VideoLists").children("VideoList"))
        m_videos.push_back({record.child_value("subject"), record.child_value("title"), record.child_value("videoid"),
                            record.child_value("url"), record.child_value("pic"), record.child_value("type2")});
    // Later tests count on this number: drawsTheRealLists() expects eight rows and cards, and
    // writeHostileDocuments() uses m_videos[3].
    QCOMPARE(m_videos.size(), std::size_t(8));

    pugi::xml_document comments;
    QVERIFY(ListFile::parse(m_commentAnswer, comments));
    // The comment list shows this record first, so its name is the expected text of the first row
    // and its KMID the id that the row's menu commands carry.
    const auto first = comments.child("Comments").child("Comment");
    m_firstCommenter = first.child_value("NickName");
    m_firstCommenterId = first.child_value("KMID");
    // With an empty name the comparison in drawsTheRealLists() would also accept a first row that
    // shows no name.
    QVERIFY(!m_firstCommenter.empty());
}

// Runs before each data row, because tests overwrite, empty or delete the documents. If a check in
// here fails, QtTest records it and skips the test function for that row.
void PagesTest::init()
{
    writeRealDocuments();
}

// Brings the folder to the same known state each time. Six documents are saved from the stored
// portal answers, and four local ones are removed and rebuilt with the client's own writers. The
// numbers compared are the page counts that saveFetchedList() returns, 2 for videos and comments
// and 1 for the others.
void PagesTest::writeRealDocuments()
{
    QCOMPARE(ListFile::saveFetchedList(m_videoAnswer, m_folder->xml("Video.xml"), "VideoLists"), 2);
    QCOMPARE(ListFile::saveFetchedList(m_commentAnswer, m_folder->xml("Comment.xml"), "Comments"), 2);
    QCOMPARE(ListFile::saveFetchedList(m_friendAnswer, m_folder->xml("FriendList.xml"), "FriendLists"), 1);
    QCOMPARE(ListFile::saveFetchedList(m_messageAnswer, m_folder->xml("MessageList.xml"), "MessageLists"), 1);
    QCOMPARE(ListFile::saveFetchedList(m_userAnswer, m_folder->xml("UserInfo.xml"), "UserInfo"), 1);
    QCOMPARE(ListFile::saveFetchedList(m_focusAnswer, m_folder->xml("TodayFocus.xml"), "VIDEOLISTS"), 1);
    // The writers below add to a list that is already there. Without this removal the records of
    // an earlier test would pile up and the expected three rows would be wrong.
    for (const auto* name : {"Favorite.xml", "Playlist.xml", "Bufferinglist.xml", "subscribeKeywords.xml"})
        m_folder->remove(name);
    const kembo::client::SubscribeKeywords keywords(m_folder->lists().programFolder());
    // The order matters: the tests expect 中国 as the first chip and 长城&故宫 as the third. The "&" has
    // a meaning in both XML and query strings, so this keyword checks the escaping in each.
    for (const auto* keyword : {"中国", "news", "长城&故宫"})
        keywords.addKeyword(keyword);
    auto& lists = m_folder->lists();
    const char* statuses[] = {"下载中", "等 待", "失 败"};
    // The same three videos go into all three local lists, yet the rows come out in different
    // orders. Favourites and downloads put the newest first, so they start with m_videos[2], while
    // the buffering list keeps the order of adding and starts with m_videos[0].
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& video = m_videos[i];
        lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, video.url, video.title,
                                video.videoid, video.subject);
        lists.insertVideoRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, video.url, video.title,
                                video.videoid, video.subject);
        // The last value is the percentage of 3000000, multiplied before the division because
        // whole numbers would otherwise give 0. The three records get 70000000 / 3000000 = 23,
        // then 46, then 70.
        lists.appendBufferingRecord({video.url, video.title, video.videoid, "/data/" + video.videoid,
                                     (i + 1) * 700000, 3000000, statuses[i], 120 * i, int((i + 1) * 700000 * 100 / 3000000)});
    }
}

// Called after init() has written the real documents. The fetched lists are replaced by altered
// copies, while the keyword list and the local lists keep their three real entries and gain
// hostile ones.
void PagesTest::writeHostileDocuments()
{
    // The portal's own answer with its texts replaced: the page must show
    // them as they are and run none of them.
    pugi::xml_document videos;
    QVERIFY(ListFile::parse(m_videoAnswer, videos));
    auto records = videos.child("VideoLists").children("VideoList");
    // pugixml nodes are handles into the document, so what is set through this copy ends up in the
    // file that ListFile::save() writes.
    auto first = *records.begin();
    first.child("title").text().set(HostileTitle.c_str());
    first.child("intro").text().set(HostileScript.c_str());
    first.child("pic").text().set("javascript:window.__pwned=3");
    // The bad address goes to the second record, not the first. The first one thus has a hostile
    // title and a working web address, and its buttons can still send commands.
    first.next_sibling("VideoList").child("url").text().set(HostileMediaUrl.c_str());
    QVERIFY(ListFile::save(videos, m_folder->xml("Video.xml")));

    // The first record of a fetched list with hostile texts in its fields.
    const auto hostileAnswer = [this](const std::string& answer, const std::string& name,
                                      std::initializer_list<const char*> fields) {
        // Each call parses the stored answer anew, so the member text stays unchanged for the
        // following tests.
        pugi::xml_document document;
        QVERIFY(ListFile::parse(answer, document));
        auto record = document.document_element().first_child();
        // A field that the record lacks is passed over, because pugixml ignores set() on the text
        // of a null node.
        for (const auto* field : fields)
            record.child(field).text().set(HostileTitle.c_str());
        // The last field gets the script text, whatever its name. Should it be one of the two
        // named fields, the other one still carries HostileTitle, which the test looks for.
        record.last_child().text().set(HostileScript.c_str());
        QVERIFY(ListFile::save(document, m_folder->xml(name)));
    };
    hostileAnswer(m_commentAnswer, "Comment.xml", {"NickName", "Content"});
    hostileAnswer(m_friendAnswer, "FriendList.xml", {"NickName", "Province"});
    hostileAnswer(m_messageAnswer, "MessageList.xml", {"SenderNickName", "Content"});
    hostileAnswer(m_userAnswer, "UserInfo.xml", {"NickName", "City"});
    hostileAnswer(m_focusAnswer, "TodayFocus.xml", {"title", "pic"});
    // Becomes the fourth chip, after the three keywords from init().
    kembo::client::SubscribeKeywords(m_folder->lists().programFolder()).addKeyword(HostileTitle);

    auto& lists = m_folder->lists();
    // Two records split the cases. This one has a bad address under a harmless title, and the next
    // has a real address with hostile title and subject, so that its link is built and its texts
    // travel in a command.
    lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, HostileMediaUrl, "坏链接",
                            "9001", "[flash]");
    lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, m_videos[3].url, HostileTitle,
                            "9002", HostileScript);
    // The download list gets the same pair, since its page also offers play buttons.
    lists.insertVideoRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, HostileMediaUrl, "坏链接", "9001",
                            "[flash]");
    lists.insertVideoRecord(ListDocuments::PlayList, ListDocuments::DownloadComment, m_videos[3].url, HostileTitle,
                            "9002", HostileScript);
    // The address is a real one here, so the buffering page counts as having no bad media URL. The
    // script text stands in the two free text positions, the path and the status; 1 of 2 gives the
    // 50 at the end.
    lists.appendBufferingRecord({m_videos[3].url, HostileTitle, "9002", HostileScript, 1, 2, HostileScript, 3, 50});
}

// Loads a page from the folder and names it in the failure message. QVERIFY2 returns from this
// helper alone, so the caller goes on with its next line although the test is already recorded as
// failed.
void PagesTest::loadInto(PageProbe& probe, const std::string& page)
{
    QVERIFY2(probe.load(m_folder->page(page)), page.c_str());
}

// Each row gives a page, the CSS selector of its entries, how many there must be and the text of
// the first. The expected texts come from the stored answers where the page shows portal data.
void PagesTest::drawsTheRealLists_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstText");

    const QString title = QStringLiteral(" [data-part=title]");
    // Both layouts read the same Video.xml, so they must agree in number and first title and
    // differ just in the class of their entries.
    QTest::newRow("plain list") << "videolist.htm" << ".row" << 8 << q(m_videos[0].title);
    QTest::newRow("book layout") << "book.htm" << ".card" << 8 << q(m_videos[0].title);
    // Local lists keep the newest record first.
    QTest::newRow("download list") << "Play_List.html" << ".row" << 3 << q(m_videos[2].title);
    QTest::newRow("favourites") << "Favorite.htm" << ".row" << 3 << q(m_videos[2].title);
    // Starts with m_videos[0], unlike the two lists above, because buffering records are appended.
    QTest::newRow("buffering list") << "Hc_List.htm" << ".row" << 3 << q(m_videos[0].title);
    QTest::newRow("comments") << "CommentList.htm" << ".row" << 8 << q(m_firstCommenter);
    // Counts the records under the root, so the expected number follows the portal's sample data
    // and needs no change when users or focus entries are added there.
    const auto countOf = [](const std::string& answer) {
        pugi::xml_document document;
        ListFile::parse(answer, document);
        const auto children = document.document_element().children();
        return int(std::distance(children.begin(), children.end()));
    };
    QTest::newRow("users") << "Fr_List.htm" << ".row" << countOf(m_friendAnswer) << firstOf(m_friendAnswer, "NickName");
    QTest::newRow("messages") << "Dx_List.htm" << ".row" << 2 << firstOf(m_messageAnswer, "SenderNickName");
    QTest::newRow("focus") << "Jd_List.html" << ".row" << countOf(m_focusAnswer) << firstOf(m_focusAnswer, "title");
    QTest::newRow("keywords") << "subscribeKeywords.htm" << ".chip" << 3 << "中国";
    // The subject pages hold fixed entries and read none of the documents written by init(). Page
    // numbers start at 1 and the arrays at 0, so n = 5 opens VideoSubject_5.htm and expects
    // entryCounts[4] = 7 links, the first being 我的资料.
    const char* firstEntries[] = {"电影", "国内", "英语", "原创", "我的资料"};
    const int entryCounts[] = {5, 5, 5, 5, 7};
    for (int n = 1; n <= 5; ++n)
        QTest::newRow(qPrintable(QStringLiteral("subject %1").arg(n)))
            << QStringLiteral("VideoSubject_%1.htm").arg(n) << ".subjects a" << entryCounts[n - 1]
            << QString::fromUtf8(firstEntries[n - 1]);
}

// Checks one page against its row: the number of entries, the text of the first one, a hidden
// empty notice and a silent console.
void PagesTest::drawsTheRealLists()
{
    QFETCH(QString, page);
    QFETCH(QString, rows);
    QFETCH(int, count);
    QFETCH(QString, firstText);

    PageProbe probe;
    loadInto(probe, page.toStdString());
    QCOMPARE(probe.eval(QStringLiteral("document.querySelectorAll('%1').length").arg(rows)).toInt(), count);
    // This is a JavaScript expression, not a value. The script below receives it as the argument
    // of its function, so the row is looked up inside the page.
    const QString firstRow = QStringLiteral("document.querySelector('%1')").arg(rows);
    const QString text = probe.eval(QStringLiteral(
        "(function (row) { var t = row.querySelector('[data-part=title],[data-part=name],[data-part=keyword]'); return (t || row).textContent.trim(); })(%1)")
        .arg(firstRow)).toString();
    QCOMPARE(text, firstText);
    // A page that has no such element passes as well, through the last branch of the expression.
    QCOMPARE(probe.eval(QStringLiteral("document.getElementById('empty') ? document.getElementById('empty').hidden : true")).toBool(), true);
    // Script errors in a page end up on its console, so a page that draws the right rows but fails
    // elsewhere is still caught, with its messages in the report.
    QVERIFY2(probe.page().console().isEmpty(), qPrintable(probe.page().console().join('\n')));
}

// Follows a picture address from the portal's answer through Video.xml into the page, then waits
// for the portal to deliver the pictures.
void PagesTest::thumbnailsComeFromThePortal()
{
    PageProbe probe;
    loadInto(probe, "videolist.htm");
    // The src property gives the resolved absolute address and not the raw attribute, so the match
    // also shows that the list holds full portal addresses.
    QCOMPARE(probe.eval("document.querySelector('.row [data-part=pic]').src").toString(), q(m_videos[0].pic));
    // The sample media include thumbnails: they load, the placeholder hides.
    QVERIFY(QTest::qWaitFor([&] {
        // A picture that failed to load is "complete" too, but its naturalWidth is 0. Both
        // conditions together mean that it really arrived.
        return probe.eval("Array.prototype.every.call(document.querySelectorAll('.row img'), function (i) {"
                          " return i.complete && i.naturalWidth > 0; })").toBool();
    }, 15000));
    QCOMPARE(probe.eval("document.querySelectorAll('.row img.failed').length").toInt(), 0);
    QCOMPARE(probe.eval("document.querySelector('.row [data-part=playtime]').textContent").toString(), QString("00:24"));
    QCOMPARE(probe.eval("document.querySelector('.row [data-part=badge]').textContent").toString(), QString("WMA"));
}

// hasBadMediaUrl marks the pages whose list contains HostileMediaUrl and which have play buttons.
// The buffering page is false, since its hostile record has a real address.
void PagesTest::hostileTextStaysText_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("hasBadMediaUrl");
    QTest::newRow("plain list") << "videolist.htm" << true;
    QTest::newRow("book layout") << "book.htm" << true;
    QTest::newRow("download list") << "Play_List.html" << true;
    QTest::newRow("favourites") << "Favorite.htm" << true;
    QTest::newRow("buffering list") << "Hc_List.htm" << false;
    QTest::newRow("comments") << "CommentList.htm" << false;
    QTest::newRow("users") << "Fr_List.htm" << false;
    QTest::newRow("messages") << "Dx_List.htm" << false;
    QTest::newRow("focus") << "Jd_List.html" << false;
    QTest::newRow("keywords") << "subscribeKeywords.htm" << false;
    QTest::newRow("own details") << "UserInfo.htm" << false;
    QTest::newRow("user details") << "userinfo2.htm" << false;
}

// Shows each page hostile documents and checks it in three steps: the text is visible as plain
// text, no element or attribute came out of it, and pressing the buttons runs nothing. The first
// step compares both textContent and value, because UserInfo.htm puts the details into form
// fields.
void PagesTest::hostileTextStaysText()
{
    QFETCH(QString, page);
    QFETCH(bool, hasBadMediaUrl);
    // Has to happen before the page loads, as the page draws its list from these files while
    // loading.
    writeHostileDocuments();

    PageProbe probe;
    loadInto(probe, page.toStdString());
    // The markup shows as text in some row.
    QVERIFY(probe.eval(QStringLiteral(
        "Array.from(document.querySelectorAll('[data-part],[data-field]')).some(function (e) { return e.textContent === %1 || e.value === %1; })")
        .arg(jsString(HostileTitle))).toBool());
    // No element was made from it: the only pictures are the rows' own.
    QCOMPARE(probe.eval("document.querySelectorAll('img:not([data-part=pic])').length").toInt(), 0);
    // Looks in the whole page, so a picture tag made from the title is found even if it ended up
    // outside the rows.
    QCOMPARE(probe.eval("document.querySelectorAll('[onerror]').length").toInt(), 0);
    QCOMPARE(probe.eval("document.querySelectorAll('li script, li img[src=x], .sheet script').length").toInt(), 0);
    // The first video's pic was set to a javascript: address, which must not reach a picture's
    // src.
    QCOMPARE(probe.eval("document.querySelectorAll('img[src^=javascript]').length").toInt(), 0);

    // Every enabled button pressed: commands go out, nothing runs.
    probe.eval("Array.from(document.querySelectorAll('li button:not([disabled]), li.row')).forEach(function (b) { b.click(); })");
    // Just the pages with play links are held to a command here. For the others it is enough that
    // no script ran and that whatever they sent is a web address.
    if (hasBadMediaUrl) {
        // A record whose media URL is not a web address has no play button
        // to press and sends nothing.
        QVERIFY(probe.eval("document.querySelectorAll('li [data-part=play][disabled]').length").toInt() >= 1);
        // The records with a real address still answer to their buttons, so at least one command
        // must come. Waiting for it also gives an injected script time to run before the next
        // check.
        QVERIFY(probe.waitForCommands(1));
    }
    // A script that got in would have run by the time the commands arrived.
    QCOMPARE(probe.eval("typeof window.__pwned").toString(), QString("undefined"));
    // A media address that slipped through would appear here as a command with the javascript
    // scheme. With no commands the loop has nothing to check.
    for (const auto& command : probe.page().commands())
        QVERIFY2(command.scheme() == "http", qPrintable(command.toString()));
}

// Lists the functions that are called by name from outside the page, each with its number of
// parameters. Renaming one or changing its parameters in a template breaks those calls.
void PagesTest::callableFunctionsExist_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("functions"); // name:arguments
    QTest::newRow("plain list") << "videolist.htm" << QStringList{"KeyWord:2", "hidemenuie5:0"};
    QTest::newRow("book layout") << "book.htm" << QStringList{"KeyWord:2", "hidemenuie5:0"};
    QTest::newRow("download list") << "Play_List.html" << QStringList{"setTitleWithPercent:2", "hidemenuie5:0"};
    QTest::newRow("favourites") << "Favorite.htm" << QStringList{"hidemenuie5:0"};
    // Here setTitleWithPercent takes id, percentage, speed and status, while the download page's
    // function of the same name takes just the first two. progressReachesTheRow() calls both
    // forms.
    QTest::newRow("buffering list") << "Hc_List.htm" << QStringList{"GetSelVideoURL:0", "setTitleWithPercent:4"};
    QTest::newRow("comments") << "CommentList.htm" << QStringList{"hidemenuie5:0"};
    QTest::newRow("messages") << "Dx_List.htm" << QStringList{"GetMsgID:0", "GetNickName:0", "GetKMID:0"};
}

void PagesTest::callableFunctionsExist()
{
    QFETCH(QString, page);
    QFETCH(QStringList, functions);
    PageProbe probe;
    loadInto(probe, page.toStdString());
    for (const auto& entry : functions) {
        // "KeyWord:2" splits into the name KeyWord and the number 2.
        const auto name = entry.section(':', 0, 0);
        const int arguments = entry.section(':', 1, 1).toInt();
        // Looking the name up on window finds global functions, so one hidden inside another
        // function's scope fails here.
        QCOMPARE(probe.eval(QStringLiteral("typeof window['%1']").arg(name)).toString(), QString("function"));
        // A JavaScript function's length counts the parameters before the first one with a default
        // value. Giving a parameter a default in a template therefore changes this number.
        QCOMPARE(probe.eval(QStringLiteral("window['%1'].length").arg(name)).toInt(), arguments);
    }
}

// Each row names a page, the script that acts as the user, and the command expected from it. A
// play link has the media address as its base; the other commands leave mediaUrl empty. The
// parameters are written decoded, and the test looks them up by name, so their order here does not
// matter.
void PagesTest::commandsReachTheProgram_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("mediaUrl"); // empty: not a play link
    QTest::addColumn<QStringList>("parameters"); // name=value, decoded

    // Play links share the same four parameters, whichever page or button sends them; just the
    // action differs.
    const auto playLink = [](const Video& video, const char* action) {
        return QStringList{"id=" + q(video.videoid), "caption=" + q(video.title), "type=" + q(video.subject),
                           "action=" + QString::fromUtf8(action)};
    };
    // These are the records behind the first row: m_videos[0] in the video and buffering lists,
    // and m_videos[2] in the download list and favourites, where the newest comes first.
    const auto& first = m_videos[0];
    const auto& newest = m_videos[2];
    QTest::newRow("list play button") << "videolist.htm" << "document.querySelector('.row [data-part=play]').click()"
                                      << q(first.url) << playLink(first, "播放");
    QTest::newRow("list download button") << "videolist.htm"
                                          << "document.querySelector('.row [data-part=download]').click()"
                                          << q(first.url) << playLink(first, "加入下载列表");
    QTest::newRow("list menu favourite") << "videolist.htm" << OpenFirstMenu + clickMenu("收藏该视频") << q(first.url)
                                         << playLink(first, "收藏该视频");
    QTest::newRow("list menu recommend") << "videolist.htm" << OpenFirstMenu + clickMenu("推荐给好友") << q(first.url)
                                         << playLink(first, "推荐给好友");
    // The label ends with an ellipsis but the action that is sent does not.
    QTest::newRow("list menu save as") << "videolist.htm" << OpenFirstMenu + clickMenu("另存为…") << q(first.url)
                                       << playLink(first, "另存为");
    // The label itself contains the record's type2 text between Chinese quotation marks, so it is
    // built from the same value that must come back as the keyword.
    QTest::newRow("list menu search") << "videolist.htm"
                                      << OpenFirstMenu + clickMenu("搜索“" + q(first.type2) + "”") << QString()
                                      << QStringList{"action=搜索", "keyword=" + q(first.type2)};
    // The event is made by script, so it must be told to bubble; a listener on an element around
    // the row would not get it otherwise.
    QTest::newRow("list double click") << "videolist.htm"
                                       << "document.querySelector('.row').dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))"
                                       << q(first.url) << playLink(first, "播放");
    QTest::newRow("book play") << "book.htm" << "document.querySelector('.card [data-part=play]').click()"
                               << q(first.url) << playLink(first, "播放");
    QTest::newRow("download start") << "Play_List.html" << "document.querySelector('.row [data-part=start]').click()"
                                    << q(newest.url) << playLink(newest, "开始");
    QTest::newRow("download stop") << "Play_List.html" << "document.querySelector('.row [data-part=stop]').click()"
                                   << q(newest.url) << playLink(newest, "停止");
    // Label and action are different texts. The label is what clickMenu() looks for, the action is
    // what the program receives.
    QTest::newRow("download delete") << "Play_List.html" << OpenFirstMenu + clickMenu("从下载列表删除")
                                     << q(newest.url) << playLink(newest, "删除下载列表");
    // The button is pressed twice in one script, and the test accepts exactly one command from the
    // two presses together.
    QTest::newRow("download delete all") << "Play_List.html"
                                         << "var c = document.getElementById('clear'); c.click(); c.click();"
                                         << QString() << QStringList{"action=全部删除下载列表"};
    QTest::newRow("favourite delete") << "Favorite.htm" << OpenFirstMenu + clickMenu("取消收藏") << q(newest.url)
                                      << playLink(newest, "删除收藏列表");
    QTest::newRow("favourite download") << "Favorite.htm" << "document.querySelector('.row [data-part=download]').click()"
                                        << q(newest.url) << playLink(newest, "加入下载列表");
    QTest::newRow("favourite delete all") << "Favorite.htm"
                                          << "var c = document.getElementById('clear'); c.click(); c.click();"
                                          << QString() << QStringList{"action=全部删除收藏列表"};
    // VedioID, spelt like this in the command, carries the media address and not the videoid. The
    // address travels as a parameter here and not as the base of the link, so mediaUrl stays
    // empty.
    QTest::newRow("buffering start") << "Hc_List.htm" << OpenFirstMenu + clickMenu("开始") << QString()
                                     << QStringList{"action=开始", "VedioID=" + q(first.url)};
    QTest::newRow("buffering delete") << "Hc_List.htm" << OpenFirstMenu + clickMenu("删除") << QString()
                                      << QStringList{"action=删除缓冲列表", "VedioID=" + q(first.url)};
    // Even the command for the whole list carries the address of the row whose menu was used.
    QTest::newRow("buffering delete all") << "Hc_List.htm" << OpenFirstMenu + clickMenu("全部删除") << QString()
                                          << QStringList{"action=全部删除缓冲列表", "VedioID=" + q(first.url)};
    QTest::newRow("comment details") << "CommentList.htm" << OpenFirstMenu + clickMenu("查看资料") << QString()
                                     << QStringList{"id=" + q(m_firstCommenterId), "action=查看资料"};
    // The action 和为好友 differs from the label 加为好友, and also from the action that the user list
    // sends for the same label. The test holds each page to its own exact text.
    QTest::newRow("comment friend") << "CommentList.htm" << OpenFirstMenu + clickMenu("加为好友") << QString()
                                    << QStringList{"id=" + q(m_firstCommenterId), "action=和为好友"};
    QTest::newRow("comment message") << "CommentList.htm" << OpenFirstMenu + clickMenu("发送信息") << QString()
                                     << QStringList{"id=" + q(m_firstCommenterId), "action=发送信息",
                                                    "SenderNickname=" + q(m_firstCommenter)};
    // Both values come from the first user record, which is the row that the scripts below act on.
    const QString user = firstOf(m_friendAnswer, "KMID"), nickname = firstOf(m_friendAnswer, "NickName");
    // The parameter name nikename is part of the command as sent, so it must be spelt the same
    // here.
    QTest::newRow("user message button") << "Fr_List.htm" << "document.querySelector('.row [data-part=message]').click()"
                                         << QString()
                                         << QStringList{"receiverid=" + user, "nikename=" + nickname, "action=发送短信"};
    QTest::newRow("user details") << "Fr_List.htm" << OpenFirstMenu + clickMenu("查看资料") << QString()
                                  << QStringList{"id=" + user, "action=查看资料"};
    // Adding and deleting friends name the user in addederid, while the details command above uses
    // id.
    QTest::newRow("user add friend") << "Fr_List.htm" << OpenFirstMenu + clickMenu("加为好友") << QString()
                                     << QStringList{"addederid=" + user, "action=加为好友"};
    QTest::newRow("user delete friend") << "Fr_List.htm" << OpenFirstMenu + clickMenu("删除好友") << QString()
                                        << QStringList{"addederid=" + user, "action=删除好友"};
    // The reply goes to the sender of the message, so receiverid is filled from SenderKMID.
    QTest::newRow("message reply") << "Dx_List.htm" << OpenFirstMenu + clickMenu("回复") << QString()
                                   << QStringList{"receiverid=" + firstOf(m_messageAnswer, "SenderKMID"),
                                                  "nikename=" + firstOf(m_messageAnswer, "SenderNickName"),
                                                  "action=回复消息"};
    QTest::newRow("message delete") << "Dx_List.htm" << OpenFirstMenu + clickMenu("删除") << QString()
                                    << QStringList{"msgid=" + firstOf(m_messageAnswer, "MessageId"), "action=删除消息"};
    // Index 2 is the third keyword from init(). Its "&" must travel encoded; sent plainly it would
    // cut the keyword short and the comparison would fail.
    QTest::newRow("keyword delete") << "subscribeKeywords.htm"
                                    << "document.querySelectorAll('.chip [data-part=delete]')[2].click()" << QString()
                                    << QStringList{"action=删除", "keyword=长城&故宫"};
    // The last two fields stay empty because playLink() does not read pic or type2.
    Video focus{firstOf(m_focusAnswer, "subject").toStdString(), firstOf(m_focusAnswer, "title").toStdString(),
                firstOf(m_focusAnswer, "videoid").toStdString(), firstOf(m_focusAnswer, "url").toStdString(), {}, {}};
    // One click is enough on this page, whereas the video list row above is tested with a double
    // click.
    QTest::newRow("focus pick") << "Jd_List.html" << "document.querySelector('.row').click()" << q(focus.url)
                                << playLink(focus, "播放");
    QTest::newRow("category") << "VideoSubject_1.htm" << "document.querySelector('.subjects a').click()" << QString()
                              << QStringList{"caption=电影"};
    // Index 3 is the fourth entry of the personal page, 我的收藏, and the caption sent is the entry's
    // own text.
    QTest::newRow("personal entry") << "VideoSubject_5.htm"
                                    << "document.querySelectorAll('.subjects a')[3].click()" << QString()
                                    << QStringList{"caption=我的收藏"};
}

// Runs the script, waits for the window the page tries to open and takes its address apart. The
// base tells what kind of command it is, then each expected parameter is compared, and the final
// count rules out extra ones.
void PagesTest::commandsReachTheProgram()
{
    QFETCH(QString, page);
    QFETCH(QString, script);
    QFETCH(QString, mediaUrl);
    QFETCH(QStringList, parameters);

    PageProbe probe;
    loadInto(probe, page.toStdString());
    probe.eval(script);
    QVERIFY(probe.waitForCommands(1));
    // The wait ends with the first command or later, so a second one that has come along by then
    // fails the test.
    QCOMPARE(probe.page().commands().size(), std::size_t(1));
    const QUrl command = probe.page().commands().front();
    const std::string raw = command.toString(QUrl::FullyEncoded).toStdString();
    if (!mediaUrl.isEmpty()) {
        // Asked for an empty name, urlParameter() gives the media address in front of the
        // parameters.
        QCOMPARE(q(ListDocuments::urlParameter(raw, "")), mediaUrl);
        // The id has to be the first parameter, directly after the question mark.
        QVERIFY(raw.find("?id=") != std::string::npos);
    } else if (page.startsWith("VideoSubject")) {
        // Category links and other commands use two different host names under .invalid, a
        // top-level domain reserved so that it never resolves. The host is how the two kinds are
        // told apart.
        QCOMPARE(command.host(), QString("category.invalid"));
    } else {
        QCOMPARE(command.host(), QString("command.invalid"));
    }
    // The text is split at the first "=" alone, so a value may contain more of them: "a=b=c" gives
    // the name a and the value b=c. This matters for media addresses passed as parameters.
    for (const auto& expected : parameters) {
        const auto name = expected.section('=', 0, 0);
        QCOMPARE(parameter(command, name.toStdString()), expected.section('=', 1));
    }
    // Nothing but the listed parameters.
    QCOMPARE(QUrlQuery(command).queryItems().size(), parameters.size());
}

// Covers three ways of having nothing to show. With missing set the document is deleted, with an
// empty root it holds text that is not a list, and otherwise it is a proper list with that root
// and no records.
void PagesTest::emptyListSaysSo_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("missing");
    QTest::newRow("plain list, no results") << "videolist.htm" << "Video.xml" << "VideoLists" << false;
    QTest::newRow("book layout, no results") << "book.htm" << "Video.xml" << "VideoLists" << false;
    QTest::newRow("download list, empty") << "Play_List.html" << "Playlist.xml" << "VideoLists" << false;
    QTest::newRow("download list, missing") << "Play_List.html" << "Playlist.xml" << "" << true;
    QTest::newRow("favourites, missing") << "Favorite.htm" << "Favorite.xml" << "" << true;
    QTest::newRow("favourites, not a list") << "Favorite.htm" << "Favorite.xml" << "" << false;
    QTest::newRow("buffering list, empty") << "Hc_List.htm" << "Bufferinglist.xml" << "VideoLists" << false;
    QTest::newRow("comments, none") << "CommentList.htm" << "Comment.xml" << "Comments" << false;
    QTest::newRow("users, none") << "Fr_List.htm" << "FriendList.xml" << "FriendLists" << false;
    QTest::newRow("messages, missing") << "Dx_List.htm" << "MessageList.xml" << "" << true;
    QTest::newRow("focus, none") << "Jd_List.html" << "TodayFocus.xml" << "VIDEOLISTS" << false;
    QTest::newRow("keywords, none") << "subscribeKeywords.htm" << "subscribeKeywords.xml" << "Keywords" << false;
    QTest::newRow("user details, missing") << "userinfo2.htm" << "UserInfo.xml" << "" << true;
}

// Prepares the document as the row asks, loads the page and expects the notice in place of the
// list.
void PagesTest::emptyListSaysSo()
{
    QFETCH(QString, page);
    QFETCH(QString, document);
    QFETCH(QString, root);
    QFETCH(bool, missing);
    // This has to be asked first, because the rows for a missing document have an empty root as
    // well and would otherwise get the broken file.
    if (missing)
        m_folder->remove(document.toStdString());
    else if (root.isEmpty())
        m_folder->write(document.toStdString(), "this is <not a list");
    else
        QVERIFY(m_folder->lists().createListDocument("空", "XML/" + document.toStdString(), root.toStdString()));

    PageProbe probe;
    loadInto(probe, page.toStdString());
    QCOMPARE(probe.eval("document.querySelectorAll('li.row, li.card, li.chip').length").toInt(), 0);
    QCOMPARE(probe.eval("document.getElementById('empty').hidden").toBool(), false);
    // innerText leaves out text that is not rendered, so a notice whose wording is hidden by a
    // style counts as empty.
    QVERIFY(!probe.eval("document.getElementById('empty').innerText.trim()").toString().isEmpty());
    // An element can be free of the hidden attribute and still take up no room, so the height is
    // checked too.
    QCOMPARE(probe.eval("document.getElementById('empty').getBoundingClientRect().height > 30").toBool(), true);
    QCOMPARE(probe.eval("document.getElementById('list').hidden").toBool(), true);
}

// Calls the pages' progress function and reads back the bar and the texts of the row with the
// given videoid. Values are passed as strings.
void PagesTest::progressReachesTheRow()
{
    {
        PageProbe probe;
        loadInto(probe, "Play_List.html");
        // m_videos[1] is the middle one of three records, so it stands in row 1 although this list
        // runs from newest to oldest.
        const QString id = jsString(m_videos[1].videoid);
        const QString row = "document.querySelectorAll('.row')[1]";
        probe.eval(QStringLiteral("setTitleWithPercent(%1, '45')").arg(id));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=bar]').style.width").toString(), QString("45%"));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=status]').textContent").toString(), QString("已下载 45%"));
        // At 100 the status changes from a percentage to 已完成.
        probe.eval(QStringLiteral("setTitleWithPercent(%1, '100')").arg(id));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=status]').textContent").toString(), QString("已完成"));
        // A job whose total is unknown gives no number: the row shows 0.
        probe.eval(QStringLiteral("setTitleWithPercent(%1, 'nan')").arg(id));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=bar]').style.width").toString(), QString("0%"));
        // Other rows and unknown ids are left alone.
        probe.eval("setTitleWithPercent('no-such-id', '77')");
        // Row 0 belongs to m_videos[2], which none of the calls above named, so it must still show
        // its first status.
        QCOMPARE(probe.eval("document.querySelectorAll('.row')[0].querySelector('[data-part=status]').textContent")
                     .toString(), QString("等待下载"));
    }
    {
        PageProbe probe({338, 350});
        loadInto(probe, "Hc_List.htm");
        // The buffering list keeps the order of adding, so here m_videos[2] is in row 2.
        const QString row = "document.querySelectorAll('.row')[2]";
        // The four arguments are id, percentage, speed and status. The page adds the units itself:
        // '120' is shown as "120 KB/s" and '30' as "30%".
        probe.eval(QStringLiteral("setTitleWithPercent(%1, '30', '120', '下载中')").arg(jsString(m_videos[2].videoid)));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=percent]').textContent").toString(), QString("30%"));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=speed]').textContent").toString(), QString("120 KB/s"));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=status]').textContent").toString(), QString("下载中"));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=bar]').style.width").toString(), QString("30%"));
        // A finished job keeps its last speed in the engine; the row shows none.
        probe.eval(QStringLiteral("setTitleWithPercent(%1, '100', '120', '已完成')").arg(jsString(m_videos[2].videoid)));
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=speed]').textContent").toString(), QString());
        QCOMPARE(probe.eval(row + ".querySelector('[data-part=status]').textContent").toString(), QString("已完成"));
    }
}

// Checks what a click and a right click do to a row, and that neither of them sends a command.
void PagesTest::selectionAndMenu()
{
    PageProbe buffering({338, 350});
    loadInto(buffering, "Hc_List.htm");
    // Before any row is chosen the function gives an empty text. In Qt a null QString equals an
    // empty one, so the comparison holds.
    QCOMPARE(buffering.eval("GetSelVideoURL()").toString(), QString());
    buffering.eval("document.querySelectorAll('.row')[1].click()");
    QCOMPARE(buffering.eval("GetSelVideoURL()").toString(), q(m_videos[1].url));
    // Exactly one, so choosing a row must also clear an earlier choice.
    QCOMPARE(buffering.eval("document.querySelectorAll('.row.selected').length").toInt(), 1);

    PageProbe list;
    loadInto(list, "videolist.htm");
    // A right click made by script; it bubbles so that a listener around the rows gets it as well.
    // It must open the menu and select the row under it, as the next two checks show.
    list.eval("document.querySelectorAll('.row')[2].dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, clientX: 40, clientY: 60}))");
    QCOMPARE(list.eval("document.querySelector('.menu').hidden").toBool(), false);
    QCOMPARE(list.eval("document.querySelectorAll('.row')[2].classList.contains('selected')").toBool(), true);
    // Separators are list items too and are left out of the count.
    QCOMPARE(list.eval("document.querySelectorAll('.menu li:not(.separator)').length").toInt(), 6);
    list.eval("hidemenuie5()");
    QCOMPARE(list.eval("document.querySelector('.menu').hidden").toBool(), true);
    // The menu was opened and closed again without picking an entry, so nothing may have been
    // sent.
    QVERIFY(list.page().commands().empty());
}

// KeyWord() sets the heading from a category and a subcategory. The calls follow one another on
// the same page, so each must replace the heading of the one before.
void PagesTest::keyWordShowsTheCategory()
{
    PageProbe probe;
    loadInto(probe, "videolist.htm");
    // Reads the page each time it is called, so every comparison sees the current heading.
    const auto heading = [&] { return probe.eval("document.getElementById('heading').textContent").toString(); };
    probe.eval("KeyWord('综合', '电影')");
    QCOMPARE(heading(), QString("综合 › 电影"));
    // The page decodes its argument: these six bytes are the UTF-8 form of the two characters 新闻.
    // With an empty second part the heading shows no "›".
    probe.eval("KeyWord('%E6%96%B0%E9%97%BB', '')");
    QCOMPARE(heading(), QString("新闻"));
    // With both parts empty the page returns to its default heading.
    probe.eval("KeyWord('', '')");
    QCOMPARE(heading(), QString("视频列表"));
    probe.eval(QStringLiteral("KeyWord(%1, '')").arg(jsString(HostileTitle)));
    QCOMPARE(heading(), q(HostileTitle));
    // The heading must hold the tag as text, with no picture element made from it.
    QCOMPARE(probe.eval("document.querySelectorAll('header img').length").toInt(), 0);
}

// The program reads the chosen message through three functions. They must give empty text before a
// choice and afterwards the values of the clicked row's record.
void PagesTest::messageSelectionForTheProgram()
{
    PageProbe probe;
    loadInto(probe, "Dx_List.htm");
    QCOMPARE(probe.eval("GetMsgID()").toString(), QString());
    probe.eval("document.querySelectorAll('.row')[1].click()");
    pugi::xml_document messages;
    QVERIFY(ListFile::parse(m_messageAnswer, messages));
    // Rows keep the order of the document, so row 1 belongs to the second record.
    const auto second = messages.document_element().first_child().next_sibling();
    QCOMPARE(probe.eval("GetMsgID()").toString(), q(second.child_value("MessageId")));
    // This is the KMID of the sender, not of the user who received the message.
    QCOMPARE(probe.eval("GetKMID()").toString(), q(second.child_value("SenderKMID")));
    QCOMPARE(probe.eval("GetNickName()").toString(), q(second.child_value("SenderNickName")));
}

// Both pages read the same UserInfo.xml, saved from the portal's answer for user 10001. One fills
// form fields with it, the other shows it as plain text.
void PagesTest::userDetailsFillTheForm()
{
    {
        PageProbe own({300, 300});
        loadInto(own, "UserInfo.htm");
        QCOMPARE(own.eval("document.getElementById('nickname').value").toString(), QString("小明"));
        // Compares the text of the chosen option, which is what the user sees, and not its value.
        QCOMPARE(own.eval("var s = document.getElementById('UserSex'); s.options[s.selectedIndex].text").toString(),
                 QString("男"));
        QCOMPARE(own.eval("document.getElementById('Age').value").toString(), QString("20"));
        QCOMPARE(own.eval("document.getElementById('empty').hidden").toBool(), true);
    }
    {
        PageProbe other({300, 300});
        loadInto(other, "userinfo2.htm");
        QCOMPARE(other.eval("document.querySelector('.name[data-field=NickName]').textContent").toString(), QString("小明"));
        // The second page is for reading, so it must not offer any input field.
        QCOMPARE(other.eval("document.querySelectorAll('input').length").toInt(), 0);
    }
}

// Checks that the registration pages have the elements under the ids listed here, and that
// choosing a province fills the list of cities.
void PagesTest::registrationPagesHaveTheirFields()
{
    struct Field
    {
        const char* page;
        const char* id;
        const char* kind; // tag name, or "checkbox"
    };
    const Field fields[] = {
        {"Zc1.htm", "checkbox", "checkbox"},   {"Zc2.htm", "usremail", "INPUT"},
        {"Zc2.htm", "nickname", "INPUT"},      {"Zc2.htm", "password", "INPUT"},
        {"Zc2.htm", "repeatpassword", "INPUT"}, {"Zc2.htm", "province", "SELECT"},
        {"Zc2.htm", "city", "SELECT"},         {"Zc3.htm", "newkmid", "DIV"},
        {"Zc3.htm", "passwordb", "checkbox"},  {"Zc3.htm", "loginkm", "checkbox"},
    };
    for (const auto& field : fields) {
        // Each field gets a freshly loaded page, so the order of the table has no influence on the
        // result.
        PageProbe probe({360, 280});
        loadInto(probe, field.page);
        const QString element = QStringLiteral("document.getElementById('%1')").arg(field.id);
        const QString kind = QString::fromUtf8(field.kind);
        // tagName is INPUT for a checkbox as for a text field, so checkboxes are told apart by
        // their type. The other names are in capitals because HTML documents report tagName that
        // way.
        if (kind == "checkbox")
            QCOMPARE(probe.eval(element + ".type").toString(), kind);
        else
            QCOMPARE(probe.eval(element + ".tagName").toString(), kind);
    }
    PageProbe form({360, 280});
    loadInto(form, "Zc2.htm");
    const QString province = "document.getElementById('province')";
    const QString city = "document.getElementById('city')";
    QCOMPARE(form.eval(province + ".options[" + province + ".selectedIndex].text").toString(), QString("请选择"));
    // Before a province is chosen the city list has just its placeholder.
    QCOMPARE(form.eval(city + ".options.length").toInt(), 1);
    // Setting value by script does not fire a change event, so it is sent by hand; the page fills
    // the cities when it arrives.
    form.eval(province + ".value = '广东'; " + province + ".dispatchEvent(new Event('change'));");
    // More than two means the placeholder and at least two cities.
    QVERIFY(form.eval(city + ".options.length").toInt() > 2);
    QCOMPARE(form.eval(city + ".options[0].text").toString(), QString("请选择"));
    QCOMPARE(form.eval(city + ".options[1].text").toString(), QString("广州"));
}

// Follows a deletion from the button to the keyword file: the page sends a command, the client's
// own code carries it out, and the file is read again.
void PagesTest::keywordDeletedFromThePageIsGone()
{
    // The page's command, decoded once as the program's command reader
    // does, deletes exactly the keyword shown, also a Chinese one.
    PageProbe probe({229, 240});
    loadInto(probe, "subscribeKeywords.htm");
    probe.eval("document.querySelector('.chip [data-part=delete]').click()");
    QVERIFY(probe.waitForCommands(1));
    const QUrl command = probe.page().commands().front();
    // Rebuilds the command with its values decoded, since pageCommand() is given plain text. For
    // the first chip the result ends in "action=删除&keyword=中国&" if the page sends the action
    // first.
    std::string decoded = "http://command.invalid/?";
    for (const auto& [name, value] : QUrlQuery(command).queryItems(QUrl::FullyDecoded))
        decoded += name.toStdString() + "=" + value.toStdString() + "&";
    const kembo::client::SubscribeKeywords keywords(m_folder->lists().programFolder());
    QVERIFY(keywords.pageCommand(ListDocuments::urlParameter(decoded, "action"),
                                ListDocuments::urlParameter(decoded, "keyword")));
    std::string joined;
    // The return value is the number of keywords left. The text holds them in their old order,
    // each followed by a space, hence the space at the end of the expected value.
    QCOMPARE(keywords.readKeywords(joined), 2);
    QCOMPARE(joined, std::string("news 长城&故宫 "));
}

// Saves a picture of each page in a typical state. The pictures are not compared with anything;
// the test fails when a page does not load, does not settle or cannot be saved.
void PagesTest::screenshots()
{
    const QString folder = QStringLiteral(KEMBO_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // One picture: the page, the size of its view and a script that brings it into the state to
    // show. An empty script leaves the page as loaded.
    struct Shot
    {
        const char* name;
        const char* page;
        QSize size;
        QString script;
        QPoint hoverAt; // where the mouse rests, when not null
    };
    // Gives the download list three different states at once: the first row, m_videos[2], is
    // finished, the second stands at 64 percent and the third still waits.
    const QString progress = QStringLiteral("setTitleWithPercent(%1, '64'); setTitleWithPercent(%2, '100');")
                                 .arg(jsString(m_videos[1].videoid), jsString(m_videos[2].videoid));
    const Shot shots[] = {
        {"videolist", "videolist.htm", {300, 425}, "KeyWord('综合', '')", {}},
        {"videolist-menu", "videolist.htm", {300, 425},
         "KeyWord('综合', ''); var r = document.querySelectorAll('.row')[1]; r.querySelector('[data-part=more]').click();",
         {}},
        {"videolist-hover", "videolist.htm", {300, 425}, "KeyWord('综合', '')", {200, 140}},
        {"book", "book.htm", {300, 425}, {}, {}},
        {"playlist", "Play_List.html", {300, 425}, progress, {}},
        {"favorite", "Favorite.htm", {300, 425}, "document.querySelectorAll('.row')[1].click()", {}},
        {"hc-list", "Hc_List.htm", {338, 350}, "document.querySelectorAll('.row')[0].click()", {}},
        {"comments", "CommentList.htm", {300, 320}, {}, {}},
        {"waiting", "Waiting.htm", {208, 214}, {}, {}},
        {"subject-1", "VideoSubject_1.htm", {97, 312}, "document.querySelectorAll('.subjects a')[1].classList.add('selected')", {}},
        {"subject-5", "VideoSubject_5.htm", {97, 312}, {}, {}},
        {"friends", "Fr_List.htm", {300, 320}, "document.querySelectorAll('.row')[1].click()", {}},
        {"messages", "Dx_List.htm", {300, 240}, {}, {}},
        {"userinfo", "UserInfo.htm", {300, 300}, {}, {}},
        {"userinfo2", "userinfo2.htm", {300, 300}, {}, {}},
        {"keywords", "subscribeKeywords.htm", {229, 240}, {}, {}},
        {"focus", "Jd_List.html", {155, 154}, {}, {}},
        {"register-1", "Zc1.htm", {360, 280}, "document.getElementById('checkbox').checked = true", {}},
        {"register-2", "Zc2.htm", {360, 280}, {}, {}},
        {"register-3", "Zc3.htm", {360, 280}, "document.getElementById('newkmid').textContent = '10006'", {}},
    };
    for (const auto& shot : shots) {
        PageProbe probe(shot.size);
        loadInto(probe, shot.page);
        if (!shot.script.isEmpty())
            probe.eval(shot.script);
        // A QPoint made from {} is (0, 0), and isNull() is true for exactly that point. It
        // therefore means "no hover" and cannot be used as a mouse position.
        if (!shot.hoverAt.isNull()) {
            // A QWebEngineView passes input to an inner widget, its focus proxy, so mouse events
            // must be sent to that one and not to the view.
            QWidget* surface = probe.view().focusProxy();
            QVERIFY(surface);
            QTest::mouseMove(surface, shot.hoverAt);
            // The mouse move reaches the page with a delay. Waiting until exactly one row matches
            // :hover makes sure that the picture shows the effect.
            QVERIFY(QTest::qWaitFor([&] {
                return probe.eval("document.querySelectorAll('.row:hover').length === 1").toBool();
            }, 5000));
        }
        const QString path = folder + "/pages-" + shot.name + ".png";
        QVERIFY2(probe.saveScreenshot(path), qPrintable(path));
    }
    // Without its document the page shows the empty notice, which gives one more picture. init()
    // writes the file again before any other test.
    m_folder->remove("Favorite.xml");
    PageProbe empty;
    loadInto(empty, "Favorite.htm");
    QVERIFY(empty.saveScreenshot(folder + "/pages-favorite-empty.png"));
}

// Written out in place of a QTest macro because the web engine and the platform plugin read their
// settings from the environment, which must be ready before QApplication is created.
int main(int argc, char** argv)
{
    // The web engine's sandbox cannot start as root; no GPU on a test host.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Added to the flags already set from outside, so those stay in force; an unset variable
    // simply counts as empty.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu");
    // Draws off screen just when neither a platform nor a display is given, so a run on a desktop
    // or with a chosen platform keeps its own.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PagesTest test;
    // qExec() returns 0 when all tests passed and another number otherwise, which becomes the exit
    // code of the program.
    return QTest::qExec(&test, argc, argv);
}

#include "PagesTest.moc"
