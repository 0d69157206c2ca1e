#include "ui/LocalPageRequestFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

namespace kembo::client {

namespace {

bool isWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

QUrl originOf(const QUrl& url)
{
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    return origin;
}

} // namespace

LocalPageRequestFilter::LocalPageRequestFilter(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

LocalPageRequestFilter& LocalPageRequestFilter::instance()
{
    static LocalPageRequestFilter* filter = [] {
        auto* created = new LocalPageRequestFilter(QCoreApplication::instance());
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(created);
        return created;
    }();
    return *filter;
}

void LocalPageRequestFilter::allow(const QString& pageFolder, const QUrl& portal)
{
    m_pageFolder = QDir::cleanPath(pageFolder) + QLatin1Char('/');
    m_portalOrigin = isWebScheme(portal) && !portal.host().isEmpty() ? originOf(portal) : QUrl();
}

bool LocalPageRequestFilter::allows(const QUrl& firstParty, const QUrl& request,
                                    QWebEngineUrlRequestInfo::ResourceType type) const
{
    if (!firstParty.isLocalFile() || !isWebScheme(request))
        return true;
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return true;
    if (type != QWebEngineUrlRequestInfo::ResourceTypeImage || !m_portalOrigin.isValid())
        return false;
    const QString page = QDir::cleanPath(firstParty.toLocalFile());
    return page.startsWith(m_pageFolder) && originOf(request) == m_portalOrigin;
}

void LocalPageRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!allows(info.firstPartyUrl(), info.requestUrl(), info.resourceType()))
        info.block(true);
}

} // namespace kembo::client
