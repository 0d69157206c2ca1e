#pragma once

#include "service/ClientSettings.h"
#include "service/EndpointTable.h"
#include "shell/app/StartupHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::client {

/// The client's start-up, in its binding order: a second instance leaves
/// before anything changes, the update decision comes before the engine is
/// touched, and the disk limit is applied before any job can resume (that is,
/// before the resource file and the main window).
///
/// The routine does the file work itself (Update.ini, the recent list, the
/// endpoint table, the settings, the data folder's size) and asks the host
/// for everything else. Not thread-safe; nothing throws.
class StartupRoutine
{
public:
    enum class Outcome
    {
        HandedOver,      ///< a running instance took this start
        UpdateAccepted,  ///< the prepared update was started; no window
        EngineMissing,   ///< the engine class could not be created; no window
        EngineSilent,    ///< Echo(100) did not answer 100; no window
        ResourceMissing, ///< the resource file is missing; no window
        Ran              ///< the main window ran and closed; jobs stopped
    };

    static constexpr const char* UpdateQuestion = "Kembo 已经升级到更新的版本,要自动升级安装吗?";
    static constexpr const char* UpdateTitle = "升级提示";
    static constexpr const char* EngineFailedText = "KemboPlus初始化失败";
    static constexpr const char* ResourceMissingText = "资源文件丢失，请重新安装Kembo！";
    static constexpr const char* ResourceFileName = "KemboResource.rcc";

    StartupRoutine(std::string programFolder, StartupHost& host);

    /// Runs every step; `arguments` without the program's own name.
    Outcome run(const std::vector<std::string>& arguments);

    const EndpointTable& endpoints() const { return m_endpoints; }
    const ClientSettings& settings() const { return m_settings; }

    /// The folder of a program file, ending with '/'.
    static std::string programFolderOf(const std::string& programPath);

private:
    /// False when the start ends here (the update was accepted).
    bool offerPendingUpdate();
    void applyDiskLimit();

    std::string m_programFolder;
    StartupHost& m_host;
    EndpointTable m_endpoints;
    ClientSettings m_settings;
};

} // namespace kembo::client
