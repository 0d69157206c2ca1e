// kembo-portal: the demo portal. Serves every request form of the client,
// the main web site pages and the sample media; see docs/kembo-portal.md.
#include "PortalServer.h"

#include <Poco/NumberParser.h>
#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionSet.h>
#include <Poco/Util/ServerApplication.h>

#include <iostream>

namespace {

class PortalApplication: public Poco::Util::ServerApplication
{
protected:
	void defineOptions(Poco::Util::OptionSet& options) override
	{
		ServerApplication::defineOptions(options);
		auto add = [&](const char* name, const char* description, const char* argument) {
			Poco::Util::Option option(name, "", description);
			option.required(false).repeatable(false);
			if (argument) option.argument(argument);
			options.addOption(option.callback(Poco::Util::OptionCallback<PortalApplication>(this, &PortalApplication::handleOption)));
		};
		add("bind", "address to listen on (default 127.0.0.1)", "ADDR");
		add("port", "TCP port (default 8890)", "N");
		add("data", "folder of the database and media, created and seeded on first start (default portal-data)", "DIR");
		add("public-url", "root address clients use, ending with / (default http://ADDR:PORT/)", "URL");
		add("charset", "code page of answers and form-encoded values (default GBK)", "NAME");
		add("no-media", "do not generate the sample media", nullptr);
		add("help", "show this help", nullptr);
	}

	void handleOption(const std::string& name, const std::string& value)
	{
		if (name == "bind") _settings.bindAddress = value;
		else if (name == "port") _settings.port = static_cast<unsigned short>(Poco::NumberParser::parseUnsigned(value));
		else if (name == "data") _settings.dataDir = value;
		else if (name == "public-url") _settings.publicRoot = value;
		else if (name == "charset") _settings.codePage = value;
		else if (name == "no-media") _settings.media = false;
		else if (name == "help") _help = true;
	}

	int main(const std::vector<std::string>&) override
	{
		if (_help)
		{
			Poco::Util::HelpFormatter formatter(options());
			formatter.setCommand(commandName());
			formatter.setUsage("[--bind ADDR] [--port N] [--data DIR] [--public-url URL] [--charset NAME] [--no-media]");
			formatter.setHeader("A demo portal for the Kembo client.");
			formatter.format(std::cout);
			return EXIT_OK;
		}
		try
		{
			kembo::portal::PortalServer server(_settings);
			server.start();
			std::cout << "kembo-portal listening on " << _settings.bindAddress << ":" << server.port() << ", root "
			          << server.publicRoot() << ", data " << _settings.dataDir << std::endl;
			waitForTerminationRequest();
			server.stop();
		}
		catch (const Poco::Exception& e)
		{
			std::cerr << "kembo-portal: " << e.displayText() << std::endl;
			return EXIT_SOFTWARE;
		}
		return EXIT_OK;
	}

private:
	kembo::portal::PortalSettings _settings;
	bool _help = false;
};

} // namespace

POCO_SERVER_MAIN(PortalApplication)
