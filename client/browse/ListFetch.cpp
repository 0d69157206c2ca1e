#include "browse/ListFetch.h"

#include "service/ListFile.h"
#include "service/WebFetch.h"

#include <chrono>
#include <thread>

namespace kembo::client {

int ListFetch::run(const std::string& address, const std::string& programFolder, int pauseMs)
{
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    std::string answer;
    WebFetch::fetch(address, answer);
    return ListFile::saveFetchedList(answer, programFolder + VideoList, VideoListRoot);
}

} // namespace kembo::client
