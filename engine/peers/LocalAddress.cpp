#include "peers/LocalAddress.h"

#include "jobs/EngineSettings.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

namespace kembo::engine {

namespace {

constexpr long ConnectTimeoutSeconds = 2;
const char* const Unknown = "127.0.0.1";

} // namespace

std::string LocalAddress::compute(const std::string& tracker, std::uint16_t streamPort)
{
    Poco::Logger& log = Poco::Logger::get("getLocalAddress");
    try
    {
        Poco::Net::StreamSocket connection;
        connection.connect(Poco::Net::SocketAddress(tracker), Poco::Timespan(ConnectTimeoutSeconds, 0));
        const Poco::Net::SocketAddress local = connection.address();
        connection.close();
        if (local.family() != Poco::Net::SocketAddress::IPv4)
            throw Poco::Net::InvalidAddressException("Not an IPv4 address", local.host().toString());
        const std::string value = local.host().toString() + ":" + std::to_string(streamPort);
        log.information(value);
        return value;
    }
    catch (const Poco::Exception& error)
    {
        log.error(error.displayText());
    }
    catch (const std::exception& error)
    {
        log.error(error.what());
    }
    return Unknown;
}

std::string getLocalAddress()
{
    static const std::string value =
        LocalAddress::compute(EngineSettings::instance().tracker, EngineSettings::instance().streamPort);
    return value;
}

} // namespace kembo::engine
