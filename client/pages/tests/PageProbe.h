#pragma once

#include "CommandCatchingPage.h"

#include <QSize>
#include <QString>
#include <QVariant>
#include <QWebEngineView>

/// One page shown in a view of a given size, with the means a test needs:
/// load and wait until the page has drawn its list, run a script and wait for
/// its result, take the commands the page issued, save a picture.
class PageProbe
{
public:
    explicit PageProbe(QSize size = {300, 425});

    /// Loads the file and waits (bounded) until the page marks itself drawn.
    bool load(const QString& path);

    /// Runs the script in the page and waits for its result.
    QVariant eval(const QString& script);

    /// Waits (bounded) until `count` commands have arrived.
    bool waitForCommands(std::size_t count);

    CommandCatchingPage& page() { return *m_page; }
    QWebEngineView& view() { return m_view; }

    /// Saves what the view shows, after the page has had time to paint.
    bool saveScreenshot(const QString& path);

private:
    QWebEngineView m_view;
    CommandCatchingPage* m_page;
};
