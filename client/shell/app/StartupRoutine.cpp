#include "shell/app/StartupRoutine.h"

#include "profile/Profile.h"
#include "service/DataFolder.h"
#include "service/PrivateHosts.h"

#include <filesystem>
#include <system_error>

namespace kembo::client {

namespace fs = std::filesystem;

namespace {

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

StartupRoutine::StartupRoutine(std::string programFolder, StartupHost& host)
    : m_programFolder(std::move(programFolder))
    , m_host(host)
{
}

std::string StartupRoutine::programFolderOf(const std::string& programPath)
{
    const std::size_t slash = programPath.rfind('/');
    return slash == std::string::npos ? std::string("./") : programPath.substr(0, slash + 1);
}

bool StartupRoutine::offerPendingUpdate()
{
    const std::string updateIni = m_programFolder + "Update.ini";
    if (platform::Profile::getInt(updateIni, "UpdateWeb", "NewVersion", 0) != 0 && m_host.askInstallUpdate())
    {
        platform::Profile::writeString(updateIni, "UpdateWeb", "NewVersion", "0");
        const std::string update = m_programFolder + "Renewo/KemboUpdate.exe";
        if (fileExists(update))
            m_host.startProgram(update, false);
        return false;
    }
    const std::string updater = m_programFolder + "Renewo.exe";
    if (fileExists(updater))
        m_host.startProgram(updater, true);
    return true;
}

void StartupRoutine::applyDiskLimit()
{
    std::string folder = m_settings.dataFolder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (DataFolder::overLimit(DataFolder::size(folder), m_settings.maxUsingDiskSpace))
        m_host.clearAll();
}

StartupRoutine::Outcome StartupRoutine::run(const std::vector<std::string>& arguments)
{
    if (m_host.handOverToRunningInstance(arguments))
        return Outcome::HandedOver;
    if (!offerPendingUpdate())
        return Outcome::UpdateAccepted;
    std::error_code ignored;
    fs::remove(m_programFolder + "XML/Downloading.xml", ignored);
    m_endpoints.load(m_programFolder);
    m_settings = ClientSettings::load(m_programFolder);
    // The engine reads its allow-list when it is created: the portal's own
    // host (127.0.0.1 for the demo portal) must be on it by then.
    PrivateHosts::keep(m_programFolder, PrivateHosts::hostOf(m_endpoints.endpoint(EndpointTable::RootUrl)));

    std::string error;
    if (!m_host.createEngine(error))
    {
        m_host.showMessage(error);
        return Outcome::EngineMissing;
    }
    std::uint32_t answer = 0;
    if (!m_host.echo(100, answer) || answer != 100)
    {
        m_host.showMessage(EngineFailedText);
        return Outcome::EngineSilent;
    }
    applyDiskLimit();
    if (!m_host.loadResource(m_programFolder + ResourceFileName))
    {
        m_host.showMessage(ResourceMissingText);
        return Outcome::ResourceMissing;
    }
    m_host.runMainWindow(StartArguments::parse(arguments));
    m_host.stopAll();
    m_host.releaseResource();
    return Outcome::Ran;
}

} // namespace kembo::client
