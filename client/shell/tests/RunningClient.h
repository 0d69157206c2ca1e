#pragma once

#include "PageViews.h"

#include "shell/mainwindow/BrowseViews.h"
#include "shell/player/CDlgRightPart.h"
#include "shell/mainwindow/CDlgShowWaiting.h"
#include "shell/mainwindow/CDlgVideoClassify.h"
#include "shell/app/CKemboApp.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "ui/CExplorer.h"
#include "ui/RendererProcesses.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kembo::client::test {

/// The program's own windows while it runs in this process, found the way a
/// person finds them: the visible main window and what it holds.
struct RunningClient
{
    CKemboDlg* window = nullptr;
    BrowseViews* browsing = nullptr;
    CDlgRightPart* player = nullptr;

    CExplorer* listView() const { return window->listView(); }

    /// True when the main window is on the screen (mapped and exposed).
    bool windowShows() const { return shows(window); }

    static bool shows(QWidget* widget)
    {
        return widget && widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
    }

    /// The list view's last load has come back and its page is drawn.
    bool listSettled() const
    {
        return browsing->loadsFinished() == browsing->loadsStarted() && !browsing->waitingOverlay()->isVisible() &&
               listView()->hasDocument();
    }
};

/// Runs `script` in `view` and waits (bounded) for its value.
inline QVariant pageValue(CExplorer* view, const QString& script, int waitMs = 20000)
{
    return evaluate(view, script, waitMs);
}

/// Clicks the element the page script `element` gives (an expression) in
/// `view` with the X pointer, as a person's click: the page scrolls it into
/// sight and gives its place, xdotool moves there and presses. False when
/// the page has no such element or it is outside the view.
inline bool clickInPage(CExplorer* view, const QString& element)
{
    const QVariantList box =
        pageValue(view, QStringLiteral("(function(){var e=%1;if(!e)return [];"
                                       "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                                       "return [r.left+r.width/2,r.top+r.height/2,r.width,r.height];})()")
                            .arg(element))
            .toList();
    if (box.size() != 4 || box[2].toDouble() <= 0 || box[3].toDouble() <= 0)
        return false;
    const QPoint local(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
    if (!view->rect().contains(local))
        return false;
    const QPoint global = view->mapToGlobal(local);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
        == 0;
}

/// Saves what the screen shows of `widget` (real pixels of the X display,
/// so pages, pictures and windows above it are in) under the journeys'
/// folder of screenshots; the path, or empty when it could not be saved.
inline QString saveScreen(QWidget* widget, const QString& name)
{
    const QString folder = QStringLiteral(KEMBO_SCREENSHOT_DIR "/journeys");
    QDir().mkpath(folder);
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const QRect place = widget->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, place.x(), place.y(), place.width(), place.height());
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (shot.isNull() || !shot.save(path))
        return {};
    qInfo("screenshot: %s", qPrintable(path));
    return path;
}

/// True when the screen shows something drawn where `view` is, not one flat
/// colour (a web view paints a while after its page has loaded).
inline bool drawnOnScreen(QWidget* view)
{
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QPoint corner = view->mapToGlobal(QPoint(0, 0));
    const QImage image = screen->grabWindow(0, corner.x(), corner.y(), view->width(), view->height()).toImage();
    if (image.isNull())
        return false;
    constexpr int EnoughPixels = 50; // a line of text
    const QRgb ground = image.pixel(0, 0);
    int other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground && ++other >= EnoughPixels)
                return true;
    return false;
}

/// Waits (bounded) until every web view shown in `window` has its page on
/// the screen.
inline bool pagesOnScreen(QWidget* window, int waitMs = 20000)
{
    return QTest::qWaitFor(
        [&] {
            const QList<CExplorer*> views = window->findChildren<CExplorer*>();
            return std::all_of(views.begin(), views.end(), [](CExplorer* view) {
                return !view->isVisible() || view->width() <= 1 || drawnOnScreen(view);
            });
        },
        waitMs);
}

/// This process as Kembo's main sets it up: before the application object
/// (the web engine's sandbox is refused to root; shared GL contexts; one
/// renderer process)...
inline void prepareLikeKembo()
{
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RendererProcesses::limitForThisProcess();
}

/// ...and after it (no quit when the last window closes: the tray keeps it).
inline void nameLikeKembo()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kembo"));
}

/// Runs the program as Kembo's main does (CKemboApp::run on the installed
/// program folder with `arguments`), and `journey` inside it once its main
/// window shows. The journey ends the program the way a person does; when
/// it returns with the program still running (a failed step), the main
/// window is ended without questions. Returns the program's exit status.
inline int runClient(const std::string& programFolder, const std::vector<std::string>& arguments,
                     const std::function<void(RunningClient&)>& journey, int waitMs = 60000)
{
    CKemboApp app(programFolder);
    QTimer::singleShot(0, [&] {
        RunningClient client;
        const bool up = QTest::qWaitFor(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* window = qobject_cast<CKemboDlg*>(top); window && RunningClient::shows(window))
                        client.window = window;
                return client.window != nullptr;
            },
            waitMs);
        if (!up)
            return;
        client.browsing = client.window->findChild<BrowseViews*>();
        client.player = client.window->findChild<CDlgRightPart*>();
        bool ended = false;
        QPointer<CKemboDlg> window = client.window;
        const QMetaObject::Connection watch =
            QObject::connect(window, &CKemboDlg::finished, window, [&ended] { ended = true; });
        journey(client);
        QObject::disconnect(watch);
        if (window && !ended)
            emit window->finished();
    });
    return app.run(arguments);
}

} // namespace kembo::client::test
