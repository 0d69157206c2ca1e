#pragma once

#include "peers/AnswerRateLimit.h"
#include "peers/LocalNetworks.h"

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
/// Only queries from loopback or from the network of one of this machine's
/// interfaces are answered, and no more answers than the rate limit allows
/// (per source address and in total): an answer is larger than its query and
/// goes wherever the query claims to come from.
///
/// Threads: the engine's query thread; `lookup` runs on it and takes the lock it
/// needs. `answerOne` throws Poco::Net exceptions on socket errors.
class PeerQueryAnswerer
{
public:
    /// The available length of a complete job found by `key` (a data name
    /// or a source URL), or nothing when there is no such complete job.
    using Lookup = std::function<std::optional<std::uint64_t>(const std::string& key)>;

    explicit PeerQueryAnswerer(Lookup lookup, LocalNetworks networks = LocalNetworks(),
                               AnswerRates rates = AnswerRates());

    /// Receives one datagram and answers it; true when an answer was sent.
    bool answerOne(Poco::Net::DatagramSocket& socket);

private:
    Lookup _lookup;
    LocalNetworks _networks;
    AnswerRateLimit _rates;
};

} // namespace kembo::engine
