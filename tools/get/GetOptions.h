#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kembo::tools {

/// The command line of kembo-get.
struct GetOptions
{
    enum class Action
    {
        Download, ///< URL...: add, start and follow every URL
        Info,     ///< --info URL
        List,     ///< --list
        Remove,   ///< --remove URL
        ClearAll, ///< --clear-all
        Serve,    ///< --serve [URL...] and/or --play URL
        Help,     ///< --help
    };

    Action action = Action::Download;
    std::string home;       ///< --home DIR; empty: the module's own folder
    std::string module;     ///< --module PATH; empty: the registered class
    std::string playUrl;    ///< --play URL
    /// --allow-host HOST (repeatable): private targets allowed for this run
    /// only, on top of "PrivateHostsAllowed" of Kembo.ini.
    std::vector<std::string> allowedHosts;
    std::vector<std::string> urls;

    /// The options, or nothing with `error` set when the line is wrong.
    static std::optional<GetOptions> parse(const std::vector<std::string>& args, std::string& error);

    static const char* usage();
};

} // namespace kembo::tools
