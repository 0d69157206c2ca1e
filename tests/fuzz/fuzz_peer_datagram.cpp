// Peer query datagrams arrive from anyone on the LAN; an answer's address
// may become a source URL. Input: the bytes of one datagram, taken as
// `PeerDatagram::receive` hands them on (at most 1024 bytes, up to the first NUL).

#include "AddressOracle.h"
#include "FuzzCheck.h"
#include "peers/PeerDatagram.h"

#include <Poco/URI.h>

#include <algorithm>
#include <cctype>

using kembo::engine::PeerDatagram;
using kembo::fuzz::require;

namespace {

bool isToken(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) || c == '\0'; });
}

void checkFields(const PeerDatagram& datagram)
{
    require(isToken(datagram.name) && isToken(datagram.clientId) && isToken(datagram.address) && isToken(datagram.length),
            "every field is one token");
    require(!datagram.name.empty() || (datagram.clientId.empty() && datagram.address.empty() && datagram.length.empty()),
            "fields are filled in order");
}

// Writing the fields out and reading them back gives them again.
void checkRoundTrip(const PeerDatagram& datagram)
{
    if (datagram.clientId.empty())
        return;
    const PeerDatagram query = PeerDatagram::parse(PeerDatagram::queryText(datagram.name, datagram.clientId));
    require(query.name == datagram.name && query.clientId == datagram.clientId && query.address.empty(),
            "a query reads back as its name and identifier");
    if (datagram.address.empty())
        return;
    const PeerDatagram answer = PeerDatagram::parse(PeerDatagram::answerText(datagram.name, datagram.clientId, datagram.address, 42));
    require(answer.name == datagram.name && answer.clientId == datagram.clientId && answer.address == datagram.address
                && answer.length == "42",
            "an answer reads back as its fields");
}

// Only an address of the documented form is taken, and the stream URL made
// of it names exactly that host and port.
void checkAddress(const std::string& address)
{
    const auto expected = kembo::fuzz::AddressOracle::read(address, false);
    require(PeerDatagram::isPeerAddress(address) == expected.has_value(), "a peer address is taken exactly when it has the form");
    if (!expected)
        return;
    const Poco::URI url("http://" + address + "/0123456789abcdef0123456789abcdef.flv");
    require(url.getHost() == expected->host && url.getPort() == expected->port, "the stream URL of a peer goes to that peer");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), std::min(size, PeerDatagram::MaxSize));
    text = text.substr(0, text.find('\0'));
    const PeerDatagram datagram = PeerDatagram::parse(text);
    checkFields(datagram);
    checkRoundTrip(datagram);
    checkAddress(datagram.address);
    return 0;
}
