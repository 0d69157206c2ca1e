// Registration, login, friends and messages as one user's day, and the
// checks that keep one address from acting for another user.
#include "PortalFixture.h"

#include "PasswordHash.h"

namespace kembo::portal::test {
namespace {

class AccountFlowTest: public PortalFixture
{
protected:
	void configure(PortalSettings& settings) override
	{
		settings.loginFailureLimit = 3;
		settings.registrationLimit = 3;
		settings.messageLimit = 4;
	}

	std::vector<std::string> messageIds(const std::string& kmid)
	{
		pugi::xml_document document;
		parse(get("message/newmessage.asp?userKMID=" + kmid), document);
		std::vector<std::string> ids;
		for (const auto& id : document.select_nodes("MessageLists/MessageList/MessageId")) ids.push_back(id.node().child_value());
		return ids;
	}

	std::vector<std::string> friendNumbers(const std::string& kmid)
	{
		pugi::xml_document document;
		parse(get("friend/list.asp?adderid=" + kmid), document);
		std::vector<std::string> numbers;
		for (const auto& node : document.select_nodes("FriendLists/FriendList/KMID")) numbers.push_back(node.node().child_value());
		return numbers;
	}
};

TEST_F(AccountFlowTest, RegisterLoginBefriendMessageAndFetch)
{
	const std::string kmid = registerUser("new@example.com", "新用户", "secret6");
	ASSERT_EQ(kmid, "10006"); // numbers continue after the five seeded accounts
	EXPECT_EQ(login(kmid, "secret6"), (std::vector<std::string>{"OK", "新用户", kmid}));
	EXPECT_EQ(login("NEW@example.com", "secret6"), (std::vector<std::string>{"OK", "新用户", kmid}));

	EXPECT_EQ(utf8(get("friend/add.asp?adderid=" + kmid + "&addederid=10001")), "添加好友成功！");
	EXPECT_EQ(utf8(get("friend/add.asp?adderid=" + kmid + "&addederid=10001")), "对方已经是您的好友了！");
	EXPECT_EQ(utf8(get("friend/add.asp?adderid=" + kmid + "&addederid=" + kmid)), "不能加自己为好友！");
	EXPECT_EQ(utf8(get("friend/add.asp?adderid=" + kmid + "&addederid=99999")), "该用户不存在！");
	EXPECT_EQ(friendNumbers(kmid), (std::vector<std::string>{"10001"}));

	EXPECT_EQ(utf8(get("message/send.asp?senderid=" + kmid + "&content=" + formEncode("你好 小明") + "&receiverid=10001&title=无")), "发送成功！");

	login("10001", "xiaoming1");
	pugi::xml_document batch;
	parse(get("message/newmessage.asp?userKMID=10001"), batch);
	const auto records = batch.select_nodes("MessageLists/MessageList");
	ASSERT_EQ(records.size(), 3u); // two seeded, then ours
	const pugi::xml_node mine = records[2].node();
	EXPECT_STREQ(mine.child_value("Content"), "你好 小明");
	EXPECT_STREQ(mine.child_value("SenderKMID"), kmid.c_str());
	EXPECT_STREQ(mine.child_value("SenderNickName"), "新用户");
	EXPECT_STREQ(mine.child_value("Title"), "无");
	EXPECT_STREQ(batch.document_element().attribute("RECORDCOUNTS").value(), "3");
	EXPECT_TRUE(messageIds("10001").empty()) << "a fetch marks messages delivered";

	EXPECT_EQ(utf8(get("friend/del.asp?adderid=" + kmid + "&addederid=10001")), "删除好友成功！");
	EXPECT_EQ(utf8(get("friend/del.asp?adderid=" + kmid + "&addederid=10001")), "对方不是您的好友！");
	EXPECT_TRUE(friendNumbers(kmid).empty());
}

TEST_F(AccountFlowTest, OnlineListFollowsLoginAndLogout)
{
	auto online = [this] {
		pugi::xml_document document;
		parse(get("user/UserOnline.asp?page=1"), document);
		return document.select_nodes("FriendLists/FriendList").size();
	};
	EXPECT_EQ(online(), 0u);
	login("10002", "alice123");
	EXPECT_EQ(online(), 1u);
	get("user/logout.asp?username=10002");
	EXPECT_EQ(online(), 0u);
}

TEST_F(AccountFlowTest, ActingForAUserNeedsThatUsersSessionAtThisAddress)
{
	// Nobody logged in from here: every page that acts for 10001 refuses.
	EXPECT_EQ(utf8(get("friend/add.asp?adderid=10001&addederid=10005")), "请先登录！");
	EXPECT_EQ(utf8(get("friend/del.asp?adderid=10001&addederid=10002")), "请先登录！");
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=x&receiverid=10002&title=无")), "请先登录！");
	EXPECT_EQ(utf8(get("user/modify.asp?id=10001&nickname=x&usersex=1&age=1")), "请先登录！");
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=x&commentKMID=10001")), "请先登录后再发表评论！");
	EXPECT_TRUE(messageIds("10001").empty());
	EXPECT_TRUE(friendNumbers("10001").empty());

	// Logged in as 10002, still not 10001.
	login("10002", "alice123");
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=x&receiverid=10002&title=无")), "请先登录！");
	// A guest may comment.
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=x&commentKMID=0")), "OK");

	// The undelivered messages stayed for their owner.
	login("10001", "xiaoming1");
	EXPECT_EQ(messageIds("10001").size(), 2u);
}

TEST_F(AccountFlowTest, RegistrationRefusalsComeAsTheSecondLine)
{
	struct Case
	{
		const char* query;
		const char* error;
	} cases[] = {
		{"Email=&NickName=a&password=123456", "Email不能为空!"},
		{"Email=%40ab&NickName=a&password=123456", "非法的Email地址!"},
		{"Email=a+b%40c&NickName=a&password=123456", "非法的Email地址!"},
		{"Email=a%40b&NickName=&password=123456", "昵称不能为空!"},
		{"Email=a%40b&NickName=a&password=12345", "密码不能少于6位!"},
		{"Email=xiaoming%40example.com&NickName=a&password=123456", "该Email已经注册过了!"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.query);
		EXPECT_EQ(lines(get(std::string("user/register.asp?") + c.query + "&Province=&City=")), (std::vector<std::string>{"ERROR", c.error}));
	}
}

TEST_F(AccountFlowTest, PasswordsAreStoredAsSaltedHashes)
{
	const std::string kmid = registerUser("hash@example.com", "hash", "same-password");
	const auto user = server().database().findUser(std::stoll(kmid));
	ASSERT_TRUE(user);
	EXPECT_EQ(user->password.find("same-password"), std::string::npos);
	EXPECT_EQ(user->password.rfind("pbkdf2-sha256$", 0), 0u);
	EXPECT_TRUE(PasswordHash::verify("same-password", user->password));
	EXPECT_FALSE(PasswordHash::verify("same-passwore", user->password));
	EXPECT_NE(PasswordHash::make("same-password", 1000), PasswordHash::make("same-password", 1000)) << "salted";
	EXPECT_FALSE(PasswordHash::verify("x", "pbkdf2-sha256$1000$zz$00"));
}

TEST_F(AccountFlowTest, LoginFailuresAreRateLimitedPerAddress)
{
	for (int i = 0; i < 3; ++i) EXPECT_EQ(login("10001", "wrong").at(0), "ERROR");
	// Even the right password is refused until the window has passed.
	EXPECT_EQ(login("10001", "xiaoming1"), (std::vector<std::string>{"ERROR", "登录失败次数太多，请稍后再试"}));
	// The guest answer needs no password and stays available.
	EXPECT_EQ(login("0", "").at(0), "OK");
}

TEST_F(AccountFlowTest, RegistrationsAndMessagesAreRateLimitedPerAddress)
{
	for (int i = 0; i < 3; ++i) registerUser("r" + std::to_string(i) + "@example.com", "r", "123456");
	EXPECT_EQ(lines(get("user/register.asp?Email=r9%40example.com&NickName=r&password=123456&Province=&City=")),
	          (std::vector<std::string>{"ERROR", "注册太频繁，请稍后再试!"}));

	login("10001", "xiaoming1");
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=m" + std::to_string(i) + "&receiverid=10002&title=x")), "发送成功！");
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=m&receiverid=10002&title=x")), "发送太频繁，请稍后再试！");
}

TEST_F(AccountFlowTest, ModifyChecksItsValues)
{
	login("10001", "xiaoming1");
	EXPECT_EQ(utf8(get("user/modify.asp?id=10001&nickname=&usersex=1&age=20")), "昵称不能为空！");
	EXPECT_EQ(utf8(get("user/modify.asp?id=10001&nickname=a&usersex=3&age=20")), "性别不正确！");
	EXPECT_EQ(utf8(get("user/modify.asp?id=10001&nickname=a&usersex=1&age=abc")), "年龄必须是0到150之间的数字！");
	EXPECT_EQ(utf8(get("user/modify.asp?id=10001&nickname=" + formEncode("大明") + "&usersex=2&age=33")), "修改成功！");
	pugi::xml_document info;
	parse(get("user/info.asp?id=10001"), info);
	const pugi::xml_node user = info.select_node("UserInfo/User").node();
	EXPECT_STREQ(user.child_value("NickName"), "大明");
	EXPECT_STREQ(user.child_value("Sex"), "女");
	EXPECT_STREQ(user.child_value("Age"), "33");
	EXPECT_TRUE(user.child("Email").empty()) << "e-mail addresses are not published";
}

} // namespace
} // namespace kembo::portal::test
