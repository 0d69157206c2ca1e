/*
 * Maps request paths to page methods. The constructor builds the four page groups and binds their
 * methods into one table; answer() then lowers the case of the path, looks it up and calls the
 * bound method. The table is not changed after construction, so lookups need no lock.
 */
#include "PortalRoutes.h"

#include "HtmlPage.h"

#include <Poco/String.h>

namespace kembo::portal {

// Members are initialised in the order the class declares them. _social and _videos take a
// reference to _accounts, so it must stay declared before both.
PortalRoutes::PortalRoutes(PortalContext& context):
	_context(context),
	_accounts(context),
	_social(context, _accounts),
	_videos(context, _accounts),
	_site(context)
{
	// The first argument fixes the page class, and the method must belong to that same class. The
	// lambda keeps a plain pointer to a member of this object, so the table is valid only while
	// this object stays in place; a copy would still call the pages of the source object.
	auto bindPage = [](auto* pages, PortalAnswer (std::remove_pointer_t<decltype(pages)>::*method)(const PortalRequest&)) {
		return [pages, method](const PortalRequest& request) { return (pages->*method)(request); };
	};
	// Keys must be lower case and without a leading slash, or no lookup finds them. The match is
	// exact, which is why "site" and "site/" both have an entry.
	_pages = {
		{"", bindPage(&_site, &SitePages::index)},
		{"user/login.asp", bindPage(&_accounts, &AccountPages::login)},
		{"user/logout.asp", bindPage(&_accounts, &AccountPages::logout)},
		{"user/register.asp", bindPage(&_accounts, &AccountPages::registerUser)},
		{"user/info.asp", bindPage(&_accounts, &AccountPages::info)},
		{"user/modify.asp", bindPage(&_accounts, &AccountPages::modify)},
		{"user/alluser.asp", bindPage(&_social, &SocialPages::allUsers)},
		{"user/useronline.asp", bindPage(&_social, &SocialPages::onlineUsers)},
		{"user/suser.asp", bindPage(&_social, &SocialPages::searchUsers)},
		{"friend/add.asp", bindPage(&_social, &SocialPages::addFriend)},
		{"friend/list.asp", bindPage(&_social, &SocialPages::friendList)},
		{"friend/del.asp", bindPage(&_social, &SocialPages::deleteFriend)},
		{"message/send.asp", bindPage(&_social, &SocialPages::sendMessage)},
		{"message/newmessage.asp", bindPage(&_social, &SocialPages::newMessages)},
		{"video/focus.asp", bindPage(&_videos, &VideoPages::focus)},
		{"video/type.asp", bindPage(&_videos, &VideoPages::byType)},
		{"video/search.asp", bindPage(&_videos, &VideoPages::search)},
		{"video/dzsearch.asp", bindPage(&_videos, &VideoPages::subscriptionSearch)},
		{"video/introduce.asp", bindPage(&_videos, &VideoPages::introduce)},
		{"video/comment.asp", bindPage(&_videos, &VideoPages::sendComment)},
		{"video/commentlist.asp", bindPage(&_videos, &VideoPages::commentList)},
		{"ad/banner.asp", bindPage(&_site, &SitePages::banner)},
		{"ad/word.asp", bindPage(&_site, &SitePages::word)},
		{"site", bindPage(&_site, &SitePages::siteHome)},
		{"site/", bindPage(&_site, &SitePages::siteHome)},
		{"site/club", bindPage(&_site, &SitePages::club)},
		{"site/help", bindPage(&_site, &SitePages::help)},
		{"site/play.asp", bindPage(&_site, &SitePages::play)},
		{"site/service/editpassword.asp", bindPage(&_site, &SitePages::editPassword)},
		{"site/service/cryptoguard.asp", bindPage(&_site, &SitePages::cryptoGuard)},
		{"site/service/forgetpassword.asp", bindPage(&_site, &SitePages::forgetPassword)},
	};
}

bool PortalRoutes::knows(const std::string& path) const
{
	return _pages.count(Poco::toLower(path)) > 0;
}

PortalAnswer PortalRoutes::answer(const std::string& path, const PortalRequest& request) const
{
	// "User/Login.ASP" finds "user/login.asp". An exception from the page passes through to the
	// caller.
	const auto it = _pages.find(Poco::toLower(path));
	if (it != _pages.end()) return it->second(request);
	return PortalAnswer::html(HtmlPage("404", _context.codec().name()).paragraph("没有这个页面。").text(), Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
}

} // namespace kembo::portal
