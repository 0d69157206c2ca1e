#include "ui/RendererProcesses.h"

#include <cstdlib>

namespace kembo::client {

std::string RendererProcesses::withLimit(const std::string& flags, int limit)
{
    if (flags.find(LimitSwitch) != std::string::npos)
        return flags;
    return flags + (flags.empty() ? "" : " ") + LimitSwitch + "=" + std::to_string(limit);
}

void RendererProcesses::limitForThisProcess()
{
    const char* given = std::getenv(FlagsVariable);
    ::setenv(FlagsVariable, withLimit(given ? given : "", Limit).c_str(), 1);
}

} // namespace kembo::client
