#include "../../service/tests/LoopbackServer.h"
#include "../../service/tests/TempFolder.h"
#include "DownloadList.h"
#include "Idownload.h"
#include "com/Bstr.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "support/LoopbackHosts.h"
#include "service/AutostartEntry.h"
#include "shell/setup/CDlgSystemSetup.h"
#include "shell/setup/CDlgSystemSetup1.h"
#include "shell/setup/CDlgSystemSetup2.h"
#include "shell/desktop/GlobalHotKeys.h"
#include "shell/desktop/HotKeyTable.h"
#include "shell/setup/HotKeyEdit.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>

using namespace kembo;
using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

/// The setup dialog on real settings files, the real autostart entry (in a
/// configuration home of the test's own) and, for "删除所有本地视频", a real
/// engine loaded from the test's program folder. Messages and questions are
/// recorded instead of shown.
class SetupDialogTest : public QObject
{
    Q_OBJECT

private:
    TempFolder m_folder;
    TempFolder m_config;
    ShellContext m_context;
    QStringList m_told;
    QStringList m_asked;
    QList<QUrl> m_opened;
    bool m_answer = true;

    DialogServices recorder()
    {
        return {
            [this](QWidget*, const QString& question) {
                m_asked.append(question);
                return m_answer;
            },
            [this](QWidget*, const QString& message) { m_told.append(message); },
            [this](const QUrl& address) { m_opened.append(address); },
        };
    }

    static void click(CDlgSystemSetup& dialog, int id) { QTest::mouseClick(dialog.button(id), Qt::LeftButton); }

    static void clickOn(QWidget* page, int id)
    {
        QTest::mouseClick(page->findChild<CMorlenBitmapButton*>(QString::number(id)), Qt::LeftButton);
    }

    /// Settings far from the defaults, with an Alt hot key and a
    /// Control+Shift one.
    ClientSettings unusual() const
    {
        ClientSettings settings;
        settings.autoRunByRegedit = 0;
        settings.tipUserAfterDownload = 0;
        settings.useHotKeyDisplay = 1;
        settings.useHotKeyMode = 0;
        settings.tipTodayFocus = 0;
        settings.displayHotKeyVirtual = 0x4B; // K
        settings.displayHotKeyModifier = 1;   // Alt
        settings.modeHotKeyVirtual = 0x71;    // F2
        settings.modeHotKeyModifier = 6;      // Control+Shift
        settings.dataFolder = m_folder.path() + "data";
        settings.maxDownloadSpeed = 120;
        settings.maxConcurrentJob = 3;
        settings.maxUsingDiskSpace = 2048;
        settings.dayOfAuotDelete = 30;
        settings.autoLogin = 0;
        return settings;
    }

    static std::vector<std::string> describe(const ClientSettings& s)
    {
        return {std::to_string(s.autoRunByRegedit),      std::to_string(s.tipUserAfterDownload),
                std::to_string(s.useHotKeyDisplay),      std::to_string(s.useHotKeyMode),
                std::to_string(s.tipTodayFocus),         std::to_string(s.displayHotKeyVirtual),
                std::to_string(s.displayHotKeyModifier), std::to_string(s.modeHotKeyVirtual),
                std::to_string(s.modeHotKeyModifier),    s.dataFolder,
                std::to_string(s.maxDownloadSpeed),      std::to_string(s.maxConcurrentJob),
                std::to_string(s.maxUsingDiskSpace),     std::to_string(s.dayOfAuotDelete),
                std::to_string(s.autoLogin)};
    }

    void store(const ClientSettings& settings)
    {
        settings.save(m_context.programFolder);
        m_context.settings = ClientSettings::load(m_context.programFolder);
    }

