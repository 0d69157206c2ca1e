#pragma once

#include <Poco/Net/HTTPServer.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kembo::engine::test {

/// A tracker on 127.0.0.1 (port chosen by the system) that answers every GET
/// with the body set by the test and records each request target. Stops and
/// joins its threads when destroyed. Any thread may call any member.
class FakeTracker
{
public:
    FakeTracker();
    ~FakeTracker();

    /// "127.0.0.1:port", the form of the "Tracker" setting.
    std::string endpoint() const;

    void setBody(const std::string& body);
    std::vector<std::string> targets() const;

private:
    struct State
    {
        mutable std::mutex mutex;
        std::string body;
        std::vector<std::string> targets;
    };
    class Handler;
    class Factory;

    std::shared_ptr<State> _state;
    std::unique_ptr<Poco::Net::HTTPServer> _server;
};

} // namespace kembo::engine::test
