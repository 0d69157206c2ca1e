#pragma once

#include "ListDocument.h"
#include "PortalDatabase.h"
#include "PortalSettings.h"
#include "RateLimiter.h"
#include <codec/Codec.h>

#include <string>

namespace kembo::portal {

// What the portal's pages share: settings, database, codec, rate limits, and
// the way videos, users and list headers are written into list documents.
//
// Owned by PortalServer, which outlives every request. Thread-safe: the
// members are immutable or guard themselves.
class PortalContext
{
public:
	// Longest texts accepted, in bytes of the wire code page. Comments and
	// messages follow the client's own limits.
	static constexpr std::size_t maxComment = 511;
	static constexpr std::size_t maxMessage = 512;
	static constexpr std::size_t maxNickname = 32;
	static constexpr std::size_t maxEmail = 64;
	static constexpr std::size_t maxPassword = 64;
	static constexpr std::size_t maxPlace = 32;
	static constexpr std::size_t maxTitle = 64;
	static constexpr std::size_t maxKeyword = 200;

	// Throws Poco::InvalidArgumentException when iconv does not know the code page.
	PortalContext(const PortalSettings& settings, PortalDatabase& database);

	const PortalSettings& settings() const;
	PortalDatabase& database();
	const kembo::platform::Codec& codec() const;
	RateLimiter& loginFailures();
	RateLimiter& registrations();
	RateLimiter& messages();

	// Length of the text in the wire code page.
	std::size_t wireLength(const std::string& text) const;

	std::string publicRoot() const;
	std::string siteRoot() const;
	std::string mediaUrl(const PortalDatabase::Video& video) const;
	std::string thumbnailUrl(const PortalDatabase::Video& video) const;
	// The play link without an action: media URL, "?id=", the id, caption and type.
	std::string playLink(const PortalDatabase::Video& video) const;
	static std::string typeText(const std::string& ext);
	static std::string sexText(int sex);

	// A list document whose root has the attributes PAGE, PAGETOTAL, RECORDCOUNTS.
	template <class Row>
	ListDocument pagedDocument(const std::string& root, const PortalDatabase::Page<Row>& page) const
	{
		ListDocument document(root);
		document.attribute("PAGE", std::to_string(page.page));
		document.attribute("PAGETOTAL", std::to_string(page.pageCount));
		document.attribute("RECORDCOUNTS", std::to_string(page.total));
		return document;
	}

	void addVideoRecord(ListDocument& document, const PortalDatabase::Video& video) const;
	void addUserRecord(ListDocument& document, const PortalDatabase::User& user) const;

private:
	const PortalSettings& _settings;
	PortalDatabase& _database;
	kembo::platform::Codec _codec;
	RateLimiter _loginFailures;
	RateLimiter _registrations;
	RateLimiter _messages;
};

} // namespace kembo::portal
