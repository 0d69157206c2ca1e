#pragma once

#include "browse/BufferingList.h"
#include "browse/ListDocuments.h"
#include "ui/BitmapDialog.h"
#include "shell/ShellContext.h"

#include <QTimer>

namespace kembo::client {

class CExplorer;

/// The download list window: every job of the engine with its progress in the
/// page "XML/Hc_List.htm", drawn from "XML/Bufferinglist.xml", which the
/// window rebuilds when it opens and after removals; each row is refreshed
/// through the page every 2 s while the window is open. Its buttons and the
/// page's commands stop, start and remove jobs. Run modally from the main
/// window. User-interface thread only.
class CDlgBufferingList : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 185;
    static constexpr int RefreshMs = 2000;
    static constexpr int RedrawDelayMs = 3000;
    static constexpr const char* Page = "XML/Hc_List.htm";
    enum Control
    {
        StopButton = 1054,
        StopAllButton = 1056,
        RemoveButton = 1074,
        RemoveAllButton = 1076,
        CloseButton = 1009,
        ListBrowser = 1077,
        CommandBrowser = 1087
    };

    /// `recent` names the videos of the jobs; both outlive the window.
    CDlgBufferingList(QWidget* owner, ShellContext& context, RecentText& recent);

    CExplorer* listBrowser() const;
    /// A command of the page, decoded once ("...?action=...&VedioID=...").
    void runPageCommand(const std::string& decodedUrl);
    /// Sends every job's progress to the page (the 2 s refresh).
    void refresh();

private:
    void navigateList();
    void redrawLater();
    std::string selectedUrl() const;
    void stopSelected();
    void removeSelected();
    void removeAll();
    void remove(const std::string& mediaUrl);
    void captureCommand(const QByteArray& encodedUrl, bool* cancel);

    ShellContext& m_context;
    ListDocuments m_documents;
    BufferingList m_jobs;
    QTimer m_refreshTimer;
};

} // namespace kembo::client
