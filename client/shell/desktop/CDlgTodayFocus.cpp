#include "shell/desktop/CDlgTodayFocus.h"

#include "browse/CommandUrl.h"
#include "codec/Codec.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "browse/FocusList.h"
#include "shell/PortalCall.h"
#include "ui/SlideIn.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(183, 197);

const ControlSpec FocusControls[] = {
    {CDlgTodayFocus::CloseButton, ControlSpec::Kind::Button, {161, 5, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgTodayFocus::FocusBrowser, ControlSpec::Kind::Browser, {14, 33, 155, 154}},
    {CDlgTodayFocus::DateLabel, ControlSpec::Kind::Static, {87, 5, 70, 16}},
};

QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CDlgTodayFocus::CDlgTodayFocus(CKemboDlg& window, ShellContext& context, std::function<void()> showMainWindow)
    // A window of its own (not a child of the main window): it slides in
    // while the main window sits hidden in the tray too.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_window(window)
    , m_context(context)
    , m_showMainWindow(std::move(showMainWindow))
    , m_skin(new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0xF5, 0xF8, 0xFA)))
    , m_fullSize(m_skin->sizeOr(FallbackSize))
    , m_controls(ControlTable::place(this, FocusControls))
    , m_browser(static_cast<CExplorer*>(m_controls.value(FocusBrowser)))
    , m_commandBrowser(new CExplorer(this))
    , m_date(static_cast<QLabel*>(m_controls.value(DateLabel)))
{
    setWindowTitle(QStringLiteral("今日焦点"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(SlideIn::restingPlace(workArea(), m_fullSize));
    m_browser->resize(155, 154);
    m_browser->setCommandBrowser(m_commandBrowser);
    m_commandBrowser->setGeometry(0, 0, 1, 1);
    m_commandBrowser->hide();
    m_date->setFont(ControlTable::captionFont());
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setStyleSheet(QStringLiteral("color: #5B6B75; background: transparent;"));
    connect(m_commandBrowser, &CExplorer::beforeNavigate2, this, &CDlgTodayFocus::captureCommand);
    connect(static_cast<QAbstractButton*>(m_controls.value(CloseButton)), &QAbstractButton::clicked, this,
            [this] { m_closeTimer.start(CloseSoonMs); });
    m_armTimer.setSingleShot(true);
    m_armTimer.setInterval(ArmDelayMs);
    m_closeTimer.setSingleShot(true);
    m_slideTimer.setInterval(SlideIn::StepMs);
    connect(&m_armTimer, &QTimer::timeout, this, &CDlgTodayFocus::startSlide);
    connect(&m_slideTimer, &QTimer::timeout, this, &CDlgTodayFocus::nextFrame);
    connect(&m_closeTimer, &QTimer::timeout, this, &CDlgTodayFocus::closeForGood);
    qApp->installEventFilter(this);
}

CDlgTodayFocus::~CDlgTodayFocus() = default;

void CDlgTodayFocus::setTimings(int armDelayMs, int shownMs)
{
    m_armTimer.setInterval(armDelayMs);
    m_shownMs = shownMs;
}

void CDlgTodayFocus::fetch()
{
    PortalCall::run(
        this,
        [root = m_context.endpoints.endpoint(EndpointTable::RootUrl), folder = m_context.programFolder] {
            return FocusList::fetch(root, folder);
        },
        [this](const FocusList::Result& result) {
            m_date->setText(QString::fromStdString(result.date));
            m_browser->navigate(QString::fromStdString(m_context.programFolder + "XML/Jd_List.html"));
            emit fetched(result.saved);
        });
}

void CDlgTodayFocus::arm()
{
    m_armTimer.start();
}

void CDlgTodayFocus::startSlide()
{
    m_slide = std::make_unique<SlideIn>(workArea(), SlideIn::restingPlace(workArea(), m_fullSize));
    m_frame = 0;
    m_slideTimer.start();
    m_closeTimer.start(m_shownMs);
    nextFrame();
}

void CDlgTodayFocus::nextFrame()
{
    if (!m_slide || m_frame >= m_slide->frames())
    {
        m_slideTimer.stop();
        return;
    }
    const QRect frame = m_slide->frame(m_frame++);
    // A window cannot be 0 pixels high: the first frame is one pixel.
    setGeometry(frame.adjusted(0, 0, 0, frame.height() == 0 ? 1 : 0));
    if (!isVisible())
        show();
    emit frameShown(frame);
}

void CDlgTodayFocus::closeForGood()
{
    m_slideTimer.stop();
    m_armTimer.stop();
    hide();
}

bool CDlgTodayFocus::eventFilter(QObject* watched, QEvent* event)
{
    // A press anywhere in the popup (its page included) keeps it open.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && watched != m_controls.value(CloseButton))
    {
        if (m_closeTimer.isActive() && m_closeTimer.interval() != CloseSoonMs)
            m_closeTimer.stop();
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgTodayFocus::captureCommand(const QByteArray& encodedUrl, bool* cancel)
{
    *cancel = true;
    const QString link = QString::fromStdString(CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi()));
    // After the browser event, as every page command.
    QMetaObject::invokeMethod(
        this,
        [this, link] {
            emit m_window.playRequested(link, false);
            if (m_window.isNarrow())
                m_window.togglePanel();
            if (!m_window.isVisible() && m_showMainWindow)
                m_showMainWindow();
        },
        Qt::QueuedConnection);
}

} // namespace kembo::client
