#include "../../service/tests/LoopbackServer.h"
#include "../../service/tests/TempFolder.h"
#include "../../service/tests/WaitScale.h"

#include "DownloadInfo.h"
#include "Idownload.h"
#include "PageViews.h"
#include "browse/ListDocuments.h"
#include "com/Bstr.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "support/LoopbackHosts.h"
#include "shell/tips/CDlgBufferingList.h"
#include "ui/CExplorer.h"
#include "ui/SkinLibrary.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>

#include <filesystem>
#include <map>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

namespace {

const int WaitMs = kembo::client::test::scaledWait(20000);
using kembo::client::test::evaluate;

} // namespace

/// The download list window with a real engine (loaded from a temporary
/// program folder, peers off, one job at a time) whose jobs fetch small files
/// from a loopback origin: one job in each status, the document and the page
/// with their labels, the 2 s refresh, the buttons and the page's commands.
class BufferingListWindowTest : public QObject
{
    Q_OBJECT

private:
    TempFolder m_folder;
    LoopbackServer m_origin;
    RecentText m_recent;
    com::ComPtr<shared::Idownload> m_engine;
    ShellContext m_context;

    std::string url(const char* name) const { return m_origin.root() + name; }

    std::string status(const std::string& mediaUrl)
    {
        com::Bstr info;
        m_engine->GetInfo(com::Bstr::fromUtf8(mediaUrl).get(), info.receive());
        const auto parsed = shared::DownloadInfo::parse(info.utf8());
        return parsed ? parsed->status : std::string();
    }

    bool waitForStatus(const std::string& mediaUrl, const std::string& word)
    {
        return QTest::qWaitFor([&] { return status(mediaUrl) == word; }, WaitMs);
    }

    void start(const std::string& mediaUrl) { QCOMPARE(m_engine->Start(com::Bstr::fromUtf8(mediaUrl).get()), com::S_OK); }

    /// media URL -> the status label of its row in the page.
    std::map<std::string, std::string> pageLabels(CDlgBufferingList& window)
    {
        const QVariant rows = evaluate(window.listBrowser()->page(), QStringLiteral(
            "JSON.stringify(Object.fromEntries(Array.from(document.querySelectorAll('li.row')).map("
            "r => [r.dataset.url, r.querySelector('[data-part=status]').textContent])))"));
        std::map<std::string, std::string> labels;
        const QJsonObject object = QJsonDocument::fromJson(rows.toString().toUtf8()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            labels[it.key().toStdString()] = it.value().toString().toStdString();
        return labels;
    }

    /// media URL -> the status of its record in "XML/Bufferinglist.xml".
    std::map<std::string, std::string> documentLabels()
    {
        std::map<std::string, std::string> labels;
        QFile file(QString::fromStdString(m_folder.path() + ListDocuments::BufferingList));
        if (!file.open(QIODevice::ReadOnly))
            return labels;
        const QString text = QString::fromUtf8(file.readAll());
        QRegularExpression record(QStringLiteral("<url>([^<]*)</url>.*?<Status>([^<]*)</Status>"),
                                  QRegularExpression::DotMatchesEverythingOption);
        for (auto match = record.globalMatch(text); match.hasNext();)
        {
            const auto found = match.next();
            labels[found.captured(1).toStdString()] = found.captured(2).toStdString();
        }
        return labels;
    }

    bool pageDrawn(CDlgBufferingList& window, std::size_t rows)
    {
        return window.listBrowser()->hasDocument() && pageLabels(window).size() == rows;
    }

private slots:
    void initTestCase()
    {
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_STAGE_DIR "/KemboResource.rcc"));
        std::filesystem::copy(KEMBO_STAGE_DIR "/XML", m_folder.path() + "XML",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_symlink(KEMBO_MODULE_PATH, m_folder.path() + "libkemboplus.so");
        qputenv("KEMBO_REGISTRY", QByteArray::fromStdString(m_folder.path() + "registry"));
        const std::string ini = m_folder.path() + "Kembo.ini";
        platform::Profile::writeString(ini, "Download", "P2P", "0");
        kembo::test::LoopbackHosts::allowIn(ini);
        // One job at a time, so a job only added keeps waiting.
        platform::Profile::writeString(ini, "Download", "MaxConcurrentJob", "1");
        QCOMPARE(com::CoInitialize(nullptr), com::S_OK);
        QCOMPARE(com::CoCreateInstanceFromModule(m_folder.path() + "libkemboplus.so", shared::CLSID_Cdownload,
                                                 shared::IID_Idownload, m_engine.receive()),
                 com::S_OK);
        const std::string clip(20000, 'v');
        m_origin.answer("/done.flv", LoopbackServer::Reply{200, clip, "video/x-flv"});
        // "/missing.flv" has no answer: 404.
        for (const char* name : {"/stopped.flv", "/running.flv", "/waiting.flv", "/stranger.flv"})
            m_origin.answer(name, LoopbackServer::Reply{200, clip, "video/x-flv", {}, 1000, false, true});
        ListDocuments documents(m_folder.path(), m_recent);
        const std::pair<const char*, const char*> known[] = {
            {"done.flv", "1"}, {"missing.flv", "2"}, {"stopped.flv", "3"}, {"running.flv", "4"}, {"waiting.flv", "5"}};
        for (const auto& [name, id] : known)
            documents.insertVideoRecord(ListDocuments::RecentList, "最近播放", url(name), std::string("视频 ") + id, id,
                                        "[flv]");

        start(url("done.flv"));
        QVERIFY(waitForStatus(url("done.flv"), "COMPLETE"));
        start(url("missing.flv"));
        QVERIFY(waitForStatus(url("missing.flv"), "FAILED"));
        start(url("stopped.flv"));
        QVERIFY(waitForStatus(url("stopped.flv"), "START"));
        QCOMPARE(m_engine->Stop(com::Bstr::fromUtf8(url("stopped.flv")).get()), com::S_OK);
        QVERIFY(waitForStatus(url("stopped.flv"), "STOP"));
        start(url("running.flv"));
        QVERIFY(waitForStatus(url("running.flv"), "START"));
        for (const char* name : {"waiting.flv", "stranger.flv"})
            QCOMPARE(m_engine->Add(com::Bstr::fromUtf8(url(name)).get()), com::S_OK);

        m_context.programFolder = m_folder.path();
        m_context.engine = m_engine.get();
    }

