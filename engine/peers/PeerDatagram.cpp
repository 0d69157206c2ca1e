#include "peers/PeerDatagram.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <algorithm>
#include <sstream>

namespace kembo::engine {

namespace {

bool isDecimal(const std::string& text, std::size_t maxDigits)
{
    return !text.empty() && text.size() <= maxDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Four decimal parts of 0 to 255, nothing else: inet_aton would also take
// "10.1" or hexadecimal parts, which no engine announces.
bool isDottedQuad(const std::string& text)
{
    std::istringstream parts(text);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, '.'))
    {
        if (++count > 4 || !isDecimal(part, 3) || std::stoi(part) > 255)
            return false;
    }
    return count == 4 && text.back() != '.';
}

} // namespace

PeerDatagram PeerDatagram::parse(const std::string& text)
{
    PeerDatagram datagram;
    std::istringstream tokens(text);
    tokens >> datagram.name >> datagram.clientId >> datagram.address >> datagram.length;
    return datagram;
}

std::string PeerDatagram::queryText(const std::string& name, const std::string& clientId)
{
    return name + "\n" + clientId + "\n";
}

std::string PeerDatagram::answerText(const std::string& name, const std::string& clientId, const std::string& address,
                                     std::uint64_t length)
{
    return name + "\n" + clientId + "\n" + address + "\n" + std::to_string(length) + "\n";
}

std::string PeerDatagram::receive(Poco::Net::DatagramSocket& socket, Poco::Net::SocketAddress& sender)
{
    char buffer[MaxSize];
    const int count = socket.receiveFrom(buffer, static_cast<int>(sizeof buffer), sender);
    const std::string text(buffer, static_cast<std::size_t>(std::max(count, 0)));
    return text.substr(0, text.find('\0'));
}

void PeerDatagram::send(Poco::Net::DatagramSocket& socket, const std::string& text,
                        const Poco::Net::SocketAddress& destination)
{
    const std::string datagram = text + '\0';
    socket.sendTo(datagram.data(), static_cast<int>(datagram.size()), destination);
}

bool PeerDatagram::isPeerAddress(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos || !isDottedQuad(text.substr(0, colon)))
        return false;
    const std::string port = text.substr(colon + 1);
    return isDecimal(port, 5) && std::stoi(port) >= 1 && std::stoi(port) <= 65535;
}

} // namespace kembo::engine
