#include "PageProbe.h"

#include "../../service/tests/WaitScale.h"

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEngineSettings>

#include <memory>
#include <optional>

namespace {
const int WaitMs = kembo::client::test::scaledWait(15000);

bool flat(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}
}

PageProbe::PageProbe(QSize size) : m_page(new CommandCatchingPage(&m_view))
{
    // What a local page needs of the browser: the list files beside it and
    // the portal's thumbnails (the web engine refuses every remote resource,
    // pictures included, to a file page without LocalContentCanAccessRemoteUrls).
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_view.setPage(m_page);
    m_view.resize(size);
    m_view.show();
}

bool PageProbe::load(const QString& path)
{
    QSignalSpy finished(m_page, &QWebEnginePage::loadFinished);
    m_page->load(QUrl::fromLocalFile(path));
    if (!finished.wait(WaitMs) || !finished.takeFirst().at(0).toBool())
        return false;
    // Pages without a list (the waiting overlay) have nothing to wait for.
    if (eval(QStringLiteral("typeof Kembo === 'undefined'")).toBool())
        return true;
    return QTest::qWaitFor([this] {
        return eval(QStringLiteral("document.documentElement.getAttribute('data-drawn') === '1'")).toBool();
    }, WaitMs);
}

QVariant PageProbe::eval(const QString& script)
{
    // The answer lives beside the callback, not on this stack: one that
    // comes after the bound finds nobody waiting.
    auto answer = std::make_shared<std::optional<QVariant>>();
    m_page->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    return QTest::qWaitFor([&] { return answer->has_value(); }, WaitMs) ? **answer : QVariant();
}

bool PageProbe::waitForCommands(std::size_t count)
{
    return QTest::qWaitFor([this, count] { return m_page->commands().size() >= count; }, WaitMs);
}

bool PageProbe::saveScreenshot(const QString& path)
{
    // Pictures from the portal arrive after the list is drawn: wait until
    // every thumbnail has either loaded or failed.
    const bool settled = QTest::qWaitFor([this] {
        return eval(QStringLiteral(
            "Array.prototype.every.call(document.images, function (i) { return i.complete; })")).toBool();
    }, WaitMs);
    // A spinner would never hold still for the picture.
    eval(QStringLiteral("document.getAnimations().forEach(function (a) { a.pause(); })"));
    // The compositor hands the view its frames a little after the page is
    // done, in steps: wait for a picture that is not one flat colour and
    // stays the same over several looks.
    QImage image;
    int sameLooks = 0;
    const bool painted = QTest::qWaitFor([this, &image, &sameLooks] {
        QTest::qWait(50);
        const QImage look = m_view.grab().toImage();
        sameLooks = (!look.isNull() && !flat(look) && look == image) ? sameLooks + 1 : 0;
        image = look;
        return sameLooks >= 4;
    }, WaitMs);
    return settled && painted && image.save(path);
}
