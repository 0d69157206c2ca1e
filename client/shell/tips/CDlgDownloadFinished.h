#pragma once

#include "ui/BitmapDialog.h"
#include "shell/ShellContext.h"

#include <QTimer>

#include <vector>

class QCheckBox;
class QLabel;

namespace kembo::client {

/// The tip that slides up at the bottom right of the screen when a download of
/// the download list has finished. The main window creates it hidden and keeps
/// it for its whole life; each showing replaces the video's line, slides the
/// tip in from height 0 and (re)starts the 30 s after which it hides again.
/// "播放" asks for the finished file to be played from disk through
/// `playRequested`; "下次不提示" switches the announcements off (or on again)
/// and saves the settings at once. User-interface thread only: the slide is a
/// timer of this thread.
class CDlgDownloadFinished : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 309;
    static constexpr int SlideStepPixels = 3;
    static constexpr int SlideStepMs = 20;
    static constexpr int SlideHeight = 123;
    static constexpr int ShowingMs = 30000;
    static constexpr const char* FinishedText = "    %1，已下载完成";
    enum Control
    {
        CloseButton = 1009,
        PlayButton = 1042,
        VideoLine = 1084,
        DoNotTipBox = 1064
    };

    CDlgDownloadFinished(QWidget* owner, ShellContext& context);

    /// The video of the next showing.
    void setVideo(const QString& title, const QString& videoId, const QString& dataPath);
    /// Shows the tip for the video set last.
    void showTip();

    /// Where the tip rests before its first showing, in a work area.
    static QPoint restingPlace(const QRect& workArea, QSize size);
    /// Every step of the slide in a work area: the window's geometry after
    /// each move, from height 0 to the full slide height.
    static std::vector<QRect> slideSteps(const QRect& workArea, QSize size);

    QLabel* videoLine() const;
    QCheckBox* doNotTipBox() const;
    bool isSliding() const { return m_slideTimer.isActive(); }
    int hideRemainingMs() const { return m_hideTimer.remainingTime(); }
    bool isHideTimerActive() const { return m_hideTimer.isActive(); }
    /// Tests shorten the showing; 30 s otherwise.
    void setShowingMs(int ms) { m_hideTimer.setInterval(ms); }

signals:
    /// Play `link` with `direct` as the player panel takes it.
    void playRequested(const QString& link, bool direct);

private:
    QRect workArea() const;
    void slideStep();
    void play();
    void doNotTipToggled(bool ticked);
    void dismiss();
    void hideTimeUp();

    ShellContext& m_context;
    QString m_title;
    QString m_videoId;
    QString m_dataPath;
    QTimer m_slideTimer;
    QTimer m_hideTimer;
    std::vector<QRect> m_steps;
    std::size_t m_nextStep = 0;
};

} // namespace kembo::client
