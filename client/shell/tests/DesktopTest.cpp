#include "../../service/tests/WaitScale.h"
#include "../../service/tests/DemoPortal.h"
#include "ModalAnswerer.h"
#include "../../service/tests/PortalRequestLog.h"
#include "profile/Profile.h"
#include "shell/mainwindow/CAboutDlg.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/app/CKemboApp.h"
#include "shell/desktop/CDlgTodayFocus.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/desktop/DesktopPresence.h"
#include "shell/desktop/GlobalHotKeys.h"
#include "shell/setup/CDlgSystemSetup.h"
#include "shell/setup/CDlgSystemSetup1.h"
#include "shell/setup/HotKeyEdit.h"
#include "shell/desktop/MenuCommands.h"
#include "ui/SlideIn.h"
#include "shell/desktop/TrayIcon.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include "ShownText.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

#include <csignal>

using namespace kembo::client;
using kembo::client::test::DemoPortal;
using kembo::client::test::ModalAnswerer;
using kembo::client::test::PortalRequestLog;
using kembo::client::test::TempFolder;

// Each test runs in one of the two runs (with a tray host or without).
#define NEED_TRAY(wanted)                                                                                              \
    if (m_expectTray != (wanted))                                                                                      \
    QSKIP((wanted) ? "needs a tray host" : "runs where no tray host is")

namespace {

const int WaitMs = kembo::client::test::scaledWait(20000);

/// xdotool with its arguments; true when it ran and succeeded.
bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

/// The screen's pixels of `area` (what a person sees, web views included).
bool saveScreen(const QRect& area, const QString& name)
{
    QDir().mkpath(QStringLiteral(KEMBO_SCREENSHOT_DIR));
    const QString path = QStringLiteral(KEMBO_SCREENSHOT_DIR "/%1.png").arg(name);
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                  QStringLiteral("+repage"), path});
    const bool saved = import.waitForFinished(20000) && import.exitCode() == 0;
    qInfo("screenshot: %s", qPrintable(path));
    return saved;
}

} // namespace

/// The main window's presence on a real X display (Xvfb, with-xvfb.sh): the
/// tray icon (with a tray host when KEMBO_EXPECT_TRAY=1, without one
/// otherwise), the menus and their commands (also from the player panel), the
/// panel's close button as a tray click, the global hot keys pressed by
/// xdotool, and today's focus popup against the demo portal.
class DesktopTest : public QObject
{
    Q_OBJECT

private:
    TempFolder m_folder;
    TempFolder m_config;
    std::unique_ptr<DemoPortal> m_portal;
    ShellContext m_context;
    bool m_expectTray = false;
    QList<QUrl> m_opened;

    struct Desktop
    {
        explicit Desktop(ShellContext& context)
            : window(context)
        {
        }
        CKemboDlg window;
        std::unique_ptr<DesktopPresence> presence;
        std::unique_ptr<CDlgRightPart> panel;
    };

    /// The player panel in the desktop's window, wired as the program wires it.
    static CDlgRightPart& addPanel(Desktop& desktop, ShellContext& context)
    {
        desktop.panel = std::make_unique<CDlgRightPart>(context, &desktop.window, desktop.window.playerPanelArea());
        CKemboApp::connectDesktop(*desktop.presence, *desktop.panel);
        desktop.panel->show();
        return *desktop.panel;
    }

    /// How often the portal was asked for the text advertisement.
    static int advertisementRequests(const PortalRequestLog& requests)
    {
        int count = 0;
        for (const std::string& line : requests.lines())
            count += line.find("/ad/word.asp") != std::string::npos ? 1 : 0;
        return count;
    }

    std::unique_ptr<Desktop> openDesktop(bool startHidden = false)
    {
        auto desktop = std::make_unique<Desktop>(m_context);
        desktop->window.setStartHidden(startHidden);
        desktop->presence = std::make_unique<DesktopPresence>(desktop->window, m_context);
        desktop->window.show();
        return desktop;
    }

    /// A desktop whose window is on the screen and whose icon sits in the tray.
    std::unique_ptr<Desktop> dockedDesktop()
    {
        auto desktop = openDesktop();
        if (!QTest::qWaitForWindowExposed(&desktop->window) ||
            !QTest::qWaitFor([&] { return !desktop->presence->trayIcon().icon()->geometry().isEmpty(); }, WaitMs))
            return nullptr;
        return desktop;
    }


