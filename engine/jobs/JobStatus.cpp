#include "jobs/JobStatus.h"

#include <array>

namespace kembo::engine {

namespace {

constexpr std::array<const char*, 5> Words = {"WAIT", "START", "STOP", "COMPLETE", "FAILED"};

} // namespace

const char* statusWord(JobStatus status)
{
    const auto index = static_cast<std::size_t>(status);
    return index < Words.size() ? Words[index] : "";
}

std::optional<JobStatus> statusFromWord(const std::string& word)
{
    for (std::size_t i = 0; i < Words.size(); ++i)
    {
        if (word == Words[i])
            return static_cast<JobStatus>(i);
    }
    return std::nullopt;
}

} // namespace kembo::engine
