#include "PortalContext.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

namespace kembo::portal {

namespace {

// Characters that would end a value or the address inside a play link are
// written as escapes; everything else goes in as it is, as the client's
// pages write their links.
std::string linkValue(const std::string& text)
{
	std::string value;
	for (const char c : text)
	{
		switch (c)
		{
		case '&': value += "%26"; break;
		case '#': value += "%23"; break;
		case '%': value += "%25"; break;
		case '?': value += "%3F"; break;
		default: value += c;
		}
	}
	return value;
}

} // namespace

PortalContext::PortalContext(const PortalSettings& settings, PortalDatabase& database):
	_settings(settings),
	_database(database),
	_codec(settings.codePage),
	_loginFailures(settings.loginFailureLimit, settings.loginFailureWindow),
	_registrations(settings.registrationLimit, settings.registrationWindow),
	_messages(settings.messageLimit, settings.messageWindow)
{
	if (!_codec.valid()) throw Poco::InvalidArgumentException("unknown code page", settings.codePage);
}

const PortalSettings& PortalContext::settings() const
{
	return _settings;
}

PortalDatabase& PortalContext::database()
{
	return _database;
}

const kembo::platform::Codec& PortalContext::codec() const
{
	return _codec;
}

RateLimiter& PortalContext::loginFailures()
{
	return _loginFailures;
}

RateLimiter& PortalContext::registrations()
{
	return _registrations;
}

RateLimiter& PortalContext::messages()
{
	return _messages;
}

std::size_t PortalContext::wireLength(const std::string& text) const
{
	return static_cast<std::size_t>(_codec.byteLength(text));
}

std::string PortalContext::publicRoot() const
{
	return _settings.publicRoot;
}

std::string PortalContext::siteRoot() const
{
	return publicRoot() + "site/";
}

std::string PortalContext::mediaUrl(const PortalDatabase::Video& video) const
{
	return publicRoot() + "media/" + std::to_string(video.id) + "." + video.ext;
}

std::string PortalContext::thumbnailUrl(const PortalDatabase::Video& video) const
{
	return publicRoot() + "media/" + std::to_string(video.id) + ".jpg";
}

std::string PortalContext::playLink(const PortalDatabase::Video& video) const
{
	return mediaUrl(video) + "?id=" + std::to_string(video.id) + "&caption=" + linkValue(video.title) + "&type=" + typeText(video.ext);
}

std::string PortalContext::typeText(const std::string& ext)
{
	if (ext == "flv") return "[flash]";
	return "[" + ext + "]";
}

std::string PortalContext::sexText(int sex)
{
	return sex == 2 ? "女" : "男";
}

void PortalContext::addVideoRecord(ListDocument& document, const PortalDatabase::Video& video) const
{
	document.record("VideoList", {{"No", std::to_string(video.id)}});
	document.field("subject", typeText(video.ext));
	document.field("color", "");
	document.field("title", video.title);
	document.field("videoid", std::to_string(video.id));
	document.field("url", mediaUrl(video));
	document.field("playlink", playLink(video));
	document.field("pic", thumbnailUrl(video));
	document.field("intro", video.intro);
	document.field("type1", video.type1);
	document.field("type2", video.type2);
	document.field("playtime", Poco::format("%02d:%02d", video.playtime / 60, video.playtime % 60));
	document.field("date", video.added.substr(0, 10));
	document.field("hits", std::to_string(video.hits));
}

void PortalContext::addUserRecord(ListDocument& document, const PortalDatabase::User& user) const
{
	document.record("FriendList");
	document.field("KMID", std::to_string(user.kmid));
	document.field("NickName", user.nickname);
	document.field("Sex", sexText(user.sex));
	document.field("Age", std::to_string(user.age));
	document.field("Province", user.province);
	document.field("City", user.city);
	document.field("Online", user.online ? "1" : "0");
}

} // namespace kembo::portal
