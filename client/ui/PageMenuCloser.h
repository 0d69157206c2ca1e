#pragma once

#include <QObject>
#include <QPointer>

namespace kembo::client {

class CExplorer;

/// Closes a page's own drop-down menus (its script's `hidemenuie5`) when the
/// user presses anywhere else in the page's window: a page cannot see a press
/// outside itself. A press that a child ignores comes again to each of its
/// parents; it counts once. The menus close too when the program stops being
/// the active application.
///
/// Watches every event of the application from construction to destruction;
/// `page` may go before this object. User-interface thread only.
class PageMenuCloser : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* CloseScript = "hidemenuie5";

    PageMenuCloser(CExplorer* page, QObject* parent);
    ~PageMenuCloser() override;

    /// Closes the page's menus now.
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CExplorer> m_page;
    quint64 m_lastPressTimestamp = 0;
};

} // namespace kembo::client
