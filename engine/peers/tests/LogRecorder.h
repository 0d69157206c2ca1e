#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <mutex>
#include <string>
#include <vector>

namespace kembo::engine::test {

/// Records every message of the named loggers (at every priority) while it
/// lives; restores their channels and levels when destroyed.
class LogRecorder
{
public:
    struct Line
    {
        std::string logger;
        Poco::Message::Priority priority;
        std::string text;
    };

    explicit LogRecorder(std::vector<std::string> loggers) : _loggers(std::move(loggers))
    {
        for (const auto& name : _loggers)
        {
            Poco::Logger& logger = Poco::Logger::get(name);
            _saved.push_back({logger.getChannel(), logger.getLevel()});
            logger.setChannel(_channel);
            logger.setLevel(Poco::Message::PRIO_TRACE);
        }
    }

    ~LogRecorder()
    {
        for (std::size_t i = 0; i < _loggers.size(); ++i)
        {
            Poco::Logger& logger = Poco::Logger::get(_loggers[i]);
            logger.setChannel(_saved[i].channel);
            logger.setLevel(_saved[i].level);
        }
    }

    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<Line> lines() const { return _channel->lines(); }

    /// How many lines of `logger` at `priority` contain `part`.
    int count(const std::string& logger, Poco::Message::Priority priority, const std::string& part) const
    {
        int found = 0;
        for (const auto& line : lines())
            found += line.logger == logger && line.priority == priority && line.text.find(part) != std::string::npos;
        return found;
    }

private:
    class Channel : public Poco::Channel
    {
    public:
        void log(const Poco::Message& message) override
        {
            std::lock_guard guard(_mutex);
            _lines.push_back({message.getSource(), message.getPriority(), message.getText()});
        }

        std::vector<Line> lines() const
        {
            std::lock_guard guard(_mutex);
            return _lines;
        }

    private:
        mutable std::mutex _mutex;
        std::vector<Line> _lines;
    };

    struct Saved
    {
        Poco::Channel::Ptr channel;
        int level;
    };

    std::vector<std::string> _loggers;
    std::vector<Saved> _saved;
    Poco::AutoPtr<Channel> _channel{new Channel};
};

} // namespace kembo::engine::test
