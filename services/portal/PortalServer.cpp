/*
 * Brings a portal up inside the constructor, where the order of steps matters: the folder must
 * exist before the database opens in it, the catalogue must be seeded before clips are made from
 * it, and the socket must be bound before the public root is known. The context, routes and HTTP
 * server come last and are built on those results. start() and stop() then only switch the
 * finished server, with _running making repeated calls harmless.
 */
#include "PortalServer.h"

#include "MediaGenerator.h"
#include "PortalRequestHandlerFactory.h"
#include "PortalSeeder.h"

#include <codec/Codec.h>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/Path.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace kembo::portal {

namespace {

std::string defaultRoot(const std::string& bindAddress, unsigned short port)
{
	const bool wildcard = bindAddress.empty() || bindAddress == "0.0.0.0" || bindAddress == "::";
	const std::string host = wildcard ? "127.0.0.1" : bindAddress;
	const bool ipv6 = host.find(':') != std::string::npos;
	return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

} // namespace

std::string PortalServer::mediaFolder(const std::string& dataDir)
{
	return Poco::Path(Poco::Path::forDirectory(dataDir), "media").toString();
}

PortalServer::PortalServer(PortalSettings settings): _settings(std::move(settings))
{
	// Refuse a wrong code page before the data folder is touched.
	if (!kembo::platform::Codec(_settings.codePage).valid())
		throw Poco::InvalidArgumentException("unknown code page", _settings.codePage);
	Poco::File(_settings.dataDir).createDirectories();
	_database = std::make_unique<PortalDatabase>(Poco::Path(Poco::Path::forDirectory(_settings.dataDir), "portal.db").toString());
	if (PortalSeeder::seed(*_database, _settings.passwordIterations)) Poco::Logger::get("Portal").information("seeded %s", _settings.dataDir);
	if (_settings.media)
	{
		MediaGenerator generator(mediaFolder(_settings.dataDir));
		if (const auto failures = generator.generate(PortalSeeder::clips(*_database)); failures > 0)
			Poco::Logger::get("Portal").warning("%z sample media could not be made", failures);
	}
	// Comes after the generator so that files just made are already in the folder; it runs with
	// media switched off too.
	_digests.compute(mediaFolder(_settings.dataDir));

	Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(_settings.bindAddress, _settings.port));
	// With port 0 the system chooses, so the real number is read back from the socket before it
	// goes into the default root.
	_port = socket.address().port();
	if (_settings.publicRoot.empty()) _settings.publicRoot = defaultRoot(_settings.bindAddress, _port);
	// The root is never empty at this point, which back() requires.
	if (_settings.publicRoot.back() != '/') _settings.publicRoot += '/';

	_context = std::make_unique<PortalContext>(_settings, *_database);
	_routes = std::make_unique<PortalRoutes>(*_context);
	auto params = new Poco::Net::HTTPServerParams;
	params->setMaxThreads(_settings.maxThreads);
	params->setMaxQueued(64);
	params->setKeepAlive(true);
	_server = std::make_unique<kembo::platform::BoundedHTTPServer>(
		new PortalRequestHandlerFactory(*_context, *_routes, mediaFolder(_settings.dataDir), _digests), socket, params);
}

PortalServer::~PortalServer()
{
	// An exception leaving a destructor would end the process.
	try
	{
		stop();
	}
	catch (...)
	{
	}
}

void PortalServer::start()
{
	if (_running) return;
	_server->start();
	// Set only after the server has started, so a start that throws leaves nothing for stop() to
	// do.
	_running = true;
}

void PortalServer::stop()
{
	if (!_running) return;
	_server->stop();
	_running = false;
}

unsigned short PortalServer::port() const
{
	return _port;
}

const std::string& PortalServer::publicRoot() const
{
	return _settings.publicRoot;
}

PortalDatabase& PortalServer::database()
{
	return *_database;
}

} // namespace kembo::portal
