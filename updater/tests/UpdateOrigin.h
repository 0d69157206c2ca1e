#pragma once

#include <net/BoundedHTTPServer.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kembo::updater::test {

/// A publisher's web server on 127.0.0.1 (a port of its own) for the updater's
/// tests: serves manifests, files and signatures by path, and can redirect,
/// drop a body half-way, hold an answer until told to let it go, send bytes
/// without end, or send them one at a time with pauses. Counts the requests
/// of every path.
///
/// Owns its server, whose handlers use this object; the destructor releases
/// held answers, ends endless ones and stops the server, which returns once
/// no handler runs (`BoundedHTTPServer::stop`).
/// Every method may be called from any thread.
class UpdateOrigin
{
public:
    struct Reply
    {
        Reply(int status = 200, std::string body = {}, std::string location = {},
              std::optional<std::uint64_t> dropAfter = {}, bool hold = false)
            : status(status), body(std::move(body)), location(std::move(location)), dropAfter(dropAfter), hold(hold)
        {
        }

        int status = 200;
        std::string body;
        std::string location;                  ///< sent as "Location" when not empty
        std::optional<std::uint64_t> dropAfter; ///< send the full length, this many bytes, then close
        bool hold = false;                     ///< answer only after `release`
        bool endless = false;                  ///< no length; the body again and again until the client goes
        std::optional<std::chrono::milliseconds> trickle; ///< like endless, one byte per pause
    };

    UpdateOrigin();
    ~UpdateOrigin();
    UpdateOrigin(const UpdateOrigin&) = delete;
    UpdateOrigin& operator=(const UpdateOrigin&) = delete;

    /// "http://127.0.0.1:<port>" + path.
    std::string url(const std::string& path) const;

    void set(const std::string& path, Reply reply);
    void set(const std::string& path, const std::string& body) { set(path, Reply{200, body}); }

    /// Requests of `path` so far (also of unknown paths, answered 404).
    int hits(const std::string& path) const;
    int totalHits() const;

    /// Waits until `path` has had `count` requests; false after `timeoutSeconds`.
    bool waitForHits(const std::string& path, int count, int timeoutSeconds = 60);

    /// Lets every held answer go.
    void release();

    /// Called by the request handler: counts the request, waits while it is
    /// held and returns what to answer.
    std::optional<Reply> answer(const std::string& path);

    /// Called by the request handler between bytes of a trickle: waits
    /// `pause`; false once the origin is going away.
    bool pause(std::chrono::milliseconds pause);

    /// False once the origin is going away.
    bool serving() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Reply> m_replies;
    std::map<std::string, int> m_hits;
    bool m_released = false;
    bool m_stopping = false;
    std::uint16_t m_port = 0;
    // Last: destroyed (and so stopped) before what its handlers use.
    std::unique_ptr<kembo::platform::BoundedHTTPServer> m_server;
};

} // namespace kembo::updater::test
