/*
 * Builds a temporary program folder with the page templates under XML/, runs a demo portal inside
 * the test process, and saves fetched lists beside the templates.
 */
#include "PageFolder.h"

#include "service/ListFile.h"
#include "service/WebFetch.h"

#include <filesystem>
#include <fstream>

using namespace kembo::client;

// m_lists takes the folder path and m_recent, so both must stay declared before it.
PageFolder::PageFolder(const std::string& stagedPages) : m_lists(m_folder.path(), m_recent)
{
    for (const auto& entry : std::filesystem::directory_iterator(stagedPages)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), xml(entry.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    kembo::portal::PortalSettings settings;
    settings.dataDir = m_portalData.path() + "portal";
    // Port 0 lets the system pick a free port; requests therefore start from portalRoot().
    settings.port = 0;
    settings.passwordIterations = 1000;
    m_portal = std::make_unique<kembo::portal::PortalServer>(settings);
    m_portal->start();
}

std::string PageFolder::fetch(const std::string& request) const
{
    std::string answer;
    return WebFetch::fetch(portalRoot() + request, answer) == 200 ? answer : std::string();
}

int PageFolder::saveFetched(const std::string& request, const std::string& name, const std::string& root) const
{
    return ListFile::saveFetchedList(fetch(request), xml(name), root);
}

void PageFolder::write(const std::string& name, const std::string& text) const
{
    // Replaces an existing file; binary mode keeps the bytes as given.
    std::ofstream(xml(name), std::ios::binary | std::ios::trunc) << text;
}

void PageFolder::remove(const std::string& name) const
{
    // With an error code, remove() reports failure without throwing.
    std::error_code ignored;
    std::filesystem::remove(xml(name), ignored);
}
