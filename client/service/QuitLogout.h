#pragma once

#include <chrono>
#include <string>
#include <thread>

namespace kembo::client {

/// The logout request of a program that is quitting, sent on a thread of its
/// own: the window and the tray icon go at once, and a stalled portal holds
/// the exit for no longer than `Bound` (connecting and its retry included).
/// The answer is ignored.
///
/// Started and waited for on one thread (the user-interface thread); the
/// destructor waits, so the request is never cut off by the end of the
/// process before its bound. Nothing throws.
class QuitLogout
{
public:
    static constexpr std::chrono::milliseconds Bound{2000};

    QuitLogout() = default;
    ~QuitLogout();

    QuitLogout(const QuitLogout&) = delete;
    QuitLogout& operator=(const QuitLogout&) = delete;

    /// Sends a GET of `address` within `bound`; nothing when one was started.
    void start(std::string address, std::chrono::milliseconds bound = Bound);

    /// Returns when the request has ended (at once when none was started).
    void wait();

private:
    std::thread m_thread;
};

} // namespace kembo::client
