#include "shell/app/CKemboApp.h"

#include "EngineStart.h"
#include "codec/Codec.h"
#include "com/Com.h"
#include "service/Account.h"
#include "service/StartTimeline.h"
#include "shell/account/AccountWindows.h"
#include "shell/mainwindow/BrowseViews.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/player/VideoActions.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "shell/tips/MainWindowDialogs.h"
#include "ui/DialogServices.h"
#include "shell/desktop/DesktopPresence.h"
#include "shell/app/HandOver.h"
#include "shell/app/PageLinkGate.h"
#include "shell/mainwindow/ListFetchJob.h"
#include "shell/desktop/MenuCommands.h"
#include "shell/app/SingleInstance.h"
#include "shell/app/StartupRoutine.h"
#include "shell/app/TerminationSignal.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/setup/CDlgSystemSetup.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/PageLoadGate.h"
#include "ui/SkinLibrary.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace kembo::client {

namespace {

QString instanceName(const std::string& programFolder)
{
    return SingleInstance::serverName(QString::fromStdString(programFolder));
}

std::string hex(com::HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace

CKemboApp::CKemboApp(std::string programFolder)
{
    m_context.programFolder = std::move(programFolder);
}

CKemboApp::~CKemboApp()
{
    m_context.engine = nullptr;
    m_engine.reset();
    m_logout.wait();
    m_instance.reset();
    if (m_inApartment)
        com::CoUninitialize();
}

int CKemboApp::run(const std::vector<std::string>& arguments)
{
    StartupRoutine routine(m_context.programFolder, *this);
    m_routine = &routine;
    const StartupRoutine::Outcome outcome = routine.run(arguments);
    m_routine = nullptr;
    switch (outcome)
    {
    case StartupRoutine::Outcome::HandedOver:
        return m_runningInstanceSilent ? 1 : 0;
    case StartupRoutine::Outcome::UpdateAccepted:
    case StartupRoutine::Outcome::Ran:
        return 0;
    case StartupRoutine::Outcome::EngineMissing:
    case StartupRoutine::Outcome::EngineSilent:
    case StartupRoutine::Outcome::ResourceMissing:
        break;
    }
    return 1;
}

bool CKemboApp::handOverToRunningInstance(const std::vector<std::string>& arguments)
{
    switch (SingleInstance::handOver(instanceName(m_context.programFolder), HandOver::forArguments(arguments),
                                     HandOverWaitMs))
    {
    case SingleInstance::SendResult::NoInstance:
    case SingleInstance::SendResult::Quitting:
        return false;
    case SingleInstance::SendResult::Delivered:
        return true;
    case SingleInstance::SendResult::NoAnswer:
        break;
    }
    m_runningInstanceSilent = true;
    std::fprintf(stderr, "Kembo: the running instance does not answer; giving up.\n");
    showMessage(NoAnswerText);
    return true;
}

void CKemboApp::handOver(CKemboDlg& window, PageLinkGate& links, const HandOver::Message& message)
{
    switch (message.request)
    {
    case HandOver::Request::Play:
    {
        const HandOver::Link link = HandOver::interpret(HandOver::payloadText(message, platform::Codec::ansi()));
        links.play(link);
        break;
    }
    case HandOver::Request::Show:
        window.showFromHiding();
        break;
    case HandOver::Request::Raise:
        window.bringForward();
        break;
    }
}

bool CKemboApp::askInstallUpdate()
{
    return DialogServices::questionBox(nullptr, QString::fromUtf8(StartupRoutine::UpdateTitle),
                                       QString::fromUtf8(StartupRoutine::UpdateQuestion))
               ->exec() == QMessageBox::Yes;
}

void CKemboApp::startProgram(const std::string& path, bool)
{
    // Both updater programs are windowless here; detached, so this process
    // neither waits for them nor leaves a child behind.
    QProcess::startDetached(QString::fromStdString(path), {}, QString::fromStdString(m_context.programFolder));
}

bool CKemboApp::createEngine(std::string& error)
{
    const com::HRESULT entered = com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED);
    m_inApartment = com::SUCCEEDED(entered);
    com::ComPtr<com::IUnknown> object;
    com::HRESULT hr = com::CoCreateInstance(shared::CLSID_Cdownload, nullptr, com::CLSCTX_INPROC_SERVER,
                                            com::IID_IUnknown, object.receive());
    if (com::SUCCEEDED(hr))
        hr = object.query(shared::IID_Idownload, m_engine);
    if (hr == shared::EngineStart::DataFolderInUse)
    {
        // Another engine (a client still logging out, a kembo-get) holds the
        // folder; the engine lives beside this program and reads its settings.
        error = "KemboPlus初始化失败：" +
                shared::EngineStart::dataFolderInUseText(shared::EngineStart::dataFolderOf(m_context.programFolder)) + "。";
        return false;
    }
    if (com::FAILED(hr))
    {
        error = "KemboPlus初始化失败：下载引擎无法创建（" + hex(hr) + "）。请运行 kembo-regsvr libkemboplus.so 注册后再启动。";
        return false;
    }
    m_context.engine = m_engine.get();
    StartTimeline::mark("engine");
    return true;
}

bool CKemboApp::echo(std::uint32_t value, std::uint32_t& answer)
{
    return com::SUCCEEDED(m_engine->Echo(value, &answer));
}

void CKemboApp::clearAll()
{
    m_engine->ClearAll();
}

void CKemboApp::stopAll()
{
    m_engine->StopAll();
}

bool CKemboApp::loadResource(const std::string& path)
{
    return SkinLibrary::loadResourceFile(QString::fromStdString(path));
}

void CKemboApp::releaseResource()
{
    SkinLibrary::releaseResourceFile();
}

void CKemboApp::showMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

void CKemboApp::runMainWindow(const StartArguments& arguments)
{
    m_context.endpoints = m_routine->endpoints();
    m_context.settings = m_routine->settings();
    // The first list's fetch, with its pause, runs while the window and its
    // browsers are built; the pages outside the list area wait for its page.
    std::shared_ptr<ListFetchJob> firstList = BrowseViews::startFirstList(m_context);
    PageLoadGate::close();
    StartTimeline::mark("main window");
    CKemboDlg window(m_context);
    StartTimeline::mark("main window built");
    BrowseViews browsing(window, m_context, std::move(firstList));
    StartTimeline::mark("browse views built");
    MainWindowDialogs dialogs(window, m_context);
    CDlgRightPart player(m_context, &window, window.playerPanelArea());
    StartTimeline::mark("player panel built");
    connectPlayerPanel(window, browsing, player);
    player.setDialogs(&dialogs);
    dialogs.setRecentText(&player.actions().recentText());
    AccountWindows account(window, browsing, m_context);
    account.answerComments(*player.comments());
    QObject::connect(&player.actions(), &VideoActions::recommendRequested, &account,
                     [&account] { account.showRecommendation(); });
    account.startAutoLogin();
    window.setStartHidden(arguments.startHidden);
    DesktopPresence desktop(window, m_context);
    connectDesktop(desktop, player);
    connectSetup(window, desktop);
    PageLinkGate links(window, m_context);
    playStartLink(arguments, player, links);
    // Later starts are heard from here on; once the window closes the
    // instance only answers "quitting", until the engine has stopped.
    m_instance = std::make_unique<SingleInstance>();
    m_instance->listen(instanceName(m_context.programFolder),
                       [&window, &links](const HandOver::Message& message) { handOver(window, links, message); });
    QObject::connect(&window, &CKemboDlg::closing, &window, [this, &desktop] { beginQuit(desktop); });
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::received, &window, &CKemboDlg::quit);
    StartTimeline::mark("main window runs");
    window.runModal();
}

