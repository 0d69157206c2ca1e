#pragma once

#include <cstdint>
#include <string>

namespace Poco::Net {
class DatagramSocket;
class SocketAddress;
} // namespace Poco::Net

namespace kembo::engine {

/// The datagrams of the peer query on UDP: ASCII lines ending in "\n" and one
/// NUL byte, at most 1024 bytes. A query is the data name and the asker's
/// client identifier; an answer adds the answering engine's local address and
/// its available length. Fields are whitespace-separated tokens; missing
/// tokens read as empty texts.
///
/// A plain value type. `receive` and `send` throw Poco::Net exceptions on
/// socket errors; the rest never throws except std::bad_alloc.
struct PeerDatagram
{
    static constexpr std::size_t MaxSize = 1024;

    std::string name;     ///< data name (or whatever the first token was)
    std::string clientId; ///< the sending engine's client identifier
    std::string address;  ///< answers: the answering engine's local address
    std::string length;   ///< answers: available length, read and not used

    /// The tokens of a datagram's text.
    static PeerDatagram parse(const std::string& text);

    static std::string queryText(const std::string& name, const std::string& clientId);
    static std::string answerText(const std::string& name, const std::string& clientId, const std::string& address,
                                  std::uint64_t length);

    /// Receives one datagram (at most MaxSize bytes, so a longer one is cut)
    /// and returns its text up to the first NUL; `sender` is its source.
    static std::string receive(Poco::Net::DatagramSocket& socket, Poco::Net::SocketAddress& sender);

    /// Sends the text followed by its terminating NUL.
    static void send(Poco::Net::DatagramSocket& socket, const std::string& text,
                     const Poco::Net::SocketAddress& destination);

    /// True for a dotted IPv4 address, ":" and a port from 1 to 65535: the
    /// only form of another engine's address that may become a source URL.
    static bool isPeerAddress(const std::string& text);
};

} // namespace kembo::engine
