#include "GetOptions.h"

namespace kembo::tools {

namespace {

/// Records the one action of the line; false when another was given already.
bool setAction(GetOptions& options, GetOptions::Action action, bool& chosen)
{
    if (chosen && options.action != action)
        return false;
    options.action = action;
    chosen = true;
    return true;
}

} // namespace

const char* GetOptions::usage()
{
    return "usage: kembo-get [--home DIR] [--module PATH] [--allow-host HOST]... URL...\n"
           "       kembo-get [--home DIR] [--module PATH] --info URL | --list | --remove URL | --clear-all\n"
           "       kembo-get [--home DIR] [--module PATH] [--allow-host HOST]... --serve [URL...] [--play URL]\n"
           "  --home DIR         program folder (Kembo.ini, data/); created when missing\n"
           "  --module PATH      engine module to load instead of the registered class\n"
           "  --allow-host HOST  allow a source on this machine or its networks (loopback, 10/8,\n"
           "                     172.16/12, 192.168/16, 100.64/10, link-local, fc00::/7) for this run\n"
           "                     only; repeatable; Kembo.ini's \"PrivateHostsAllowed\" is not changed\n"
           "A URL is http:// or https://, e.g. kembo-get --home ~/kembo https://media.example.com/clip.flv;\n"
           "https certificates are checked against the system's CA store and the \"CAFile\" of Kembo.ini.\n"
           "A source that resolves to a private address fails unless --allow-host or PrivateHostsAllowed\n"
           "names its host.\n"
           "Downloads exit 0 when every job is complete, 1 when one failed, 130 on Ctrl-C.\n"
           "Any run exits 2 on a wrong command line and 4 when the engine could not start (for example\n"
           "because another Kembo engine uses the same data folder).\n";
}

std::optional<GetOptions> GetOptions::parse(const std::vector<std::string>& args, std::string& error)
{
    GetOptions options;
    bool chosen = false;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        bool ok = true;
        if (arg == "--home")
            ok = value(options.home);
        else if (arg == "--module")
            ok = value(options.module);
        else if (arg == "--allow-host")
        {
            std::string host;
            ok = value(host);
            options.allowedHosts.push_back(host);
        }
        else if (arg == "--info" || arg == "--remove")
        {
            std::string url;
            ok = value(url) && setAction(options, arg == "--info" ? Action::Info : Action::Remove, chosen);
            options.urls.push_back(url);
        }
        else if (arg == "--list")
            ok = setAction(options, Action::List, chosen);
        else if (arg == "--clear-all")
            ok = setAction(options, Action::ClearAll, chosen);
        else if (arg == "--serve")
            ok = setAction(options, Action::Serve, chosen);
        else if (arg == "--play")
            ok = value(options.playUrl) && setAction(options, Action::Serve, chosen);
        else if (arg == "--help" || arg == "-h")
            ok = setAction(options, Action::Help, chosen);
        else if (!arg.empty() && arg[0] == '-')
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            options.urls.push_back(arg);
        if (!ok)
        {
            if (error.empty())
                error = "one action at a time: " + arg;
            return std::nullopt;
        }
    }
    const bool oneUrl = options.urls.size() == 1;
    if ((options.action == Action::Info || options.action == Action::Remove) && !oneUrl)
        error = "--info and --remove take one URL";
    else if ((options.action == Action::List || options.action == Action::ClearAll) && !options.urls.empty())
        error = "--list and --clear-all take no URL";
    else if (options.action == Action::Download && options.urls.empty())
        error = "no URL given";
    if (!error.empty())
        return std::nullopt;
    return options;
}

} // namespace kembo::tools