void CKemboApp::playStartLink(const StartArguments& arguments, CDlgRightPart& player, PageLinkGate& links)
{
    if (arguments.startLink.empty())
        return;
    // Queued: it runs once the window's loop runs, after the window shows.
    QTimer::singleShot(0, &links, [&player, &links, link = HandOver::Link{arguments.startLink, !arguments.fromPage}] {
        player.switchDisplayMode();
        links.play(link);
    });
}

void CKemboApp::beginQuit(DesktopPresence& desktop)
{
    desktop.trayIcon().icon()->hide();
    m_instance->setQuitting();
    // The portal hears of every end, a guest's included.
    m_logout.start(
        Account(m_context.endpoints, m_context.identity, m_context.settings, m_context.programFolder).logoutAddress());
}

void CKemboApp::connectPlayerPanel(CKemboDlg& window, BrowseViews& browsing, CDlgRightPart& player)
{
    browsing.setVideoActions(&player.actions());
    player.actions().setListView(window.listView());
    QObject::connect(&window, &CKemboDlg::playRequested, &player, &CDlgRightPart::playVideo);
    QObject::connect(&player, &CDlgRightPart::mainWindowCommand, &window, [&window](int id) {
        if (id == CDlgRightPart::ShowDownloadList)
            window.button(CKemboDlg::DownloadListButton)->click();
    });
}

void CKemboApp::connectSetup(CKemboDlg& window, DesktopPresence& desktop)
{
    QObject::connect(&desktop.commands(), &MenuCommands::setupRequested, &window, [this, &window, &desktop] {
        CDlgSystemSetup setup(m_context, &desktop.hotKeys(), &window);
        setup.exec();
    });
}

void CKemboApp::connectDesktop(DesktopPresence& desktop, CDlgRightPart& player)
{
    TrayIcon* tray = &desktop.trayIcon();
    MenuCommands* commands = &desktop.commands();
    QObject::connect(&player, &CDlgRightPart::trayClickRequested, tray, &TrayIcon::leftClick);
    // The panel's service and file menus hold four of the main menu's
    // commands, with the same numbers.
    QObject::connect(&player, &CDlgRightPart::mainWindowCommand, commands, [commands](int id) {
        if (id == CDlgRightPart::About || id == CDlgRightPart::Portal || id == CDlgRightPart::Help ||
            id == CDlgRightPart::Quit)
            commands->run(id);
    });
    QObject::connect(commands, &MenuCommands::shownAgain, &player, &CDlgRightPart::reloadAdvertisement);
    QObject::connect(&desktop, &DesktopPresence::displayModeSwitchRequested, &player, &CDlgRightPart::switchDisplayMode);
}

} // namespace kembo::client
