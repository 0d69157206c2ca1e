#include "shell/tips/CDlgDownloadFinished.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec FinishedControls[] = {
    {CDlgDownloadFinished::CloseButton, Kind::Button, {176, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgDownloadFinished::PlayButton, Kind::Caption, {119, 81, 51, 21}, {171, 196, 196, 264}, "播放", ""},
    {CDlgDownloadFinished::VideoLine, Kind::Static, {21, 40, 167, 33}, {}, "已下载完成", ""},
};

// 56 x 10 dialog units of the 8-point dialog font.
const QRect DoNotTipPlace(27, 85, 84, 16);

// Where it rests: 3 pixels from the right edge of a maximised window's width,
// which reaches 8 pixels past the work area; the slide then moves it those 8
// pixels back in.
constexpr int MaximisedOverhang = 8;
constexpr int RightMargin = 3;
constexpr int RestingLift = 113;

} // namespace

CDlgDownloadFinished::CDlgDownloadFinished(QWidget* owner, ShellContext& context)
    : BitmapDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint, BackgroundBitmap, {197, 123}, FinishedControls, 0)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("下载完成"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The slide shows the window at every height from 0 up to its picture's.
    const QSize full = size();
    setMinimumSize(0, 0);
    setMaximumSize(full);

    QLabel* line = videoLine();
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    drawOnPicture(line);
    auto* box = new QCheckBox(QStringLiteral("下次不提示"), this);
    box->setObjectName(QString::number(DoNotTipBox));
    box->setGeometry(DoNotTipPlace);
    drawOnPicture(box);

    onClick(CloseButton, &CDlgDownloadFinished::dismiss);
    onClick(PlayButton, &CDlgDownloadFinished::play);
    connect(box, &QCheckBox::clicked, this, &CDlgDownloadFinished::doNotTipToggled);
    m_slideTimer.setInterval(SlideStepMs);
    connect(&m_slideTimer, &QTimer::timeout, this, &CDlgDownloadFinished::slideStep);
    m_hideTimer.setInterval(ShowingMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &CDlgDownloadFinished::hideTimeUp);
    move(restingPlace(workArea(), full));
}

QLabel* CDlgDownloadFinished::videoLine() const
{
    return qobject_cast<QLabel*>(control(VideoLine));
}

QCheckBox* CDlgDownloadFinished::doNotTipBox() const
{
    return findChild<QCheckBox*>(QString::number(DoNotTipBox));
}

QPoint CDlgDownloadFinished::restingPlace(const QRect& workArea, QSize size)
{
    return {workArea.left() + workArea.width() + MaximisedOverhang - size.width() - RightMargin,
            workArea.top() + workArea.height() - RestingLift};
}

std::vector<QRect> CDlgDownloadFinished::slideSteps(const QRect& workArea, QSize size)
{
    const int x = restingPlace(workArea, size).x() - MaximisedOverhang;
    const int bottom = workArea.top() + workArea.height();
    std::vector<QRect> steps;
    for (int height = 0; height <= SlideHeight; height += SlideStepPixels)
        steps.emplace_back(x, bottom - height, size.width(), height);
    return steps;
}

QRect CDlgDownloadFinished::workArea() const
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void CDlgDownloadFinished::setVideo(const QString& title, const QString& videoId, const QString& dataPath)
{
    m_title = title;
    m_videoId = videoId;
    m_dataPath = dataPath;
}

void CDlgDownloadFinished::showTip()
{
    videoLine()->setText(QString::fromUtf8(FinishedText).arg(m_title));
    // Each showing slides in anew from height 0, from where the tip rests,
    // so a second showing does not creep further left.
    m_steps = slideSteps(workArea(), maximumSize());
    m_nextStep = 0;
    slideStep();
    m_slideTimer.start();
    m_hideTimer.start();
}

void CDlgDownloadFinished::slideStep()
{
    if (m_nextStep >= m_steps.size())
    {
        m_slideTimer.stop();
        return;
    }
    setGeometry(m_steps[m_nextStep++]);
    if (!isVisible())
        show();
    if (m_nextStep == m_steps.size())
        m_slideTimer.stop();
}

void CDlgDownloadFinished::play()
{
    emit playRequested(QStringLiteral("%1?id=%2").arg(m_dataPath, m_videoId), true);
    dismiss();
}

void CDlgDownloadFinished::doNotTipToggled(bool ticked)
{
    m_context.settings.tipUserAfterDownload = ticked ? 0 : 1;
    m_context.settings.save(m_context.programFolder);
}

void CDlgDownloadFinished::dismiss()
{
    // A slide still running would show the tip again.
    m_slideTimer.stop();
    hide();
}

void CDlgDownloadFinished::hideTimeUp()
{
    dismiss();
    m_hideTimer.stop();
}

} // namespace kembo::client
