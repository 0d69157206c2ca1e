#include "service/ApplicationProfile.h"
#include "shell/tips/CDlgAddFavoriteTip.h"
#include "shell/tips/CDlgAddToPlayListTip.h"
#include "shell/tips/CDlgBufferingList.h"
#include "shell/tips/CDlgDownloadFinished.h"
#include "shell/tips/CDlgDownloadingTip.h"
#include "shell/tips/CDlgOpenUrl.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/tips/MainWindowDialogs.h"
#include "browse/ListDocuments.h"
#include "service/AtomicFile.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include "ShownText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>
#include <memory>

using namespace kembo::client;

namespace {

void saveShot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
    const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/%1.png").arg(name);
    if (window->grab().save(path))
        qInfo("screenshot: %s", qPrintable(path));
}

/// Once a modal window of type `Dialog` runs, `act` gets it (at most 5 s
/// later); `ran` tells afterwards whether it did. The poll ends with the
/// returned timer, so it never outlives the test that set it up (nor writes
/// into that test's `ran` later, nor stays allocated to the end).
template <typename Dialog>
[[nodiscard]] std::unique_ptr<QTimer> whenModal(std::function<void(Dialog*)> act, bool* ran)
{
    *ran = false;
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(10);
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [timer, act, ran, deadline] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible())
        {
            timer->stop();
            *ran = true;
            act(dialog);
            // A failed check inside `act` must not leave the test waiting.
            QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
        }
        else if (deadline->hasExpired())
            timer->stop();
    });
    poll->start();
    return poll;
}

