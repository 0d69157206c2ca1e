#include "peers/PeerQueryService.h"

#include "jobs/EngineSettings.h"

#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::engine {

namespace {

// Only bounds how late the thread sees a stop.
constexpr long QueryWaitMilliseconds = 250;

void logError(const std::string& text)
{
    Poco::Logger::get("Boss.monitor").error(text);
}

} // namespace

PeerQueryService::PeerQueryService(PeerQueryAnswerer::Lookup lookup)
    : _lookup(std::move(lookup))
{
    try
    {
        _socket.emplace(Poco::Net::SocketAddress("0.0.0.0", EngineSettings::PeerQueryPort), false);
        _socket->setBlocking(true);
    }
    catch (const Poco::Exception& error)
    {
        _socket.reset();
        logError(error.displayText());
    }
}

PeerQueryService::~PeerQueryService()
{
    stop();
}

void PeerQueryService::start()
{
    if (_socket && !_thread.joinable())
        _thread = std::thread([this] { answerQueries(); });
}

void PeerQueryService::stop()
{
    _closing = true;
    if (_thread.joinable())
        _thread.join();
}

void PeerQueryService::answerQueries()
{
    PeerQueryAnswerer answerer(_lookup);
    const Poco::Timespan wait(QueryWaitMilliseconds * 1000);
    while (!_closing)
    {
        try
        {
            if (_socket->poll(wait, Poco::Net::Socket::SELECT_READ))
                answerer.answerOne(*_socket);
        }
        catch (const Poco::Exception& error)
        {
            logError(error.displayText());
        }
        catch (const std::exception& error)
        {
            logError(error.what());
        }
    }
}

} // namespace kembo::engine
