#include "CheckReport.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cstdio>

namespace kembo::tools {

namespace {

// The engine's sentence, ending in ": " and the job's source URL.
const std::string DigestMatched = "Checked against the origin's ";
const std::string DigestAfter = " digest"; // then " in N ms"

std::string urlOf(const std::string& text)
{
    const auto colon = text.find(": ");
    return colon == std::string::npos ? std::string{} : text.substr(colon + 2);
}

} // namespace

Poco::AutoPtr<CheckReport> CheckReport::attach()
{
    Poco::AutoPtr<CheckReport> report(new CheckReport);
    Poco::Logger& log = Poco::Logger::get("Job.check");
    log.setChannel(report);
    log.setLevel(Poco::Message::PRIO_INFORMATION);
    return report;
}

void CheckReport::log(const Poco::Message& message)
{
    const std::string& text = message.getText();
    // Wrong bytes found, a source dropped, bytes that could not be checked:
    // worth a line for whoever watches the download.
    if (message.getPriority() <= Poco::Message::PRIO_WARNING)
        std::fprintf(stderr, "kembo-get: %s\n", text.c_str());
    std::lock_guard lock(_mutex);
    if (text.rfind(DigestMatched, 0) == 0)
    {
        // "sha-256 digest in 1234 ms: URL"
        const auto end = text.find(DigestAfter, DigestMatched.size());
        const auto colon = text.find(": ", end);
        if (end != std::string::npos && colon != std::string::npos)
            _digests[urlOf(text)] = text.substr(DigestMatched.size(), end - DigestMatched.size()) + " digest (" +
                                    text.substr(end + DigestAfter.size() + 4, colon - end - DigestAfter.size() - 4) +
                                    ")";
    }
}

std::string CheckReport::digestChecked(const std::string& url) const
{
    std::lock_guard lock(_mutex);
    const auto it = _digests.find(url);
    return it == _digests.end() ? std::string{} : it->second;
}

} // namespace kembo::tools
