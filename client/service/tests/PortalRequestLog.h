#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace kembo::client::test {

/// The demo portal's request log ("Portal.Request", information level),
/// kept in memory while the object lives: one "GET /path?query" a request.
class PortalRequestLog
{
public:
    PortalRequestLog()
    {
        Poco::Logger& logger = Poco::Logger::get(LoggerName);
        logger.setChannel(m_channel);
        logger.setLevel(Poco::Message::PRIO_INFORMATION);
    }
    ~PortalRequestLog() { Poco::Logger::get(LoggerName).setChannel(nullptr); }

    std::vector<std::string> lines() const { return m_channel->lines(); }
    std::size_t size() const { return lines().size(); }

private:
    static constexpr const char* LoggerName = "Portal.Request";

    class Lines : public Poco::Channel
    {
    public:
        void log(const Poco::Message& message) override
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(message.getText());
        }
        std::vector<std::string> lines() const
        {
            std::lock_guard lock(m_mutex);
            return m_lines;
        }

    private:
        mutable std::mutex m_mutex;
        std::vector<std::string> m_lines;
    };

    Poco::AutoPtr<Lines> m_channel{new Lines};
};

} // namespace kembo::client::test
