#pragma once

#include "browse/RecentText.h"
#include "shell/player/PanelDialogs.h"
#include "shell/ShellContext.h"

#include <QObject>
#include <QPointer>

namespace kembo::client {

class CDlgDownloadFinished;
class CKemboDlg;

/// The small windows of the main window: the tips of the player panel's list
/// operations, the download-finished tip (created hidden with the main window
/// and kept as long as it lives), the open-address dialog and the quit
/// confirmation of the main window's Close command, and the download list
/// window of its menu. Modal windows are owned
/// by the main window while they run. While it lives it also tells the person,
/// once per file, that a damaged file of theirs was kept aside
/// (BrokenFileNotice), in a message box that does not block. User-interface
/// thread only.
class MainWindowDialogs : public QObject, public PanelDialogs
{
    Q_OBJECT
public:
    MainWindowDialogs(CKemboDlg& window, ShellContext& context);
    ~MainWindowDialogs() override;

    void favouriteAdded() override;
    bool downloadListAdded() override;
    void downloadFinished(const std::string& title, const std::string& videoId, const std::string& dataPath) override;
    std::optional<std::string> askAddress() override;

    /// The quit confirmation; true to quit.
    bool confirmQuit();
    /// The download list window, modal.
    void showBufferingList();

    /// The recent text the player panel keeps; until one is given, the
    /// download list window reads the recent list's file.
    void setRecentText(RecentText* recent) { m_recent = recent; }

    CDlgDownloadFinished* downloadFinishedTip() const;

signals:
    /// The notice about the damaged file `path` is on the screen.
    void brokenFileTold(const QString& path);

private:
    void tellBrokenFile(const QString& path, const QString& keptAs);

    CKemboDlg& m_window;
    ShellContext& m_context;
    QPointer<CDlgDownloadFinished> m_finishedTip;
    RecentText* m_recent = nullptr;
};

} // namespace kembo::client
