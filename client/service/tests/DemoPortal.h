#pragma once

#include "TempFolder.h"

#include "PortalServer.h"

#include <memory>
#include <string>

namespace kembo::client::test {

/// The demo portal in this process on a free loopback port, seeded without
/// media (thumbnails then fail, lists and paging are real), with its data in
/// a folder of its own that goes with it.
class DemoPortal
{
public:
    DemoPortal()
    {
        kembo::portal::PortalSettings settings;
        settings.dataDir = m_data.path() + "portal";
        settings.port = 0;
        settings.media = false;
        settings.passwordIterations = 1000; // seeding stays quick
        m_server = std::make_unique<kembo::portal::PortalServer>(settings);
        m_server->start();
    }

    /// "http://127.0.0.1:<port>/".
    const std::string& root() const { return m_server->publicRoot(); }

private:
    TempFolder m_data;
    std::unique_ptr<kembo::portal::PortalServer> m_server;
};

} // namespace kembo::client::test
