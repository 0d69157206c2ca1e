#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Poco::Net {
class DatagramSocket;
}

namespace kembo::engine {

/// The answering side of the peer query: reads one query datagram from the
/// answering socket and, when this engine holds a complete copy of the data
/// it names, sends the answer (data name as received, client identifier,
/// local address, available length) back to the sender by unicast. Works
/// whatever the "P2P" setting says. Logs on "Boss.monitor".
///
/// Threads: the monitor's; `lookup` runs on it with whatever lock the caller
/// holds. `answerOne` throws Poco::Net exceptions on socket errors.
class PeerQueryAnswerer
{
public:
    /// The available length of a complete job found by `key` (a data name
    /// or a source URL), or nothing when there is no such complete job.
    using Lookup = std::function<std::optional<std::uint64_t>(const std::string& key)>;

    explicit PeerQueryAnswerer(Lookup lookup);

    /// Receives one datagram and answers it; true when an answer was sent.
    bool answerOne(Poco::Net::DatagramSocket& socket) const;

private:
    Lookup _lookup;
};

} // namespace kembo::engine
