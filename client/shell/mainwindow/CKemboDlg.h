#pragma once

#include "shell/ShellContext.h"
#include "shell/mainwindow/AccountArea.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QLineEdit;
class QMenu;

namespace kembo::client {

class CExplorer;
class CMorlenBitmapButton;
class PageMenuCloser;
class SkinnedFrame;

/// The program's one main window: caption-less, 1024 pixels wide, drawn on
/// background picture 129. On the left the portal browser (tabs, search box,
/// category panel area, list view with its paging bar, banner view, account
/// area); on the right the player panel's place. Its controls are the table
/// in CKemboDlg.cpp; this class holds their behaviour: the panel toggle,
/// dragging by the title strip, the system menu and the About dialog, the
/// start-hidden flag, what later starts ask of it (the application listens
/// for them), the account area (AccountArea), keyboard rules, closing of page
/// menus and the shutdown (the application sends the logout on `closing`).
///
/// Seams for the windows that come later are signals: the player panel plays
/// what `playRequested` carries, the login dialog answers `loginRequested`,
/// the page commands arrive by `pageCommand`, the tab lists load on
/// `tabSelected`. User-interface thread only.
class CKemboDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 129;
    static constexpr int FullWidth = 1024;
    static constexpr int NarrowWidth = 446;
    static constexpr int WindowHeight = 738;
    static constexpr const char* ShowRightPart = "ShowRightPart";
    static constexpr const char* HideRightPart = "HideRightPart";
    static constexpr const char* NarrowScreenText =
        "您当前的屏幕分辨率为800*600，建议您调整到1024*768状态，以便更好的使用本软件！";

    /// Control ids of the main window.
    enum Control
    {
        MenuButton = 1000,
        PanelToggle = 1002,
        MinimiseButton = 1004,
        BannerView = 1007,
        CloseButton = 1009,
        ListView = 1010,
        SearchBox = 1013,
        SearchButton = 1014,
        MessagesButton = 1031,
        DownloadListButton = 1033,
        PageOf = 1034,
        FavouritesButton = 1035,
        PageLabel = 1036,
        LoginLink = 1060,
        UserLink = 1062,
        PageWord = 1064,
        CategoryTitle = 1073,
        CommandBrowser = 1087,
        FirstTab = 1101,
        LastTab = 1105,
        FirstPageButton = 1120,
        LastPageButton = 1123
    };

    explicit CKemboDlg(ShellContext& context, QWidget* parent = nullptr);
    ~CKemboDlg() override;

    /// Set before the window first shows: an "autostart" start keeps the
    /// window hidden (only the tray icon) until it is shown on purpose.
    void setStartHidden(bool hidden) { m_startHidden = hidden; }
    bool isStartHidden() const { return m_startHidden; }

    /// Shows the window (unless start-hidden) and returns when it has closed.
    void runModal();

    /// Shows the window from the tray or the task bar, ending the
    /// start-hidden state, and brings it forward.
    void showFromHiding();
    /// Restores the window when minimised and brings it forward, but leaves
    /// a hidden window hidden.
    void bringForward();
    /// Plays `link` (as playRequested), then shows the window from hiding.
    void playAndShow(const QString& link, bool direct);

    /// The panel toggle (button 1002); its caption shows the width.
    void togglePanel();
    bool isNarrow() const;

    /// The account area's two looks.
    void showGuestLook() { m_account->showGuestLook(); }
    void showLoggedInLook() { m_account->showLoggedInLook(); }

    /// Marks tab `id` (1101..1105) as selected and announces it.
    void selectTab(int id);

    /// The close command: asks unless the profile says not to, then quits.
    void requestClose();
    /// Closes for good without asking (the quit confirmed, or the session
    /// ending): `closing`, the window hides, `finished`.
    void quit();

    /// The quit question; true to quit. Until the tips' quit confirmation
    /// dialog is set, the program quits without asking.
    void setQuitConfirmation(std::function<bool()> confirm) { m_confirmQuit = std::move(confirm); }

    /// Hides to the tray (the X button of the narrow width).
    void hideToTray();

    /// The menu of button 1000 (the window keeps a short menu until set).
    void setMainMenu(QMenu* menu) { m_mainMenu = menu; }
    /// Whether a tray takes the hidden window; without one, hiding to the
    /// tray minimises instead, so the window stays reachable.
    void setTrayPresent(std::function<bool()> present) { m_trayPresent = std::move(present); }

    /// Opens the About dialog modally.
    void showAbout();

    /// The main window's system menu (About, minimise, restore, close).
    QMenu* systemMenu() const { return m_systemMenu; }

    QWidget* control(int id) const { return m_controls.value(id); }
    CMorlenBitmapButton* button(int id) const;
    CExplorer* listView() const;
    QWidget* playerPanelArea() const { return m_playerPanelArea; }
    QWidget* categoryPanelArea() const { return m_categoryPanelArea; }
    bool isMessageBlinking() const { return m_account->isMessageBlinking(); }
    const AccountArea& accountArea() const { return *m_account; }

signals:
    /// Play `link` in the player panel; `direct` as the player panel takes it.
    void playRequested(const QString& link, bool direct);
    /// The login dialog is wanted (link 1060 as a guest, F8, messages as a
    /// guest); `loginRequired` when a guest asked for a member's feature.
    void loginRequested(bool loginRequired);
    /// The user details window for `kmid`.
    void userDetailsRequested(const QString& kmid);
    /// The message window.
    void messagesRequested();
    /// A page command caught by the command browser, decoded once.
    void pageCommand(const QString& commandUrl);
    /// Tab `id` was selected (its list is to load).
    void tabSelected(int id);
    /// The window is closing for good, still shown: the tray icon is to go
    /// and the logout to be sent (off this thread: the window does not wait).
    void closing();
    /// The window has closed for good.
    void finished();
    /// The download list window (menu command 2005) is wanted.
    void bufferingListRequested();

protected:
    void setVisible(bool visible) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void placeControls();
    void styleStatics();
    void buildSystemMenu();
    void connectButtons();
    void placeWindow();
    void warnAboutNarrowScreen();
    void captureCommand(const QByteArray& encodedUrl, bool* cancel);
    void openMainMenu();

    ShellContext& m_context;
    SkinnedFrame* m_skin; ///< a child of this window
    QHash<int, QWidget*> m_controls;
    QWidget* m_playerPanelArea = nullptr;
    QWidget* m_categoryPanelArea = nullptr;
    QMenu* m_systemMenu = nullptr;
    enum class Width
    {
        Full,
        Narrow
    };
    Width m_width = Width::Full;
    PageMenuCloser* m_listMenus = nullptr; ///< the list page's menus
    AccountArea* m_account = nullptr;      ///< a child of this window
    bool m_startHidden = false;
    bool m_closed = false;
    QString m_commandUrl;
    std::function<bool()> m_confirmQuit;
    QMenu* m_mainMenu = nullptr; ///< a child of this window
    std::function<bool()> m_trayPresent;
};

} // namespace kembo::client
