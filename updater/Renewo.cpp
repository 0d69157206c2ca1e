// Renewo: fetches the files of a new release into the program folder's
// "Renewo/" for the client to install at its next start. No arguments, no
// window, one run; the exit code means nothing.

#include "InstanceLock.h"
#include "Updater.h"
#include "module/ModuleFolder.h"

#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

/// $RENEWO_TIME_LIMIT (seconds) sets the limit of every request, so that
/// tests of a server that never finishes need not wait half an hour.
std::chrono::seconds timeLimit()
{
    const char* text = std::getenv("RENEWO_TIME_LIMIT");
    const long seconds = text ? std::atol(text) : 0;
    return seconds > 0 ? std::chrono::seconds(seconds) : kembo::updater::Updater::DefaultTimeLimit;
}

void runUpdate()
{
    using kembo::updater::Updater;
    const std::string folder = kembo::platform::ModuleFolder::executableFolder();
    if (folder.empty())
    {
        std::cerr << "Renewo: cannot tell the program folder\n";
        return;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        std::cerr << "Renewo: libcurl cannot start\n";
        return;
    }
    Updater(folder, timeLimit()).run();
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
