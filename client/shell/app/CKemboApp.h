#pragma once

#include "Idownload.h"
#include "com/ComPtr.h"
#include "service/QuitLogout.h"
#include "shell/ShellContext.h"
#include "shell/app/HandOver.h"
#include "shell/app/StartupHost.h"

#include <memory>
#include <string>
#include <vector>

namespace kembo::client {

class BrowseViews;
class CDlgRightPart;
class CKemboDlg;
class DesktopPresence;
class PageLinkGate;
class SingleInstance;
class StartupRoutine;

/// The application object: owns what every window reads (ShellContext) and
/// the engine, and runs the start-up routine with Qt and the component layer
/// behind it. The engine reference lives until this object is destroyed at
/// process end; that last release stops the engine.
///
/// Quitting: when the main window closes, the tray icon goes first, the
/// logout leaves on a thread of its own (QuitLogout) and the single-instance
/// socket answers "quitting"; the engine stops; only then are the logout
/// waited for and the socket closed, so a start in those seconds neither
/// hands over to a program that is going away nor runs beside its engine.
/// User-interface thread only.
class CKemboApp : public StartupHost
{
public:
    /// How long a later start waits for the running instance to connect and
    /// to answer.
    static constexpr int HandOverWaitMs = 5000;
    static constexpr const char* NoAnswerText = "Kembo 已经在运行，但没有响应。请稍后再试。";

    explicit CKemboApp(std::string programFolder);
    ~CKemboApp() override;

    /// The whole life of the program; the process's exit status.
    int run(const std::vector<std::string>& arguments);

    bool handOverToRunningInstance(const std::vector<std::string>& arguments) override;
    bool askInstallUpdate() override;
    void startProgram(const std::string& path, bool hidden) override;
    bool createEngine(std::string& error) override;
    bool echo(std::uint32_t value, std::uint32_t& answer) override;
    void clearAll() override;
    void stopAll() override;
    bool loadResource(const std::string& path) override;
    void releaseResource() override;
    void showMessage(const std::string& text) override;
    void runMainWindow(const StartArguments& arguments) override;

    /// The player panel's seams: page commands, play requests, the list
    /// view's progress and the commands that belong to the main window.
    static void connectPlayerPanel(CKemboDlg& window, BrowseViews& browsing, CDlgRightPart& player);
    /// The player panel's seams to what the main window has outside itself:
    /// its close button is a click on the tray icon, its menus' main-window
    /// commands run as the main menu's, the window shown again from hiding
    /// reloads its advertisement, the mode hot key switches its display mode.
    static void connectDesktop(DesktopPresence& desktop, CDlgRightPart& player);
    /// What a later start asks of the running main window (see HandOver);
    /// a link to play goes through `links`.
    static void handOver(CKemboDlg& window, PageLinkGate& links, const HandOver::Message& message);
    /// The start link, as the main window's start ends: the panel switches
    /// its display mode, then `links` plays the link once the window runs.
    static void playStartLink(const StartArguments& arguments, CDlgRightPart& player, PageLinkGate& links);

private:
    /// "系统设置" of both menus opens the setup dialog over the main window.
    void connectSetup(CKemboDlg& window, DesktopPresence& desktop);
    /// What the closing main window starts (see the class comment).
    void beginQuit(DesktopPresence& desktop);

    ShellContext m_context;
    std::unique_ptr<SingleInstance> m_instance; ///< from the main window on, until the engine has stopped
    QuitLogout m_logout;
    com::ComPtr<shared::Idownload> m_engine;
    bool m_inApartment = false;
    bool m_runningInstanceSilent = false;
    const StartupRoutine* m_routine = nullptr; ///< while run() runs
};

} // namespace kembo::client
