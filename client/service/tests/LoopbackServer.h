#pragma once

#include <Poco/Net/HTTPServer.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kembo::client::test {

/// A small HTTP server on 127.0.0.1 and a port chosen by the system, with
/// answers scripted per path. Requests are recorded (target and user agent).
/// Paths without an answer get 404 with a body.
///
/// Threads: `answer` before or while the server runs; the recorders from any
/// thread. The destructor releases stalled answers, stops the server and
/// waits for its threads.
class LoopbackServer
{
public:
    struct Reply
    {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        std::string location;
        /// Bytes of the body sent and flushed before the rest.
        std::size_t firstPart = 0;
        /// Sent in chunks, without a Content-Length.
        bool chunked = false;
        /// After the first part the connection stays open and silent until
        /// the server is destroyed.
        bool stall = false;
    };

    struct Request
    {
        std::string target;
        std::string userAgent;
    };

    using Answer = std::function<Reply(const std::string& target)>;

    LoopbackServer();
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// "http://127.0.0.1:<port>/".
    std::string root() const;

    void answer(const std::string& path, Reply reply);
    void answer(const std::string& path, Answer answer);

    std::vector<Request> requests() const;

    struct Shared
    {
        mutable std::mutex mutex;
        std::map<std::string, Answer> answers;
        std::vector<Request> requests;
        std::condition_variable closing;
        bool closed = false;
    };

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Poco::Net::HTTPServer> m_server;
};

} // namespace kembo::client::test
