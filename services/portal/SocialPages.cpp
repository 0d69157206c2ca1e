/*
 * Answers friend, user list and message requests, taking the acting user's number from the query
 * and checking it against a session before anything is done in that user's name. Actions reply
 * with a short text for the user, while lists reply with XML even when they have nothing to show.
 * The checks in each handler run in sequence, and the first that fails decides the reply. Users of
 * every list go through userList(), so their records have one form.
 */
#include "SocialPages.h"

#include <Poco/String.h>

namespace kembo::portal {

namespace {

// The own friend list is one page.
constexpr int maxFriends = 500;

} // namespace

SocialPages::SocialPages(PortalContext& context, AccountPages& accounts): _context(context), _accounts(accounts)
{
}

PortalAnswer SocialPages::addFriend(const PortalRequest& request)
{
	const auto adder = request.query.number("adderid", 0);
	const auto added = request.query.number("addederid", 0);
	// The number in the query is only a claim; without a session for it at this address, nothing
	// below runs.
	if (!_accounts.actsFor(adder, request.address)) return AccountPages::notLoggedIn();
	if (adder == added) return PortalAnswer::text("不能加自己为好友！");
	if (!_context.database().findUser(added)) return PortalAnswer::text("该用户不存在！");
	// The database reports an existing friendship by returning false, so no separate lookup is
	// needed beforehand.
	if (!_context.database().addFriend(adder, added)) return PortalAnswer::text("对方已经是您的好友了！");
	return PortalAnswer::text("添加好友成功！");
}

PortalAnswer SocialPages::deleteFriend(const PortalRequest& request)
{
	const auto adder = request.query.number("adderid", 0);
	const auto added = request.query.number("addederid", 0);
	if (!_accounts.actsFor(adder, request.address)) return AccountPages::notLoggedIn();
	// Needs no check that the other user exists: an unknown number is not a friend and gets the
	// same reply.
	if (!_context.database().removeFriend(adder, added)) return PortalAnswer::text("对方不是您的好友！");
	return PortalAnswer::text("删除好友成功！");
}

PortalAnswer SocialPages::userList(const PortalDatabase::Page<PortalDatabase::User>& page)
{
	ListDocument document = _context.pagedDocument("FriendLists", page);
	for (const auto& user : page.rows) _context.addUserRecord(document, user);
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

PortalAnswer SocialPages::friendList(const PortalRequest& request)
{
	const auto adder = request.query.number("adderid", 0);
	// Without a session the reply is an empty list and not the "not logged in" text, so a client
	// parsing XML still gets a document.
	if (!_accounts.actsFor(adder, request.address)) return userList({});
	return userList(_context.database().friends(adder, maxFriends));
}

PortalAnswer SocialPages::allUsers(const PortalRequest& request)
{
	const int page = static_cast<int>(request.query.number("page", 1));
	return userList(_context.database().users(page, _context.settings().pageSize));
}

PortalAnswer SocialPages::onlineUsers(const PortalRequest& request)
{
	const int page = static_cast<int>(request.query.number("page", 1));
	return userList(_context.database().onlineUsers(page, _context.settings().pageSize));
}

PortalAnswer SocialPages::searchUsers(const PortalRequest& request)
{
	const std::string nickname = Poco::trim(request.query.get("userNickName"));
	// A blank or overlong nickname gives an empty list without a database search.
	if (nickname.empty() || _context.wireLength(nickname) > PortalContext::maxNickname) return userList({});
	const int page = static_cast<int>(request.query.number("page", 1));
	return userList(_context.database().usersByNickname(nickname, page, _context.settings().pageSize));
}

PortalAnswer SocialPages::sendMessage(const PortalRequest& request)
{
	const auto sender = request.query.number("senderid", 0);
	const auto receiver = request.query.number("receiverid", 0);
	const std::string content = request.query.get("content");
	// "无" stands in only for an absent title; one that is present but blank is trimmed to nothing
	// here and replaced when the message is stored.
	const std::string title = Poco::trim(request.query.get("title", "无"));
	if (!_accounts.actsFor(sender, request.address)) return AccountPages::notLoggedIn();
	// Trimming is only for this test; the content is stored with its white space as sent.
	if (Poco::trim(content).empty()) return PortalAnswer::text("信息内容不能为空！");
	// The text is held as UTF-8, where size() would count three bytes for 好 against two in GBK, so
	// the limits are measured with wireLength().
	if (_context.wireLength(content) > PortalContext::maxMessage) return PortalAnswer::text("最多只能发送512字节的信息");
	if (_context.wireLength(title) > PortalContext::maxTitle) return PortalAnswer::text("标题不能超过64个字节！");
	if (!_context.database().findUser(receiver)) return PortalAnswer::text("接收者不存在！");
	// Must stay the last check: tryRecord() uses up one send of the address's allowance, and
	// messages refused above should not cost any.
	if (!_context.messages().tryRecord(request.address)) return PortalAnswer::text("发送太频繁，请稍后再试！");
	_context.database().addMessage(sender, receiver, title.empty() ? "无" : title, content);
	return PortalAnswer::text("发送成功！");
}

PortalAnswer SocialPages::newMessages(const PortalRequest& request)
{
	const auto receiver = request.query.number("userKMID", 0);
	std::vector<PortalDatabase::Message> messages;
	// Taking messages marks them delivered, so it must not happen before the session check.
	// Without a session the list stays empty and the reply is the same document with a count of 0.
	if (_accounts.actsFor(receiver, request.address)) messages = _context.database().takeNewMessages(receiver);
	ListDocument document("MessageLists");
	// Everything taken goes into this one reply, so both page numbers are fixed at 1.
	document.attribute("PAGE", "1");
	document.attribute("PAGETOTAL", "1");
	document.attribute("RECORDCOUNTS", std::to_string(messages.size()));
	for (const auto& message : messages)
	{
		document.record("MessageList");
		document.field("MessageId", std::to_string(message.id));
		document.field("SenderKMID", std::to_string(message.sender));
		document.field("SenderNickName", message.senderNickname);
		document.field("Title", message.title);
		document.field("Content", message.content);
		document.field("SendTime", message.sent);
	}
	return PortalAnswer::xml(document.text(_context.codec().name()));
}

} // namespace kembo::portal
