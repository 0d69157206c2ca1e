#pragma once

#include "shell/ShellContext.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace kembo::client {

class CExplorer;
class CKemboDlg;
class SkinnedFrame;
class SlideIn;

/// Today's focus popup: a small topmost window that slides up over the
/// bottom right corner of the screen three minutes after it is armed, shows
/// the portal's focus list (page "XML/Jd_List.html") with its date, and
/// closes itself a minute later unless it was clicked. Picking a video plays
/// it in the main window (and shows the main window when it is hidden).
///
/// The list is fetched at start through PortalCall; the date and the page
/// come back by one queued call. The slide is a timer on the user-interface
/// thread. Once closed the popup stays hidden for the rest of the run.
/// User-interface thread only.
class CDlgTodayFocus : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 178;
    static constexpr int FocusBrowser = 1050;
    static constexpr int CommandBrowser = 1087;
    static constexpr int DateLabel = 1080;
    static constexpr int CloseButton = 1009;
    static constexpr int ArmDelayMs = 180000;
    static constexpr int ShownMs = 60000;
    static constexpr int CloseSoonMs = 100;

    /// `showMainWindow` runs the show command when the main window is hidden.
    CDlgTodayFocus(CKemboDlg& window, ShellContext& context, std::function<void()> showMainWindow);
    ~CDlgTodayFocus() override;

    /// Fetches the focus list off the user-interface thread, then shows its
    /// date and page.
    void fetch();
    /// Starts the wait before the slide.
    void arm();
    /// Shorter waits for tests (the slide's own 20 ms steps stay).
    void setTimings(int armDelayMs, int shownMs);

    QLabel* dateLabel() const { return m_date; }
    CExplorer* focusBrowser() const { return m_browser; }
    bool isArmed() const { return m_armTimer.isActive(); }
    bool isClosing() const { return m_closeTimer.isActive(); }
    QWidget* control(int id) const { return m_controls.value(id); }

signals:
    /// The list came back (saved or not) and the page was asked for.
    void fetched(bool saved);
    /// Each frame of the slide, as placed.
    void frameShown(const QRect& frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSlide();
    void nextFrame();
    void closeForGood();
    void captureCommand(const QByteArray& encodedUrl, bool* cancel);

    CKemboDlg& m_window;
    ShellContext& m_context;
    std::function<void()> m_showMainWindow;
    SkinnedFrame* m_skin; ///< a child of this window
    QSize m_fullSize;
    QHash<int, QWidget*> m_controls;
    CExplorer* m_browser;
    CExplorer* m_commandBrowser;
    QLabel* m_date;
    QTimer m_armTimer;   ///< the wait before the slide
    QTimer m_slideTimer; ///< one frame of the slide
    QTimer m_closeTimer; ///< how long the popup stays
    std::unique_ptr<SlideIn> m_slide;
    int m_frame = 0;
    int m_shownMs = ShownMs;
};

} // namespace kembo::client
