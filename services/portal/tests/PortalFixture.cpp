#include "PortalFixture.h"

#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>


namespace kembo::portal::test {

void PortalFixture::SetUp()
{
	_dataDir = Poco::TemporaryFile::tempName() + "-portal";
	startServer();
}

void PortalFixture::startServer()
{
	PortalSettings settings;
	settings.dataDir = _dataDir;
	settings.port = 0;
	settings.media = false;
	settings.passwordIterations = 1000;
	configure(settings);
	_server = std::make_unique<PortalServer>(settings);
	_server->start();
}

void PortalFixture::TearDown()
{
	_server.reset();
	Poco::File folder(_dataDir);
	if (folder.exists()) folder.remove(true);
}

PortalFixture::Answer PortalFixture::get(const std::string& target, const std::map<std::string, std::string>& headers,
                                         const std::string& source)
{
	Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
	socket.impl()->bind(Poco::Net::SocketAddress(source, 0), false);
	socket.connect(Poco::Net::SocketAddress("127.0.0.1", _server->port()));
	Poco::Net::HTTPClientSession session(socket);
	session.setTimeout(Poco::Timespan(30, 0));
	Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/" + target, Poco::Net::HTTPMessage::HTTP_1_1);
	request.setHost("127.0.0.1", _server->port());
	for (const auto& [name, value] : headers) request.set(name, value);
	session.sendRequest(request);
	Poco::Net::HTTPResponse response;
	std::istream& in = session.receiveResponse(response);
	Answer answer;
	answer.status = response.getStatus();
	answer.contentType = response.getContentType();
	for (const auto& [name, value] : response) answer.headers[name] = value;
	Poco::StreamCopier::copyToString(in, answer.body);
	return answer;
}

std::string PortalFixture::utf8(const Answer& answer) const
{
	return _codec.toUtf8(answer.body);
}

std::vector<std::string> PortalFixture::lines(const Answer& answer) const
{
	std::vector<std::string> result;
	const std::string text = utf8(answer);
	std::size_t start = 0;
	while (start < text.size())
	{
		std::size_t end = text.find("\r\n", start);
		if (end == std::string::npos) end = text.size();
		if (end > start) result.push_back(text.substr(start, end - start));
		start = end + 2;
	}
	return result;
}

void PortalFixture::parse(const Answer& answer, pugi::xml_document& document) const
{
	const std::string text = utf8(answer);
	const auto result = document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
	ASSERT_TRUE(result) << result.description() << "\n" << text;
}

std::string PortalFixture::formEncode(const std::string& text) const
{
	return _codec.formEncode(text);
}

std::string PortalFixture::registerUser(const std::string& email, const std::string& nickname, const std::string& password)
{
	const auto answer = lines(get("user/register.asp?Email=" + formEncode(email) + "&NickName=" + formEncode(nickname) +
	                              "&password=" + formEncode(password) + "&Province=&City="));
	EXPECT_GE(answer.size(), 2u);
	if (answer.size() < 2) return {};
	EXPECT_EQ(answer[0], "OK") << answer[1];
	return answer[1];
}

std::vector<std::string> PortalFixture::login(const std::string& account, const std::string& password)
{
	return lines(get("user/login.asp?username=" + account + "&passwd=" + formEncode(password)));
}

} // namespace kembo::portal::test
