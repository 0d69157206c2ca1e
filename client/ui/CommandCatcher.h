#pragma once

#include <QObject>

#include <functional>
#include <string>

namespace kembo::client {

class CExplorer;

/// Routes the windows a list page opens to a hidden command browser, cancels
/// every navigation there, decodes the command URL once and hands it to the
/// window's handler in a queued call, after the browser event has returned
/// (a handler may open a modal dialog or navigate the list browser).
/// User-interface thread only.
class CommandCatcher
{
public:
    using Handler = std::function<void(const std::string& decodedUrl)>;

    /// `context` owns the connection: the handler runs only while it lives.
    static void attach(QObject* context, CExplorer* list, CExplorer* commandBrowser, Handler handler);

    /// The same for a browser without a command browser: its NewWindow3.
    static void attachNewWindows(QObject* context, CExplorer* list, Handler handler);
};

} // namespace kembo::client
