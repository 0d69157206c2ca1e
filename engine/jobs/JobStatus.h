#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::engine {

/// The state of a job, and of a byte range in a segment map (which uses WAIT,
/// START and COMPLETE). The words are the only text form.
enum class JobStatus : std::int32_t
{
    WAIT = 0,
    START = 1,
    STOP = 2,
    COMPLETE = 3,
    FAILED = 4,
};

/// "WAIT", "START", "STOP", "COMPLETE" or "FAILED".
const char* statusWord(JobStatus status);

/// The status of an exact word (letter case matters); nullopt for any other text.
std::optional<JobStatus> statusFromWord(const std::string& word);

} // namespace kembo::engine
