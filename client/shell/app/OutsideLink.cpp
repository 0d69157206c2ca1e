#include "shell/app/OutsideLink.h"

#include <QUrl>

namespace kembo::client {

std::string OutsideLink::hostOf(const std::string& address)
{
    const QUrl url(QString::fromStdString(address));
    if (!url.isValid())
        return {};
    return url.host(QUrl::FullyDecoded).toLower().toStdString();
}

bool OutsideLink::needsConfirmation(const std::string& address, const std::string& portalRoot)
{
    const std::string host = hostOf(address);
    return host.empty() || host != hostOf(portalRoot);
}

std::string OutsideLink::question(const std::string& address)
{
    const std::string host = hostOf(address);
    QString shown = QString::fromStdString(host.empty() ? address : host);
    if (shown.size() > static_cast<qsizetype>(LongestShownHost))
        shown = QStringLiteral("…") + shown.right(static_cast<qsizetype>(LongestShownHost) - 1);
    return "播放来自 " + shown.toStdString() + " 的视频？";
}

} // namespace kembo::client