    static QPoint iconCentre(TrayIcon& tray) { return tray.icon()->geometry().center(); }

    /// Two clicks on the icon within the desktop's double-click time are one
    /// double click, which acts once: a second single click comes later.
    static void waitOutDoubleClick()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    }

    static bool clickAt(QPoint at, int button)
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}) &&
               xdotool({QStringLiteral("click"), QString::number(button)});
    }

    static QStringList texts(QMenu* menu)
    {
        QStringList all;
        for (QAction* action : menu->actions())
            all.append(action->text());
        return all;
    }

public slots:
    /// Takes the desktop's opening of web addresses in this test.
    void recordOpened(const QUrl& address) { m_opened.append(address); }

private slots:
    void initTestCase()
    {
        m_expectTray = qgetenv("KEMBO_EXPECT_TRAY") == "1";
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs on a display (with-xvfb.sh)");
        SkinLibrary::loadResourceFile(QStringLiteral(KEMBO_STAGE_DIR "/KemboResource.rcc"));
        std::filesystem::copy(KEMBO_STAGE_DIR "/XML", m_folder.path() + "XML",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        ::setenv("XDG_CONFIG_HOME", (m_config.path() + "config").c_str(), 1);
        m_portal = std::make_unique<DemoPortal>();
        m_context.programFolder = m_folder.path();
        kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl", m_portal->root());
        m_context.endpoints.load(m_folder.path());
        m_context.settings = ClientSettings::load(m_folder.path()); // the defaults: Control+Alt+Z, Control+Alt+M
        m_context.settings.tipTodayFocus = 0; // the popup's own tests arm it
        if (m_expectTray)
            QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WaitMs);
    }

    void cleanupTestCase()
    {
        m_portal.reset();
        m_newTrayHost.kill();
        m_newTrayHost.waitForFinished(WaitMs);
    }

    void theIconSitsInTheTrayWithItsTip()
    {
        NEED_TRAY(true);
        auto desktop = openDesktop();
        TrayIcon& tray = desktop->presence->trayIcon();
        QVERIFY(tray.icon()->isVisible());
        QCOMPARE(tray.icon()->toolTip(), QStringLiteral("KEMBO"));
        QTRY_VERIFY_WITH_TIMEOUT(!tray.icon()->geometry().isEmpty(), WaitMs);
        // The private network has only loopback: the first tick shows offline.
        QVERIFY(tray.showsOnline());
        QTRY_VERIFY_WITH_TIMEOUT(!tray.showsOnline(), 3 * TrayIcon::NetworkWatchMs);
    }

    void aLeftClickHidesAndShowsAndRestores()
    {
        NEED_TRAY(true);
        auto desktop = dockedDesktop();
        QVERIFY(desktop);
        CKemboDlg& window = desktop->window;
        TrayIcon& tray = desktop->presence->trayIcon();
        QSignalSpy tabs(&window, &CKemboDlg::tabSelected);
        QVERIFY(clickAt(iconCentre(tray), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), WaitMs);
        waitOutDoubleClick();
        QVERIFY(clickAt(iconCentre(tray), 1));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), WaitMs);
        QCOMPARE(tabs.size(), 1); // shown again on the first tab
        QCOMPARE(tabs[0][0].toInt(), CKemboDlg::FirstTab);
        window.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), WaitMs);
        waitOutDoubleClick();
        QVERIFY(clickAt(iconCentre(tray), 1));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), WaitMs);
        QVERIFY(window.isVisible());
        QCOMPARE(tabs.size(), 1); // a restore reloads nothing
        // The close box only hides (the window stays in the tray).
        window.hideToTray();
        QVERIFY(!window.isVisible());
    }

    void aDoubleClickOnTheIconTogglesOnce()
    {
        NEED_TRAY(true);
        auto desktop = dockedDesktop();
        QVERIFY(desktop);
        CKemboDlg& window = desktop->window;
        TrayIcon& tray = desktop->presence->trayIcon();
        QSignalSpy tabs(&window, &CKemboDlg::tabSelected);
        const QPoint at = iconCentre(tray);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                         QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), WaitMs);
        // The tray menu comes after every event of the double click.
        QMenu* menu = desktop->presence->commands().trayMenu();
        QVERIFY(clickAt(at, 3));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WaitMs);
        menu->close();
        QVERIFY(!window.isVisible());
        QCOMPARE(tabs.size(), 0); // never shown again in between
    }

    void aRightClickOpensTheTrayMenu()
    {
        NEED_TRAY(true);
        auto desktop = dockedDesktop();
        QVERIFY(desktop);
        TrayIcon& tray = desktop->presence->trayIcon();
        QMenu* menu = desktop->presence->commands().trayMenu();
        // A press within the double-click time of an earlier test's last
        // press on the same spot would be the second half of a double click.
        waitOutDoubleClick();
        QVERIFY(clickAt(iconCentre(tray), 3));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WaitMs);
        QCOMPARE(texts(menu)[3], QStringLiteral("隐藏窗口"));
        QTest::qWait(300); // the menu's first paint
        QRect shot = menu->geometry().united(tray.icon()->geometry()).adjusted(-8, -8, 8, 8);
        QVERIFY(saveScreen(shot.intersected(QGuiApplication::primaryScreen()->geometry()), QStringLiteral("tray-menu")));
        menu->close();
        desktop->window.hide();
        QVERIFY(clickAt(iconCentre(tray), 3));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WaitMs);
        QCOMPARE(texts(menu)[3], QStringLiteral("显示窗口"));
        menu->close();
    }

    void withoutATrayTheWindowStaysReachable()
    {
        NEED_TRAY(false);
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        auto desktop = openDesktop(true); // an "autostart" start
        CKemboDlg& window = desktop->window;
        // At logon the tray host may come after Kembo: it waits for one first.
        QVERIFY(window.isStartHidden());
        QVERIFY(!window.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), DesktopPresence::TrayWaitMs + WaitMs);
        QVERIFY(!window.isStartHidden());
        window.hideToTray(); // the close box
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), WaitMs);
        QVERIFY(window.isVisible());
    }

    void thePanelsCloseButtonIsAClickOnTheTrayIcon()
    {
        NEED_TRAY(true);
        PortalRequestLog requests;
        auto desktop = dockedDesktop();
        QVERIFY(desktop);
        CKemboDlg& window = desktop->window;
        CDlgRightPart& panel = addPanel(*desktop, m_context);
        QTRY_COMPARE_WITH_TIMEOUT(advertisementRequests(requests), 1, WaitMs);
        QSignalSpy tabs(&window, &CKemboDlg::tabSelected);
        // A minimised window comes back, as from the tray icon; hiding it
        // would have been the close box's answer.
        window.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), WaitMs);
        panel.button(CDlgRightPart::CloseButton)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), WaitMs);
        QVERIFY(window.isVisible());
        QCOMPARE(tabs.size(), 0); // a restore reloads nothing
        QTest::mouseClick(panel.button(CDlgRightPart::CloseButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), WaitMs);
        // Shown again from the tray: the first tab and the advertisement anew.
        QVERIFY(clickAt(iconCentre(desktop->presence->trayIcon()), 1));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), WaitMs);
        QCOMPARE(tabs.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(advertisementRequests(requests), 2, WaitMs);
        QTest::qWait(300);
        QCOMPARE(advertisementRequests(requests), 2);
    }

    void withoutATrayThePanelsCloseButtonMinimises()
    {
        NEED_TRAY(false);
        auto desktop = openDesktop();
        CKemboDlg& window = desktop->window;
        CDlgRightPart& panel = addPanel(*desktop, m_context);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(panel.button(CDlgRightPart::CloseButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), WaitMs);
        QVERIFY(window.isVisible());
        panel.button(CDlgRightPart::CloseButton)->click(); // as the tray icon would
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), WaitMs);
    }

    void thePanelsMenusRunTheMainWindowsCommands()
    {
        auto desktop = openDesktop();
        CDlgRightPart& panel = addPanel(*desktop, m_context);
        const QString site = QString::fromStdString(m_portal->root()) + "site/";
        const std::pair<int, QString> pages[] = {
            {CDlgRightPart::Portal, site},
            {CDlgRightPart::Help, site + "help"},
        };
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordOpened");
        for (const auto& [command, address] : pages)
        {
            m_opened.clear();
            panel.runCommand(command);
            QCOMPARE(m_opened, QList<QUrl>{QUrl(address)});
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        ModalAnswerer answerer;
        QString modalClass;
        answerer.expect([&modalClass](QWidget* modal) {
            modalClass = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        });
        panel.runCommand(CDlgRightPart::About); // returns when the dialog has closed
        QCOMPARE(modalClass, QString::fromLatin1(CAboutDlg::staticMetaObject.className()));
        QSignalSpy finished(&desktop->window, &CKemboDlg::finished);
        panel.runCommand(CDlgRightPart::Quit); // the quit path of the main window
        QCOMPARE(finished.size(), 1);
    }

    void bothMenusHoldTheSharedCommands()
    {
        auto desktop = openDesktop();
        MenuCommands& commands = desktop->presence->commands();
        QCOMPARE(texts(commands.buttonMenu()),
                 QStringList({"关于KEMBO", "KEMBO网站", "隐藏窗口", "系统设置", "缓冲列表", "意见和建议", "检查升级",
                              "帮助主题", "退出KEMBO"}));
        QCOMPARE(texts(commands.trayMenu()), QStringList({"关于KEMBO", "KEMBO网站", "系统设置", "隐藏窗口",
                                                          "意见和建议", "检查升级", "帮助主题", "退出"}));
        QCOMPARE(commands.trayMenu()->defaultAction()->text(), QStringLiteral("隐藏窗口"));
        const QString site = QString::fromStdString(m_portal->root()) + "site/";
        const std::pair<int, QString> pages[] = {
            {MenuCommands::WebSite, site},
            {MenuCommands::Feedback, site + "club"},
            {MenuCommands::CheckUpdate, site + "club"}, // the same page, no update check
            {MenuCommands::Help, site + "help"},
        };
        for (const auto& [command, address] : pages)
            QCOMPARE(commands.page(command).toString(), address);
        QSignalSpy buffering(&commands, &MenuCommands::bufferingListRequested);
        QSignalSpy windowAsked(&desktop->window, &CKemboDlg::bufferingListRequested);
        commands.run(MenuCommands::BufferingList);
        QCOMPARE(buffering.size(), 1);
        QCOMPARE(windowAsked.size(), 1); // where the download list window listens
        // The setup dialog belongs to the application, which answers the request.
        QSignalSpy setup(&commands, &MenuCommands::setupRequested);
        commands.run(MenuCommands::Setup);
        QCOMPARE(setup.size(), 1);
        // Menu button 1000 opens the full menu under itself.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(commands.buttonMenu()->isVisible(), WaitMs);
            const QWidget* button = desktop->window.control(CKemboDlg::MenuButton);
            QCOMPARE(commands.buttonMenu()->pos(), button->mapToGlobal(QPoint(0, button->height())));
            commands.buttonMenu()->close();
        });
        desktop->window.button(CKemboDlg::MenuButton)->click();
        QSignalSpy finished(&desktop->window, &CKemboDlg::finished);
        commands.run(MenuCommands::Quit); // the quit path of the main window
        QCOMPARE(finished.size(), 1);
    }

    void hotKeysShowHideAndSwitchTheMode()
    {
        auto desktop = openDesktop();
        CKemboDlg& window = desktop->window;
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        GlobalHotKeys& keys = desktop->presence->hotKeys();
        QVERIFY(keys.isRegistered(DesktopPresence::DisplayHotKey));
        QVERIFY(keys.isRegistered(DesktopPresence::ModeHotKey));
        QSignalSpy mode(desktop->presence.get(), &DesktopPresence::displayModeSwitchRequested);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible() || window.isMinimized(), WaitMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")}));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && !window.isMinimized(), WaitMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+m")}));
        QTRY_COMPARE_WITH_TIMEOUT(mode.size(), 1, WaitMs);
        // Num Lock on does not hide the key.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("ctrl+alt+m"),
                         QStringLiteral("Num_Lock")}));
        QTRY_COMPARE_WITH_TIMEOUT(mode.size(), 2, WaitMs);
    }

    void aKeyHeldByAnotherProgramIsRefusedAndNamedOnTheSetupPage()
    {
        GlobalHotKeys other; // a connection of its own: another client
        QVERIFY(other.isAvailable());
        QVERIFY(other.registerHotKey(7, 2 | 4, 0x4B)); // Control+Shift+K
        GlobalHotKeys ours;
        QVERIFY(!ours.registerHotKey(DesktopPresence::DisplayHotKey, 2 | 4, 0x4B));
        QVERIFY(!ours.isRegistered(DesktopPresence::DisplayHotKey));
        QVERIFY(ours.registerHotKey(DesktopPresence::ModeHotKey, 2 | 4, 0x4C)); // L is free
        QVERIFY(ours.isHeldElsewhere(2 | 4, 0x4B));
        QVERIFY(!ours.isHeldElsewhere(2 | 4, 0x4C)); // ours, and still ours after the look
        QVERIFY(!ours.isHeldElsewhere(2 | 4, 0x4A)); // free
        QVERIFY(!ours.isHeldElsewhere(2 | 4, 0x4A)); // and still free: the look let it go
        QVERIFY(ours.isRegistered(DesktopPresence::ModeHotKey));
        QSignalSpy theirs(&other, &GlobalHotKeys::activated);
        QSignalSpy mine(&ours, &GlobalHotKeys::activated);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+k")}));
        QTRY_COMPARE_WITH_TIMEOUT(theirs.size(), 1, WaitMs); // still theirs
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+l")}));
        QTRY_COMPARE_WITH_TIMEOUT(mine.size(), 1, WaitMs);
        QVERIFY(!ours.registerHotKey(1, 2, 0x5B)); // a key the table does not know
        QVERIFY(!ours.registerHotKey(1, 0, 0x08)); // Backspace alone is never taken from everyone
        QVERIFY(!ours.registerHotKey(1, 4, 0x44)); // nor Shift+D

        // The setup page names the taken key as it opens.
        ShellContext context = m_context;
        context.settings.displayHotKeyVirtual = 0x4B;
        context.settings.displayHotKeyModifier = 2 | 4;
        CDlgSystemSetup setup(context, &ours, nullptr);
        const QString shown = setup.personalPage()->hotKeyEdit(CDlgSystemSetup1::DisplayHotKeyEdit)->text();
        QCOMPARE(setup.personalPage()->keyNote(), QString::fromUtf8(CDlgSystemSetup1::HeldElsewhereText).arg(shown));
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&setup));
        QVERIFY(setup.grab().save(QStringLiteral(KEMBO_SCREENSHOT_DIR "/setup-personal-key-taken.png")));
        // Another key in the box: the note goes.
        QTest::keyClick(setup.personalPage()->hotKeyEdit(CDlgSystemSetup1::DisplayHotKeyEdit), Qt::Key_J,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(setup.personalPage()->keyNote(), QString());
    }

    void theFocusPopupIsArmedOnlyWhenItsSettingIsOn()
    {
        for (int on : {0, 1})
        {
            m_context.settings.tipTodayFocus = on;
            auto desktop = openDesktop();
            QCOMPARE(desktop->presence->focusPopup().isArmed(), on == 1);
            QVERIFY(!desktop->presence->focusPopup().isVisible());
        }
        m_context.settings.tipTodayFocus = 0;
    }

    void theFocusPopupFetchesSlidesInAndCloses()
    {
        NEED_TRAY(true);
        auto desktop = openDesktop();
        CDlgTodayFocus& popup = desktop->presence->focusPopup();
        QSignalSpy fetched(&popup, &CDlgTodayFocus::fetched);
        popup.fetch();
        QVERIFY(fetched.wait(WaitMs));
        QCOMPARE(fetched[0][0].toBool(), true);
        QVERIFY(kembo::client::test::showsLiterally(popup.dateLabel(),
                                                    QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(std::filesystem::is_regular_file(m_folder.path() + "XML/TodayFocus.xml"));

        QSignalSpy frames(&popup, &CDlgTodayFocus::frameShown);
        popup.setTimings(50, 10000); // long enough for the whole slide on a loaded machine
        popup.arm();
        QVERIFY(popup.isArmed());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const SlideIn slide(area, SlideIn::restingPlace(area, QSize(183, 197)));
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), slide.frames(), WaitMs);
        const int steps[] = {0, 1, 2, 30, slide.frames() - 1};
        for (int n : steps)
            QCOMPARE(frames[n][0].toRect(), slide.frame(n));
        QCOMPARE(popup.geometry(), slide.frame(slide.frames() - 1));
        QVERIFY(popup.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(popup.focusBrowser()->hasDocument(), WaitMs);
        QTest::qWait(500); // the rows' first paint
        QVERIFY(saveScreen(popup.frameGeometry(), QStringLiteral("focus-popup")));
        QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), WaitMs); // closes itself
        QTest::qWait(300);
        QVERIFY(!popup.isVisible()); // and is not armed again
        QVERIFY(!popup.isArmed());
    }

    void aClickKeepsThePopupAndItsVideoPlays()
    {
        NEED_TRAY(true);
        auto desktop = openDesktop();
        CKemboDlg& window = desktop->window;
        CDlgTodayFocus& popup = desktop->presence->focusPopup();
        QSignalSpy fetched(&popup, &CDlgTodayFocus::fetched);
        popup.fetch();
        QVERIFY(fetched.wait(WaitMs));
        popup.setTimings(10, 400);
        popup.arm();
        QTRY_VERIFY_WITH_TIMEOUT(popup.isVisible() && popup.isClosing(), WaitMs);
        QTest::mouseClick(&popup, Qt::LeftButton, {}, QPoint(90, 20)); // on the title
        QVERIFY(!popup.isClosing());
        QTest::qWait(800); // twice the time it would have stayed
        QVERIFY(popup.isVisible());

        window.hide(); // in the tray
        window.togglePanel(); // narrow: playing widens it
        QSignalSpy plays(&window, &CKemboDlg::playRequested);
        QTRY_VERIFY_WITH_TIMEOUT(popup.focusBrowser()->hasDocument(), WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            popup.focusBrowser()->callScript(QStringLiteral("eval"),
                                             {QStringLiteral("document.querySelectorAll('[data-part=title]').length")})
                    .toInt() > 0,
            WaitMs);
        popup.focusBrowser()->callScriptLater(
            QStringLiteral("eval"), {QStringLiteral("document.querySelector('[data-part=title]').click()")});
        QTRY_COMPARE_WITH_TIMEOUT(plays.size(), 1, WaitMs);
        QCOMPARE(plays[0][1].toBool(), false);
        QVERIFY(plays[0][0].toString().contains(QStringLiteral("action=播放")));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), WaitMs);
        QVERIFY(!window.isNarrow());

        QTest::mouseClick(static_cast<QAbstractButton*>(popup.control(CDlgTodayFocus::CloseButton)), Qt::LeftButton);
        QVERIFY(popup.isClosing());
        QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), 1000);
    }

    // Last: it replaces the tray host of with-xvfb.sh by one of its own.
    void theIconComesBackWhenTheTrayRestarts()
    {
        NEED_TRAY(true);
        auto desktop = dockedDesktop();
        QVERIFY(desktop);
        CKemboDlg& window = desktop->window;
        TrayIcon& tray = desktop->presence->trayIcon();
        const qint64 host = qEnvironmentVariable("KEMBO_TRAY_HOST_PID").toLongLong();
        QVERIFY(host > 0);
        QCOMPARE(::kill(static_cast<pid_t>(host), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), WaitMs);
        m_newTrayHost.start(QStringLiteral("trayer"),
                            qEnvironmentVariable("KEMBO_TRAYER_OPTIONS").split(QLatin1Char(' '), Qt::SkipEmptyParts));
        QVERIFY(m_newTrayHost.waitForStarted(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), WaitMs);
        // Docked again: a left click on it hides the window.
        QTRY_VERIFY_WITH_TIMEOUT(!tray.icon()->geometry().isEmpty(), WaitMs);
        // Docking takes the new host a moment: a click before it lands on the
        // host's empty panel and changes nothing, so click until one hides.
        bool hidden = false;
        for (int attempt = 0; attempt < 20 && !hidden; ++attempt)
        {
            QVERIFY(clickAt(iconCentre(tray), 1));
            hidden = QTest::qWaitFor([&] { return !window.isVisible(); }, 1000);
        }
        QVERIFY(hidden);
    }

private:
    QProcess m_newTrayHost; ///< ends with the test
};

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopTest.moc"
