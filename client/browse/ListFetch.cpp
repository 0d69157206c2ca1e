#include "browse/ListFetch.h"

#include "service/ListFile.h"
#include "service/WebFetch.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace kembo::client {

int ListFetch::run(const std::string& address, const std::string& programFolder, int pauseMs)
{
    return fetchInto(address, programFolder + VideoList, pauseMs);
}

int ListFetch::fetchInto(const std::string& address, const std::string& answerPath, int pauseMs)
{
    if (pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    std::string answer;
    WebFetch::fetch(address, answer);
    return ListFile::saveFetchedList(answer, answerPath, VideoListRoot);
}

std::string ListFetch::answerPath(const std::string& programFolder, std::uint64_t serial)
{
    return programFolder + VideoList + ".answer-" + std::to_string(serial);
}

bool ListFetch::install(const std::string& answerPath, const std::string& programFolder)
{
    std::error_code failed;
    std::filesystem::rename(answerPath, programFolder + VideoList, failed);
    return !failed;
}

} // namespace kembo::client