void click(BitmapDialog* dialog, int id)
{
    QAbstractButton* button = dialog->button(id);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

/// The tips and small dialogs as the main window and the player panel open
/// them: what each button leaves behind (results, the profile, the settings
/// files, the play request), the slide of the download-finished tip step by
/// step, and a screenshot of each under the build folder.
class SmallWindowsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    ShellContext m_context;

    void forgetCloseAnyhow() { QFile::remove(QString::fromStdString(ApplicationProfile::path())); }

    std::optional<int> storedCloseAnyhow()
    {
        QFile profile(QString::fromStdString(ApplicationProfile::path()));
        if (!profile.open(QIODevice::ReadOnly) || !profile.readAll().contains("CloseAnyhow"))
            return std::nullopt;
        return ApplicationProfile::closeAnyhow();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_SKIN_LIBRARY)));
        m_context.programFolder = m_folder.path().toStdString() + "/";
        QDir().mkpath(m_folder.filePath(QStringLiteral("XML")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));
        // Nothing answers here: banner, logout and message checks fail fast.
        m_context.endpoints = EndpointTable();
    }

    void favouriteTipShowsTheFavouritesBeforeClosing_data()
    {
        QTest::addColumn<int>("buttonId");
        QTest::addColumn<int>("favouritesShown");
        QTest::newRow("收藏夹") << int(CDlgAddFavoriteTip::FavouritesButton) << 1;
        QTest::newRow("确定") << int(CDlgAddFavoriteTip::OkButton) << 0;
        QTest::newRow("X") << int(CDlgAddFavoriteTip::CloseButton) << 0;
    }

    void favouriteTipShowsTheFavouritesBeforeClosing()
    {
        QFETCH(int, buttonId);
        QFETCH(int, favouritesShown);
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        int shown = 0;
        bool tipOpenWhenShown = false;
        QPointer<CDlgAddFavoriteTip> tip;
        connect(window.button(CKemboDlg::FavouritesButton), &QAbstractButton::clicked, this, [&] {
            ++shown;
            tipOpenWhenShown = tip && tip->isVisible();
        });
        bool ran = false;
        auto poll = whenModal<CDlgAddFavoriteTip>([&](CDlgAddFavoriteTip* dialog) {
            tip = dialog;
            QCOMPARE(dialog->size(), QSize(197, 123));
            saveShot(dialog, QStringLiteral("tip-favourite"));
            click(dialog, buttonId);
        }, &ran);
        dialogs.favouriteAdded();
        QVERIFY(ran);
        QCOMPARE(shown, favouritesShown);
        QCOMPARE(tipOpenWhenShown, favouritesShown == 1);
    }

    void downloadListTipLeadsToTheListOnlyByItsButton_data()
    {
        QTest::addColumn<int>("buttonId");
        QTest::addColumn<bool>("toTheList");
        QTest::newRow("查看列表") << int(CDlgAddToPlayListTip::ViewListButton) << true;
        QTest::newRow("确定") << int(CDlgAddToPlayListTip::OkButton) << false;
        QTest::newRow("X") << int(CDlgAddToPlayListTip::CloseButton) << false;
    }

    void downloadListTipLeadsToTheListOnlyByItsButton()
    {
        QFETCH(int, buttonId);
        QFETCH(bool, toTheList);
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        bool ran = false;
        auto poll = whenModal<CDlgAddToPlayListTip>([&](CDlgAddToPlayListTip* dialog) {
            QCOMPARE(dialog->button(CDlgAddToPlayListTip::ViewListButton)->text(), QStringLiteral("查看列表"));
            saveShot(dialog, QStringLiteral("tip-playlist"));
            click(dialog, buttonId);
        }, &ran);
        QCOMPARE(dialogs.downloadListAdded(), toTheList);
        QVERIFY(ran);
    }

    void quitConfirmationStoresOnlyOnOk_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("buttonId");
        QTest::addColumn<bool>("quits");
        QTest::addColumn<int>("stored"); // -1: nothing written
        QTest::newRow("ticked, 取消") << true << int(CDlgDownloadingTip::CancelButton) << false << -1;
        QTest::newRow("ticked, X") << true << int(CDlgDownloadingTip::CloseButton) << false << -1;
        QTest::newRow("ticked, 确定") << true << int(CDlgDownloadingTip::OkButton) << true << 1;
        QTest::newRow("unticked, 确定") << false << int(CDlgDownloadingTip::OkButton) << true << 0;
    }

    void quitConfirmationStoresOnlyOnOk()
    {
        QFETCH(bool, tick);
        QFETCH(int, buttonId);
        QFETCH(bool, quits);
        QFETCH(int, stored);
        forgetCloseAnyhow();
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        QSignalSpy finished(&window, &CKemboDlg::finished);
        bool ran = false;
        auto poll = whenModal<CDlgDownloadingTip>([&](CDlgDownloadingTip* dialog) {
            QCOMPARE(dialog->size(), QSize(269, 163));
            QVERIFY(!dialog->doNotAskBox()->isChecked());
            if (tick)
                QTest::mouseClick(dialog->doNotAskBox(), Qt::LeftButton, {}, QPoint(6, 8));
            QCOMPARE(dialog->doNotAskBox()->isChecked(), tick);
            saveShot(dialog, QStringLiteral("quit"));
            click(dialog, buttonId);
        }, &ran);
        // The main window's Close command asks through the dialogs.
        window.requestClose();
        QVERIFY(ran);
        QCOMPARE(finished.count(), quits ? 1 : 0);
        QCOMPARE(storedCloseAnyhow(), stored < 0 ? std::nullopt : std::optional<int>(stored));
    }

    void closeAnyhowQuitsWithoutAsking()
    {
        forgetCloseAnyhow();
        QVERIFY(ApplicationProfile::setCloseAnyhow(1));
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        QSignalSpy finished(&window, &CKemboDlg::finished);
        bool asked = false;
        auto poll = whenModal<CDlgDownloadingTip>([&](CDlgDownloadingTip* dialog) { dialog->reject(); }, &asked);
        window.requestClose();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!asked);
        forgetCloseAnyhow();
    }

    void aDamagedListIsToldOnceWithoutBlocking()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        QSignalSpy told(&dialogs, &MainWindowDialogs::brokenFileTold);
        const std::string favourites = m_context.programFolder + ListDocuments::FavoriteList;
        QVERIFY(AtomicFile::write(favourites, "<VideoLists><VideoList><title><b>cut"));
        RecentText recent;
        const ListDocuments lists(m_context.programFolder, recent);
        // From a worker, as the page commands' lists may be touched.
        std::thread([&] {
            lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, "http://h/a.flv",
                                    "甲", "1", "[flv]");
        }).join();
        QVERIFY(told.wait(5000));
        QCOMPARE(told.takeFirst().at(0).toString(), QString::fromStdString(favourites));
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("brokenFileNotice"));
        QVERIFY(box && box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->text().contains(QStringLiteral("Favorite.xml.broken")));
        saveShot(box, QStringLiteral("notice-broken-list"));
        lists.insertVideoRecord(ListDocuments::FavoriteList, ListDocuments::FavoriteComment, "http://h/b.flv", "乙",
                                "2", "[flv]");
        QCoreApplication::processEvents();
        QCOMPARE(told.count(), 0);
        box->close();
        QFile::remove(QString::fromStdString(favourites + ".broken"));
    }

    void slideStepsOfTheFinishedTip_data()
    {
        QTest::addColumn<QRect>("workArea");
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("geometry");
        const QRect screen(0, 0, 1024, 768);
        // A panel on top and one on the left move the work area.
        const QRect panels(60, 24, 1220, 776);
        QTest::newRow("first") << screen << 0 << QRect(824, 768, 197, 0);
        QTest::newRow("second") << screen << 1 << QRect(824, 765, 197, 3);
        QTest::newRow("middle") << screen << 20 << QRect(824, 708, 197, 60);
        QTest::newRow("last") << screen << 41 << QRect(824, 645, 197, 123);
        QTest::newRow("panels, first") << panels << 0 << QRect(1080, 800, 197, 0);
        QTest::newRow("panels, last") << panels << 41 << QRect(1080, 677, 197, 123);
    }

    void slideStepsOfTheFinishedTip()
    {
        QFETCH(QRect, workArea);
        QFETCH(int, step);
        QFETCH(QRect, geometry);
        const auto steps = CDlgDownloadFinished::slideSteps(workArea, QSize(197, 123));
        QCOMPARE(int(steps.size()), 42);
        QCOMPARE(steps.at(step), geometry);
        // Resting before its first showing: 3 pixels inside a maximised
        // window's width, 113 above the bottom.
        QCOMPARE(CDlgDownloadFinished::restingPlace(workArea, QSize(197, 123)),
                 QPoint(workArea.right() + 1 + 8 - 197 - 3, workArea.bottom() + 1 - 113));
    }

    void finishedTipSlidesInAndASecondOneStartsAnew()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        CDlgDownloadFinished* tip = dialogs.downloadFinishedTip();
        QVERIFY(tip);
        QVERIFY(!tip->isVisible()); // created hidden with the main window
        QVERIFY(tip->windowFlags() & Qt::WindowStaysOnTopHint);
        const auto steps = CDlgDownloadFinished::slideSteps(tip->screen()->availableGeometry(), QSize(197, 123));

        QList<QRect> seen;
        struct Recorder : QObject
        {
            QList<QRect>* seen;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Resize)
                    seen->append(static_cast<QWidget*>(watched)->geometry());
                return false;
            }
        } recorder;
        recorder.seen = &seen;
        tip->installEventFilter(&recorder);

        dialogs.downloadFinished("第一个视频", "41", "/data/a.flv");
        QVERIFY(tip->isVisible());
        QCOMPARE(tip->videoLine()->text(), QStringLiteral("    第一个视频，已下载完成"));
        QTRY_VERIFY_WITH_TIMEOUT(!tip->isSliding(), 5000);
        QCOMPARE(tip->geometry(), steps.back());
        // Every step after the tip became visible, in order, none skipped.
        QVERIFY(seen.size() >= 41);
        const QList<QRect> expected(steps.end() - seen.size(), steps.end());
        QCOMPARE(seen, expected);
        saveShot(tip, QStringLiteral("tip-finished"));

        QTest::qWait(300);
        const int remainingBefore = tip->hideRemainingMs();
        QVERIFY(remainingBefore <= CDlgDownloadFinished::ShowingMs - 300);
        seen.clear();
        dialogs.downloadFinished("第二个视频", "42", "/data/b.mp4");
        QCOMPARE(tip->videoLine()->text(), QStringLiteral("    第二个视频，已下载完成"));
        QVERIFY(tip->hideRemainingMs() > remainingBefore); // the 30 s begin again
        QTRY_VERIFY_WITH_TIMEOUT(!tip->isSliding(), 5000);
        QCOMPARE(seen, QList<QRect>(steps.begin(), steps.end())); // from height 0 again
        tip->removeEventFilter(&recorder);

        // The showing ends by itself; "X" hides at once and leaves the timer.
        tip->setShowingMs(200);
        dialogs.downloadFinished("第三个视频", "43", "/data/c.mp3");
        QTRY_VERIFY_WITH_TIMEOUT(!tip->isVisible(), 5000);
        QVERIFY(!tip->isHideTimerActive());
        tip->setShowingMs(CDlgDownloadFinished::ShowingMs);
        dialogs.downloadFinished("第四个视频", "44", "/data/d.wma");
        click(tip, CDlgDownloadFinished::CloseButton);
        QVERIFY(!tip->isVisible());
        QVERIFY(tip->isHideTimerActive());
        QTest::qWait(3 * CDlgDownloadFinished::SlideStepMs); // the slide does not bring it back
        QVERIFY(!tip->isVisible());
    }

    void finishedTipPlaysTheFileFromDisk()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        QSignalSpy plays(&window, &CKemboDlg::playRequested);
        dialogs.downloadFinished("视频", "1234", "/home/u/Kembo/data/0123456789abcdef0123456789abcdef.flv");
        CDlgDownloadFinished* tip = dialogs.downloadFinishedTip();
        click(tip, CDlgDownloadFinished::PlayButton);
        QCOMPARE(plays.count(), 1);
        QCOMPARE(plays.first().at(0).toString(),
                 QStringLiteral("/home/u/Kembo/data/0123456789abcdef0123456789abcdef.flv?id=1234"));
        QCOMPARE(plays.first().at(1).toBool(), true);
        QVERIFY(!tip->isVisible());
    }

    void finishedTipShowsAPortalTitleAsText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("endless picture") << QStringLiteral("<img src=\"/dev/zero\">视频");
        QTest::newRow("markup and entity") << QStringLiteral("<b>粗体</b>&amp;<i>斜</i>");
        QTest::newRow("a link") << QStringLiteral("<a href=\"file:///etc/passwd\">点我</a>");
    }

    void finishedTipShowsAPortalTitleAsText()
    {
        QFETCH(QString, title);
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        dialogs.downloadFinished(title.toStdString(), "1", "/data/a.flv");
        CDlgDownloadFinished* tip = dialogs.downloadFinishedTip();
        QVERIFY(kembo::client::test::showsLiterally(tip->videoLine(),
                                                    QString::fromUtf8(CDlgDownloadFinished::FinishedText).arg(title)));
        if (QTest::currentDataTag() != QByteArray("endless picture"))
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!tip->isSliding(), 5000);
        saveShot(tip, QStringLiteral("tip-finished-markup-title"));
    }

    void finishedTipsDoNotTipBoxSavesTheSettings()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        CDlgDownloadFinished* tip = dialogs.downloadFinishedTip();
        dialogs.downloadFinished("视频", "1", "/data/a.flv");
        m_context.settings.tipUserAfterDownload = 1;
        const auto onDisk = [this] { return ClientSettings::load(m_context.programFolder).tipUserAfterDownload; };
        for (const int expected : {0, 1, 0})
        {
            QTest::mouseClick(tip->doNotTipBox(), Qt::LeftButton, {}, QPoint(6, 8));
            QCOMPARE(tip->doNotTipBox()->isChecked(), expected == 0);
            QCOMPARE(m_context.settings.tipUserAfterDownload, expected);
            QCOMPARE(onDisk(), expected);
        }
        // The box keeps its state from one showing to the next.
        dialogs.downloadFinished("视频", "2", "/data/b.flv");
        QVERIFY(tip->doNotTipBox()->isChecked());
        m_context.settings.tipUserAfterDownload = 1;
    }

    void downloadListWindowOpensFromTheMainWindow()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        bool ran = false;
        auto poll = whenModal<CDlgBufferingList>([](CDlgBufferingList* list) {
            QCOMPARE(list->size(), QSize(398, 480));
            click(list, CDlgBufferingList::CloseButton);
        }, &ran);
        emit window.bufferingListRequested();
        QVERIFY(ran);
        // Without an engine the list is an empty document.
        QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("XML/Bufferinglist.xml"))));
    }

    void openAddressDialogIsEmptyEachTime()
    {
        CKemboDlg window(m_context);
        MainWindowDialogs dialogs(window, m_context);
        QStringList openedWith;
        const auto typeAndPress = [&](const QString& text, int buttonId) {
            return [&openedWith, text, buttonId](CDlgOpenUrl* dialog) {
                QCOMPARE(dialog->size(), QSize(310, 145));
                openedWith << dialog->addressEdit()->text();
                dialog->addressEdit()->insert(text);
                saveShot(dialog, QStringLiteral("open-url"));
                click(dialog, buttonId);
            };
        };
        bool ran = false;
        auto poll = whenModal<CDlgOpenUrl>(
            typeAndPress(QStringLiteral("http://127.0.0.1/视频.flv"), CDlgOpenUrl::OkButton), &ran);
        QCOMPARE(dialogs.askAddress(), std::optional<std::string>("http://127.0.0.1/视频.flv"));
        QVERIFY(ran);
        poll = whenModal<CDlgOpenUrl>(
            typeAndPress(QStringLiteral("typed, then cancelled"), CDlgOpenUrl::CancelButton), &ran);
        QCOMPARE(dialogs.askAddress(), std::nullopt);
        QVERIFY(ran);
        // Unchecked: an empty text is handed on as it is.
        poll = whenModal<CDlgOpenUrl>([&openedWith](CDlgOpenUrl* dialog) {
            openedWith << dialog->addressEdit()->text();
            QTest::keyClick(dialog->addressEdit(), Qt::Key_Return);
        }, &ran);
        QCOMPARE(dialogs.askAddress(), std::optional<std::string>(""));
        QCOMPARE(openedWith, (QStringList{"", "", ""}));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    SmallWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SmallWindowsTest.moc"
