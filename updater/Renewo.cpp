// Renewo: fetches the files of a new release into the program folder's
// "Renewo/" for the client to install at its next start. No arguments, no
// window, one run; the exit code means nothing.

#include "InstanceLock.h"
#include "Updater.h"
#include "module/ModuleFolder.h"

#include <curl/curl.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <sys/stat.h>

namespace {

void runUpdate()
{
    using kembo::updater::Updater;
    const std::string folder = kembo::platform::ModuleFolder::executableFolder();
    if (folder.empty())
    {
        std::cerr << "Renewo: cannot tell the program folder\n";
        return;
    }
    ::mkdir((folder + Updater::DownloadFolder).c_str(), 0755);
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        std::cerr << "Renewo: libcurl cannot start\n";
        return;
    }
    Updater(folder).run();
    curl_global_cleanup();
}

} // namespace

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    const kembo::updater::InstanceLock lock;
    if (!lock.held())
    {
        std::cerr << "Renewo: " << lock.problem() << '\n';
        return 0;
    }
    try
    {
        runUpdate();
    }
    catch (const std::exception& error)
    {
        std::cerr << "Renewo: " << error.what() << '\n';
    }
    return 0;
}
