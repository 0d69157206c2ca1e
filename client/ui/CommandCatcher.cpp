#include "ui/CommandCatcher.h"

#include "browse/CommandUrl.h"
#include "codec/Codec.h"
#include "service/DebugTrace.h"
#include "ui/CExplorer.h"

#include <QPointer>
#include <QTimer>

namespace kembo::client {

namespace {

void handLater(QObject* context, const QByteArray& encodedUrl, const CommandCatcher::Handler& handler)
{
    const std::string decoded = CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi());
    DebugTrace::write("打开新窗口：" + decoded + "\r\n");
    QTimer::singleShot(0, context, [handler, decoded] { handler(decoded); });
}

} // namespace

void CommandCatcher::attach(QObject* context, CExplorer* list, CExplorer* commandBrowser, Handler handler)
{
    list->setCommandBrowser(commandBrowser);
    QObject::connect(commandBrowser, &CExplorer::beforeNavigate2, context,
                     [context, handler = std::move(handler)](const QByteArray& encodedUrl, bool* cancel) {
                         *cancel = true;
                         handLater(context, encodedUrl, handler);
                     });
}

void CommandCatcher::attachNewWindows(QObject* context, CExplorer* list, Handler handler)
{
    list->setCatchNewWindows(true);
    QObject::connect(list, &CExplorer::newWindow3, context,
                     [context, handler = std::move(handler)](const QByteArray& encodedUrl) {
                         handLater(context, encodedUrl, handler);
                     });
}

} // namespace kembo::client
