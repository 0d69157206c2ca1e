#pragma once

#include "TempFolder.h"

#include "PortalServer.h"
#include "browse/ListDocuments.h"
#include "browse/RecentText.h"

#include <QString>

#include <memory>
#include <string>

/// A program folder for the pages: the staged templates copied into its
/// "XML/" folder, the demo portal running in this process (with its sample
/// media, so thumbnails are real), and the list writers of the client.
class PageFolder
{
public:
    explicit PageFolder(const std::string& stagedPages);

    /// The portal's answer to a request (relative to its root), as the client
    /// fetches it; empty when it did not answer 200.
    std::string fetch(const std::string& request) const;

    /// Fetches a list and saves it as the client does; the page count.
    int saveFetched(const std::string& request, const std::string& name, const std::string& root) const;

    void write(const std::string& name, const std::string& text) const;
    void remove(const std::string& name) const;

    /// Full path of a file in "XML/".
    std::string xml(const std::string& name) const { return m_folder.path() + "XML/" + name; }
    QString page(const std::string& name) const { return QString::fromStdString(xml(name)); }

    const std::string& portalRoot() const { return m_portal->publicRoot(); }
    kembo::client::ListDocuments& lists() { return m_lists; }

private:
    kembo::client::test::TempFolder m_folder;
    kembo::client::test::TempFolder m_portalData;
    std::unique_ptr<kembo::portal::PortalServer> m_portal;
    kembo::client::RecentText m_recent;
    kembo::client::ListDocuments m_lists;
};
