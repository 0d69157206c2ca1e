#pragma once

#include "PortalServer.h"
#include <codec/Codec.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kembo::portal::test {

// A portal on 127.0.0.1 with an ephemeral port and its own temporary data
// folder (seeded without media unless asked), plus a small HTTP client that
// speaks to it as the desktop client does.
class PortalFixture: public ::testing::Test
{
public:
	struct Answer
	{
		int status = 0;
		std::string contentType;
		std::map<std::string, std::string> headers;
		std::string body; // raw bytes as sent
	};

protected:
	void SetUp() override;
	void TearDown() override;

	// Lets a test change settings before the server starts (call from its own SetUp).
	virtual void configure(PortalSettings&) {}

	// A GET from `source` (an address of this machine) to the portal.
	Answer get(const std::string& target, const std::map<std::string, std::string>& headers = {},
	           const std::string& source = "127.0.0.1");
	std::string utf8(const Answer& answer) const;
	// The CR LF separated lines of a text answer, empty lines skipped, in UTF-8.
	std::vector<std::string> lines(const Answer& answer) const;
	// Parses an XML answer (after converting it from the code page); fails the test when it does not parse.
	void parse(const Answer& answer, pugi::xml_document& document) const;

	// The client's form-encoding of a UTF-8 text in the code page.
	std::string formEncode(const std::string& text) const;

	// Registers an account and returns its number; fails the test on refusal.
	std::string registerUser(const std::string& email, const std::string& nickname, const std::string& password);
	// Logs in and returns the answer's lines.
	std::vector<std::string> login(const std::string& account, const std::string& password);

	const std::string& dataDir() const { return _dataDir; }
	PortalServer& server() { return *_server; }
	// Stops and destroys the portal now (the data folder stays until TearDown).
	void destroyServer() { _server.reset(); }
	// Starts a new portal on the same data folder.
	void startServer();
	const kembo::platform::Codec& codec() const { return _codec; }

private:
	std::string _dataDir;
	std::unique_ptr<PortalServer> _server;
	kembo::platform::Codec _codec{"GBK"};
};

} // namespace kembo::portal::test
