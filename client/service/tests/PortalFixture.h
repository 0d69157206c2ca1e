#pragma once

#include "LoopbackServer.h"
#include "TempFolder.h"

#include "profile/Profile.h"
#include "service/EndpointTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kembo::client::test {

/// A program folder whose "XML/URL.INI" points "RootUrl" at a loopback
/// server, and a configuration home of its own for the user's key file.
class PortalFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", (m_config.path() + "config").c_str(), 1);
        platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl",
                                       m_server.root());
        m_endpoints.load(m_folder.path());
    }

    /// Targets of the requests received so far, in order.
    std::vector<std::string> targets() const
    {
        std::vector<std::string> seen;
        for (const auto& request : m_server.requests())
            seen.push_back(request.target);
        return seen;
    }

    TempFolder m_folder;
    TempFolder m_config;
    LoopbackServer m_server;
    EndpointTable m_endpoints;
};

} // namespace kembo::client::test
