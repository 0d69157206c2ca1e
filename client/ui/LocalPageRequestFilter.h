#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace kembo::client {

/// Guards what a local page (a file: document) may fetch from the network.
/// Local pages may read the list documents beside them, so letting them reach
/// any remote address would let a page that runs foreign script send those
/// files anywhere. The one remote thing the program's own pages need is the
/// portal's pictures (thumbnails), so a local page may load exactly that:
/// an image, over http(s), from the portal's origin, and only when the page is
/// one of the program's own (under `pageFolder`). Every other remote request
/// of a local page (script, XHR, fetch, style, frame, media, a picture from
/// elsewhere) is blocked. Requests of remote pages are left to the usual web
/// rules; main-frame navigations are the browser's BeforeNavigate2 business.
///
/// One filter serves the default profile of every `CExplorer`; until
/// `allow` is called no remote request of a local page passes.
/// User-interface thread only (the web engine calls it there).
class LocalPageRequestFilter : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    /// The filter of the default profile, installed on first use.
    static LocalPageRequestFilter& instance();

    /// Lets local pages under `pageFolder` (a folder path ending with '/')
    /// load images from the origin of `portal`.
    void allow(const QString& pageFolder, const QUrl& portal);

    /// The rule itself: may a page at `firstParty` fetch `request` of `type`?
    bool allows(const QUrl& firstParty, const QUrl& request, QWebEngineUrlRequestInfo::ResourceType type) const;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    explicit LocalPageRequestFilter(QObject* parent);

    QString m_pageFolder;
    QUrl m_portalOrigin;
};

} // namespace kembo::client
