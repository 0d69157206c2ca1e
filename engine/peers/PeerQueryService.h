#pragma once

#include "peers/PeerQueryAnswerer.h"

#include <Poco/Net/DatagramSocket.h>

#include <atomic>
#include <optional>
#include <thread>

namespace kembo::engine {

/// Answers other engines' peer queries on the peer query port: a thread of
/// its own blocks on the query socket, so an answer leaves at once (an asker
/// reads answers for only 100 ms), and a flood of queries costs that thread
/// only. What to answer comes from `lookup` (see PeerQueryAnswerer).
///
/// The socket is bound by the constructor, without address reuse: a second
/// engine on this machine must not share the port and take half of the
/// queries. It then answers none (the failure is logged on "Boss.monitor");
/// its own queries still work, since they use a socket of their own. The job
/// manager binds it before it restores any job, so that a job it lists is one
/// it can be asked about.
///
/// Threads: construct, start and stop on the job manager's thread; `lookup`
/// runs on the service's thread and takes the lock it needs, never one held
/// by whoever calls `stop`. `stop` ends the thread within about 250 ms and
/// joins it; the destructor stops. Nothing throws out of the thread.
class PeerQueryService
{
public:
    explicit PeerQueryService(PeerQueryAnswerer::Lookup lookup);
    ~PeerQueryService();

    PeerQueryService(const PeerQueryService&) = delete;
    PeerQueryService& operator=(const PeerQueryService&) = delete;

    /// Starts answering; does nothing when the port could not be bound.
    void start();

    /// Ends the answering thread and joins it; later calls do nothing.
    void stop();

private:
    void answerQueries();

    PeerQueryAnswerer::Lookup _lookup;
    std::optional<Poco::Net::DatagramSocket> _socket;
    std::atomic<bool> _closing{false};
    std::thread _thread;
};

} // namespace kembo::engine