    void cleanupTestCase()
    {
        if (m_engine.get())
            m_engine->StopAll();
        m_engine = {};
        com::CoUninitialize();
    }

    void labelsForEveryStatus()
    {
        CDlgBufferingList window(nullptr, m_context, m_recent);
        // Rebuilt at opening: the job the recent list does not know is left out.
        const std::map<std::string, std::string> expected{
            {url("done.flv"), "已完成"},    {url("missing.flv"), "失 败"}, {url("stopped.flv"), "已停止"},
            {url("running.flv"), "下载中"}, {url("waiting.flv"), "等 待"},
        };
        QCOMPARE(documentLabels(), expected);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(pageDrawn(window, 5), WaitMs);
        QCOMPARE(pageLabels(window), expected);
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        QTest::qWait(300);
        window.grab().save(QStringLiteral(KEMBO_SCREENSHOT_DIR "/download-list.png"));

        // The refresh every 2 s carries changes to the page; the document
        // stays as it was. Stopping the running job lets the waiting one
        // take its place.
        QCOMPARE(m_engine->Stop(com::Bstr::fromUtf8(url("running.flv")).get()), com::S_OK);
        QVERIFY(waitForStatus(url("running.flv"), "STOP"));
        QVERIFY(waitForStatus(url("waiting.flv"), "START"));
        QTRY_VERIFY_WITH_TIMEOUT(pageLabels(window)[url("running.flv")] == "已停止"
                                     && pageLabels(window)[url("waiting.flv")] == "下载中",
                                 WaitMs);
        QCOMPARE(documentLabels()[url("running.flv")], std::string("下载中"));

        // "停止缓冲" stops the row selected in the page.
        evaluate(window.listBrowser()->page(),
                 QStringLiteral("Array.from(document.querySelectorAll('li.row')).find(r => r.dataset.url === '%1').click()")
                     .arg(QString::fromStdString(url("waiting.flv"))));
        QTest::mouseClick(window.button(CDlgBufferingList::StopButton), Qt::LeftButton);
        QVERIFY(waitForStatus(url("waiting.flv"), "STOP"));
    }

    void pageCommandsReachTheEngine()
    {
        CDlgBufferingList window(nullptr, m_context, m_recent);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(pageDrawn(window, 5), WaitMs);
        const auto command = [this](const char* action, const char* name) {
            std::string text = "http://kembo.command/?action=" + std::string(action);
            if (name)
                text += "&VedioID=" + url(name);
            return text;
        };
        // The job the page does not show took the free place: stop it first.
        window.runPageCommand(command("停止", "stranger.flv"));
        QVERIFY(waitForStatus(url("stranger.flv"), "STOP"));
        window.runPageCommand(command("开始", "running.flv"));
        QVERIFY(waitForStatus(url("running.flv"), "START"));
        window.runPageCommand(command("停止", "running.flv"));
        QVERIFY(waitForStatus(url("running.flv"), "STOP"));
        // Without "VedioID" nothing happens, not even the removal of all.
        window.runPageCommand(command("全部删除缓冲列表", nullptr));
        QCOMPARE(documentLabels().size(), std::size_t(5));
        // A removal rebuilds the document and redraws the page 3 s later.
        window.runPageCommand(command("删除缓冲列表", "missing.flv"));
        QVERIFY(!documentLabels().count(url("missing.flv")));
        QCOMPARE(documentLabels().size(), std::size_t(4));
        QTRY_VERIFY_WITH_TIMEOUT(pageDrawn(window, 4), WaitMs);
        QVERIFY(!pageLabels(window).count(url("missing.flv")));
        // "删除" with nothing selected removes nothing.
        QTest::mouseClick(window.button(CDlgBufferingList::RemoveButton), Qt::LeftButton);
        QCOMPARE(documentLabels().size(), std::size_t(4));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    BufferingListWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BufferingListWindowTest.moc"
