#include "CheckReport.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

namespace kembo::tools {

namespace {

// The engine's sentences, each ending in ": " and the job's source URL.
const std::string DigestMatched = "Checked against the origin's ";
const std::string DigestAfter = " digest";
const std::string NotChecked = "Bytes from other engines could not be checked";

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
    std::lock_guard lock(_mutex);
    if (text.rfind(DigestMatched, 0) == 0)
    {
        const auto end = text.find(DigestAfter, DigestMatched.size());
        if (end != std::string::npos)
            _digests[urlOf(text)] = text.substr(DigestMatched.size(), end - DigestMatched.size());
    }
    else if (text.rfind(NotChecked, 0) == 0)
    {
        _unchecked[urlOf(text)] = true;
    }
}

std::string CheckReport::digestChecked(const std::string& url) const
{
    std::lock_guard lock(_mutex);
    const auto it = _digests.find(url);
    return it == _digests.end() ? std::string{} : it->second;
}

bool CheckReport::unchecked(const std::string& url) const
{
    std::lock_guard lock(_mutex);
    return _unchecked.count(url) > 0;
}

} // namespace kembo::tools