    void saveShot(QWidget& dialog, const QString& name)
    {
        QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
        const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/%1.png").arg(name);
        QVERIFY(dialog.grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_SKIN_LIBRARY));
        ::setenv("XDG_CONFIG_HOME", (m_config.path() + "config").c_str(), 1);
        m_context.programFolder = m_folder.path();
    }

    void init()
    {
        m_told.clear();
        m_asked.clear();
        m_opened.clear();
        m_answer = true;
        std::filesystem::create_directories(m_folder.path() + "data");
        store(unusual());
    }

    void okWithoutChangesKeepsAllFifteenKeys()
    {
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        // The Alt hot key shows as Alt, Control+Shift as Control+Shift.
        QCOMPARE(dialog.personalPage()->hotKeyEdit(1028)->editFlags(), std::uint16_t(4));
        QCOMPARE(dialog.personalPage()->hotKeyEdit(1029)->editFlags(), std::uint16_t(3));
        click(dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(describe(ClientSettings::load(m_context.programFolder)), describe(unusual()));
        QVERIFY(m_told.isEmpty());
    }

    void everyChangeIsSavedAndReadBack()
    {
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        CDlgSystemSetup1* personal = dialog.personalPage();
        for (int id : {1053, 1055, 1057, 1061, 1062})
            personal->checkBox(id)->click();
        personal->hotKeyEdit(1028)->setFocus();
        QTest::keyClick(personal->hotKeyEdit(1028), Qt::Key_H, Qt::ShiftModifier | Qt::AltModifier);
        QTest::keyClick(personal->hotKeyEdit(1029), Qt::Key_F5, Qt::ControlModifier);
        QCOMPARE(personal->hotKeyEdit(1029)->text(), QStringLiteral("Ctrl+F5"));
        click(dialog, CDlgSystemSetup::BufferTab);
        QVERIFY(dialog.bufferPage()->isVisibleTo(&dialog));
        QVERIFY(!personal->isVisibleTo(&dialog));
        QCOMPARE(dialog.button(CDlgSystemSetup::BufferTab)->pictureNumber(ButtonPicture::Normal), 179);
        CDlgSystemSetup2* buffer = dialog.bufferPage();
        const std::string otherData = m_folder.path() + "videos"; // typed without a trailing slash
        buffer->edit(1067)->setText(QString::fromStdString(otherData));
        buffer->edit(1039)->setText(QStringLiteral("0"));
        buffer->edit(1040)->setText(QStringLiteral("16"));
        buffer->edit(1041)->setText(QStringLiteral("4096"));
        buffer->edit(1068)->setText(QStringLiteral(" 1 "));
        click(dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        ClientSettings expected = unusual();
        expected.autoRunByRegedit = 1;
        expected.tipTodayFocus = 1;
        expected.tipUserAfterDownload = 1;
        expected.useHotKeyDisplay = 0;
        expected.useHotKeyMode = 1;
        expected.displayHotKeyVirtual = 0x48;  // H
        expected.displayHotKeyModifier = 5;    // Alt + Shift
        expected.modeHotKeyVirtual = 0x74;     // F5
        expected.modeHotKeyModifier = 2;       // Control
        expected.dataFolder = otherData;
        expected.maxDownloadSpeed = 0;
        expected.maxConcurrentJob = 16;
        expected.maxUsingDiskSpace = 4096;
        expected.dayOfAuotDelete = 1;
        QCOMPARE(describe(ClientSettings::load(m_context.programFolder)), describe(expected));
        QCOMPARE(describe(m_context.settings), describe(expected)); // the windows see it at once
        // Start at logon now on: the autostart entry starts this program with "autostart".
        QVERIFY(AutostartEntry::exists());
        std::ifstream entry(AutostartEntry::path());
        const std::string text((std::istreambuf_iterator<char>(entry)), std::istreambuf_iterator<char>());
        QVERIFY2(text.find(AutostartEntry::command(QCoreApplication::applicationFilePath().toStdString())) !=
                     std::string::npos,
                 text.c_str());

        // And off again: the entry goes.
        CDlgSystemSetup again(m_context, nullptr, nullptr, recorder());
        again.personalPage()->checkBox(1053)->click();
        click(again, 1);
        QVERIFY(!AutostartEntry::exists());
        QCOMPARE(ClientSettings::load(m_context.programFolder).autoRunByRegedit, 0);
    }

    void theHotKeyBoxTakesOnlyKeysThatLeaveOthersTheirs()
    {
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        CDlgSystemSetup1* personal = dialog.personalPage();
        HotKeyEdit* box = personal->hotKeyEdit(1028);
        QCheckBox* on = personal->checkBox(1061);
        QVERIFY(on->isChecked());
        // Backspace empties the box and turns the key off; it is never taken.
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(box->isEmpty());
        QCOMPARE(box->text(), QString());
        QVERIFY(!on->isChecked());
        // A bare key, or one with Shift alone, leaves the box as it was.
        const struct
        {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } refused[] = {{Qt::Key_D, Qt::NoModifier}, {Qt::Key_D, Qt::ShiftModifier}, {Qt::Key_F5, Qt::NoModifier},
                       {Qt::Key_Control, Qt::ControlModifier}};
        for (const auto& press : refused)
        {
            QTest::keyClick(box, press.key, press.modifiers);
            QVERIFY2(box->isEmpty(), qPrintable(box->text()));
        }
        // Super counts like Control and Alt.
        QTest::keyClick(box, Qt::Key_M, Qt::MetaModifier);
        QCOMPARE(box->editFlags(), HotKeyTable::EditSuper);
        QCOMPARE(box->virtualKey(), std::uint16_t(0x4D));
        on->setChecked(true);
        QCOMPARE(personal->keyNote(), QString());
        // Delete empties it again, and so it is saved: off, no key.
        QTest::keyClick(box, Qt::Key_Delete);
        QVERIFY(box->isEmpty());
        on->setChecked(true); // ticked by hand, still no key
        click(dialog, 1);
        const ClientSettings saved = ClientSettings::load(m_context.programFolder);
        QCOMPARE(saved.useHotKeyDisplay, 0);
        QCOMPARE(saved.displayHotKeyVirtual, std::uint16_t(0));
        QCOMPARE(saved.displayHotKeyModifier, std::uint16_t(0));
    }

    void aStoredBareKeyIsNamedAsNoHotKey()
    {
        ClientSettings bare = unusual();
        bare.displayHotKeyVirtual = 0x08; // Backspace, stored without a modifier
        bare.displayHotKeyModifier = 0;
        store(bare);
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        const QString shown = dialog.personalPage()->hotKeyEdit(1028)->text();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(dialog.personalPage()->keyNote(), QString::fromUtf8(CDlgSystemSetup1::NotAHotKeyText).arg(shown));
    }

    void cancelAndCloseChangeNothing()
    {
        for (int button : {2, 1009})
        {
            CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
            dialog.personalPage()->checkBox(1055)->click();
            dialog.bufferPage()->edit(1040)->setText(QStringLiteral("9"));
            click(dialog, button);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(describe(ClientSettings::load(m_context.programFolder)), describe(unusual()));
        }
    }

    void numbersOutOfRangeAreRefusedWithAMessage_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("named");
        QTest::newRow("letters for the speed") << 1039 << "fast" << "最大速度";
        QTest::newRow("empty concurrent jobs") << 1040 << "" << "同时任务";
        QTest::newRow("no concurrent jobs") << 1040 << "0" << "同时任务";
        QTest::newRow("17 concurrent jobs") << 1040 << "17" << "同时任务";
        QTest::newRow("negative disk limit") << 1041 << "-5" << "磁盘空间上限";
        QTest::newRow("fraction of days") << 1068 << "1.5" << "自动删除";
    }
    void numbersOutOfRangeAreRefusedWithAMessage()
    {
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QString, named);
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        dialog.personalPage()->checkBox(1055)->click();
        dialog.bufferPage()->edit(edit)->setText(typed);
        click(dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(m_told.size(), 1);
        QVERIFY2(m_told[0].contains(named), qPrintable(m_told[0]));
        QVERIFY(dialog.bufferPage()->isVisibleTo(&dialog)); // the page with the field
        QCOMPARE(describe(ClientSettings::load(m_context.programFolder)), describe(unusual()));
    }

    void aDiskLimitUnderTheStoredVideosAsksFirst_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("saved");
        QTest::newRow("0, declined") << "0" << true << false << 2048;
        QTest::newRow("1 MB under 2 MB held, declined") << "1" << true << false << 2048;
        QTest::newRow("1 MB under 2 MB held, accepted") << "1" << true << true << 1;
        QTest::newRow("2 MB, exactly what is held") << "2" << false << false << 2;
        QTest::newRow("3 MB over 2 MB held") << "3" << false << false << 3;
    }
    void aDiskLimitUnderTheStoredVideosAsksFirst()
    {
        QFETCH(QString, limit);
        QFETCH(bool, asked);
        QFETCH(bool, answer);
        QFETCH(int, saved);
        // A download of the engine's (the user's own files never count).
        const std::string held = m_folder.path() + "data/0123456789abcdef0123456789abcdef.flv";
        std::ofstream(held).close();
        std::filesystem::resize_file(held, 2 * 1024 * 1024);
        m_answer = answer;
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        dialog.bufferPage()->edit(1041)->setText(limit);
        click(dialog, 1);
        QCOMPARE(m_asked.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY2(m_asked[0].contains(QStringLiteral("下次启动时将删除所有本地视频")), qPrintable(m_asked[0]));
        QCOMPARE(dialog.result(), int(!asked || answer ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(ClientSettings::load(m_context.programFolder).maxUsingDiskSpace, saved);
        std::filesystem::remove(held);
    }

    void viewLocalVideosOpensTheStoredFolder()
    {
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        dialog.bufferPage()->edit(1067)->setText(QStringLiteral("/somewhere/else"));
        clickOn(dialog.bufferPage(), 1065);
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(m_folder.path() + "data"))});
    }

    // The question names what goes; only a yes deletes, and then only the
    // engine's own files, at once (cancelling the dialog afterwards keeps
    // nothing).
    void deleteAllLocalVideosAsksFirstAndRemovesOnlyTheEnginesFiles()
    {
        LoopbackServer media;
        media.answer("/a.mp4", LoopbackServer::Reply{200, std::string(64 * 1024, 'x'), "video/mp4"});
        const std::string data = m_folder.path() + "data/";
        std::filesystem::create_symlink(KEMBO_MODULE_PATH, m_folder.path() + "libkemboplus.so");
        ::setenv("KEMBO_REGISTRY", (m_folder.path() + "registry").c_str(), 1);
        platform::Profile::writeString(m_folder.path() + "Kembo.ini", "Download", "P2P", "0");
        kembo::test::LoopbackHosts::allowIn(m_folder.path() + "Kembo.ini");
        QCOMPARE(com::CoInitialize(nullptr), com::S_OK);
        com::ComPtr<shared::Idownload> engine;
        QCOMPARE(com::CoCreateInstanceFromModule(m_folder.path() + "libkemboplus.so", shared::CLSID_Cdownload,
                                                 shared::IID_Idownload, engine.receive()),
                 com::S_OK);
        QCOMPARE(engine->Add(com::Bstr::fromUtf8(media.root() + "a.mp4").get()), com::S_OK);
        QCOMPARE(engine->Start(com::Bstr::fromUtf8(media.root() + "a.mp4").get()), com::S_OK);
        const std::string oldVideo = "0123456789abcdef0123456789abcdef.flv";
        std::ofstream(data + oldVideo) << std::string(2 * 1024 * 1024, 'o');
        std::ofstream(data + "notes.txt") << "the user's own";
        std::filesystem::create_directories(data + "photos");
        const auto filesIn = [&data] {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(data))
                names.insert(entry.path().filename().string());
            return names;
        };
        // The job's data and state files beside the old video, the user's
        // file and folder, and the engine's lock.
        QTRY_VERIFY_WITH_TIMEOUT(filesIn().size() >= 6, 15000);
        com::Bstr info;
        QTRY_VERIFY_WITH_TIMEOUT(engine->GetInfo(com::Bstr::fromUtf8(media.root() + "a.mp4").get(), info.receive()) == com::S_OK &&
                                     info.utf8().find("COMPLETE") != std::string::npos,
                                 15000);
        const QString question = QString::fromUtf8(CDlgSystemSetup2::DeleteQuestion).arg(2).arg(3);

        m_context.engine = engine.get();
        {
            CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
            m_answer = false;
            clickOn(dialog.bufferPage(), 1044);
            QCOMPARE(m_asked, QStringList{question});
            QVERIFY(m_told.isEmpty());
            QCOMPARE(filesIn().size(), 6u);
            m_answer = true;
            clickOn(dialog.bufferPage(), 1044);
            QCOMPARE(m_asked.size(), 2);
            QCOMPARE(m_told, QStringList{QStringLiteral("删除成功")});
            click(dialog, 2);
        }
        m_context.engine = nullptr;
        QCOMPARE(filesIn(), (std::set<std::string>{".lock", "notes.txt", "photos"}));
        com::Bstr list;
        engine->GetList(list.receive());
        QVERIFY(shared::DownloadList::parse(list.utf8()).empty());
        engine->StopAll();
        engine = {};
        com::CoUninitialize();
    }

    // How the question looks in the client's skin, for the eye.
    void deleteQuestionScreenshot()
    {
        const std::unique_ptr<QMessageBox> box = DialogServices::questionBox(
            nullptr, QStringLiteral("Kembo"), QString::fromUtf8(CDlgSystemSetup2::DeleteQuestion).arg(12).arg(1536));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("是"));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        saveShot(*box, QStringLiteral("setup-delete-question"));
    }

    void withoutX11ThePageSaysTheHotKeysDoNotApply()
    {
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY"); // a Wayland session without X11
        GlobalHotKeys none;
        qputenv("DISPLAY", display);
        QVERIFY(!none.isAvailable());
        CDlgSystemSetup dialog(m_context, &none, nullptr, recorder());
        QVERIFY(!dialog.personalPage()->hotKeyEdit(1028)->isEnabled());
        QVERIFY(!dialog.personalPage()->checkBox(1061)->isEnabled());
        bool said = false;
        for (QLabel* label : dialog.personalPage()->findChildren<QLabel*>())
            said = said || label->text() == QString::fromUtf8(CDlgSystemSetup1::NoHotKeysText);
        QVERIFY(said);
    }

    void screenshots()
    {
        store(ClientSettings::load(m_context.programFolder + "nothing/")); // the defaults
        CDlgSystemSetup dialog(m_context, nullptr, nullptr, recorder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        saveShot(dialog, QStringLiteral("setup-personal"));
        click(dialog, CDlgSystemSetup::BufferTab);
        saveShot(dialog, QStringLiteral("setup-buffer"));
    }
};

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    SetupDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SetupDialogTest.moc"
