#pragma once

#include "shell/app/HandOver.h"

#include <QObject>
#include <QPointer>

namespace kembo::client {

class CDlgPlayLink;
class CKemboDlg;
struct ShellContext;

/// Plays the links that come from outside the program: the start link and
/// what later starts hand over. A link that a web page wrote ("kembo://",
/// `direct` false) plays through the engine; when its host is not the
/// portal's (OutsideLink), the window first shows and asks with CDlgPlayLink,
/// and only "播放" plays it. The question never blocks, so a later start
/// that handed the link over is answered at once; a newer question replaces
/// an open one. Anything else (a file path or an address given on the
/// command line) plays as asked.
///
/// Lives beside the main window, which outlives it. User-interface thread
/// only.
class PageLinkGate : public QObject
{
    Q_OBJECT
public:
    PageLinkGate(CKemboDlg& window, const ShellContext& context);

    void play(const HandOver::Link& link);

    /// The question now open; null when none is.
    CDlgPlayLink* openQuestion() const;

signals:
    /// A question was opened (tests and screenshots wait for it).
    void questionOpened(CDlgPlayLink* question);

private:
    CKemboDlg& m_window;
    const ShellContext& m_context;
    QPointer<CDlgPlayLink> m_question;
};

} // namespace kembo::client
