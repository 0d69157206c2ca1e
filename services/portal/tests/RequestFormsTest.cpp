// Every request form of the client, answered in the form the client relies on.
#include "PortalFixture.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/Process.h>
#include <Poco/RegularExpression.h>

namespace kembo::portal::test {
namespace {

enum class Form
{
	lines,  // CR LF lines; `expect` holds them joined with "|"
	text,   // the whole body equals `expect`
	xml,    // root element named `expect`, second attribute a page count >= 1
	html    // an HTML page containing `expect`
};

// One row of the table: a request and what its answer must hold. `expect` is UTF-8 and is compared
// with the decoded answer, so the rows stay readable whatever the code page on the wire.
struct Case
{
	const char* target;
	Form form;
	const char* expect;
};

class RequestFormsTest: public PortalFixture
{
};

// Puts a bar before each line once there is some text, so {"OK", "Alice", "10002"} becomes
// "OK|Alice|10002". Empty lines at the front leave no bar, while later empty ones do.
std::string joined(const std::vector<std::string>& lines)
{
	std::string text;
	for (const auto& line : lines) text += (text.empty() ? "" : "|") + line;
	return text;
}

// The rows run in order against one portal, and some change its data (a profile, a comment, a
// message, friends, a logout). A new or moved row therefore has to fit the state the rows before
// it leave behind.
TEST_F(RequestFormsTest, EveryFormAnswersAsTheClientExpects)
{
	// 10001 is 小明 (password xiaoming1); 综合 is %D7%DB%BA%CF in GBK.
	const Case cases[] = {
		{"user/login.asp?username=10001&passwd=xiaoming1", Form::lines, "OK|小明|10001"},
		{"user/login.asp?username=alice@example.com&passwd=alice123", Form::lines, "OK|Alice|10002"},
		{"user/login.asp?username=0&passwd=", Form::lines, "OK|游客|0"},
		{"user/login.asp?username=10002&passwd=wrong", Form::lines, "ERROR|用户名或密码错误"},
		{"user/info.asp?id=10001", Form::xml, "UserInfo"},
		{"user/modify.asp?id=10001&nickname=%D0%A1%C3%F7&usersex=1&age=21", Form::text, "修改成功！"},
		{"ad/banner.asp", Form::html, "KEMBO"},
		{"ad/word.asp", Form::html, "<a href="},
		{"video/focus.asp", Form::xml, "VIDEOLISTS"},
		{"video/type.asp?type1=%D7%DB%BA%CF&type2=&page=1", Form::xml, "VideoLists"},
		{"video/search.asp?keyword=Night&page=1", Form::xml, "VideoLists"},
		{"video/dzsearch.asp?keyword=Night+Weekly+&page=1", Form::xml, "VideoLists"},
		{"video/introduce.asp?id=1", Form::html, "&amp;action=播放\" target=\"_blank\">播放</a>"},
		{"video/comment.asp?videoid=1&content=hello&commentKMID=10001", Form::text, "OK"},
		{"video/commentlist.asp?id=1&page=1", Form::xml, "Comments"},
		{"message/send.asp?senderid=10001&content=hi&receiverid=10002&title=无", Form::text, "发送成功！"},
		{"message/newmessage.asp?userKMID=10001", Form::xml, "MessageLists"},
		{"friend/add.asp?adderid=10001&addederid=10005", Form::text, "添加好友成功！"},
		{"friend/list.asp?adderid=10001", Form::xml, "FriendLists"},
		{"friend/del.asp?adderid=10001&addederid=10002", Form::text, "删除好友成功！"},
		{"user/AllUser.asp?page=1", Form::xml, "FriendLists"},
		{"user/UserOnline.asp?page=1", Form::xml, "FriendLists"},
		{"user/suser.asp?userNickName=小明&page=1", Form::xml, "FriendLists"},
		{"user/logout.asp?username=10002", Form::text, "OK"},
		{"site/", Form::html, "KEMBO"},
		{"site/club", Form::html, "俱乐部"},
		{"site/help", Form::html, "帮助"},
		{"site/play.asp?id=1", Form::html, "功夫小子"},
		{"site/service/editpassword.asp", Form::html, "修改密码"},
		{"site/service/cryptoguard.asp", Form::html, "申请密保"},
		{"site/service/forgetpassword.asp", Form::html, "忘记密码"},
	};
	for (const Case& c : cases)
	{
		// All rows share the same assertions, so the target is added to each failure message to
		// tell which row failed.
		SCOPED_TRACE(c.target);
		const Answer answer = get(c.target);
		EXPECT_EQ(answer.status, 200);
		EXPECT_NE(answer.contentType.find("charset=GBK"), std::string::npos) << answer.contentType;
		switch (c.form)
		{
		case Form::lines:
			EXPECT_EQ(joined(lines(answer)), c.expect);
			// The joined text no longer shows how the lines ended, so the end of the last line is
			// checked on the raw bytes.
			EXPECT_EQ(answer.body.substr(answer.body.size() - 2), "\r\n");
			break;
		case Form::text:
			EXPECT_EQ(utf8(answer), c.expect);
			break;
		case Form::xml:
		{
			// rfind() with position 0 can match only at the very start, which makes this and the
			// next check prefix tests: nothing may come before the XML declaration.
			EXPECT_EQ(answer.contentType.rfind("text/xml", 0), 0u);
			EXPECT_EQ(answer.body.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u);
			pugi::xml_document document;
			parse(answer, document);
			const pugi::xml_node root = document.document_element();
			EXPECT_STREQ(root.name(), c.expect);
			// The page count is found by its position, not its name, so putting another attribute
			// in front of it fails here.
			const pugi::xml_attribute second = root.first_attribute().next_attribute();
			// A missing attribute ends the whole test, so the rows after it are not tried.
			ASSERT_TRUE(second);
			EXPECT_GE(second.as_int(), 1);
			break;
		}
		case Form::html:
			EXPECT_EQ(answer.contentType.rfind("text/html", 0), 0u);
			// The page has to name its code page in its own markup as well as in the Content-Type
			// header checked above.
			EXPECT_NE(utf8(answer).find("charset=GBK"), std::string::npos);
			EXPECT_NE(utf8(answer).find(c.expect), std::string::npos) << utf8(answer);
			break;
		}
	}
}

TEST_F(RequestFormsTest, ListRecordsCarryWhatThePagesRead)
{
	login("10001", "xiaoming1");
	pugi::xml_document videos;
	parse(get("video/type.asp?type1=%D7%DB%BA%CF&type2=%B5%E7%D3%B0&page=1"), videos); // 综合 / 电影
	const auto records = videos.select_nodes("VideoLists/VideoList");
	ASSERT_EQ(records.size(), 2u);
	const pugi::xml_node record = records.first().node();
	// The children must come in exactly this order, since the loop walks from sibling to sibling
	// instead of looking names up. If a record is too short, pugixml yields a null node with an
	// empty name, which fails the comparison without a crash. Children after the fifth are not
	// looked at.
	const char* order[] = {"subject", "color", "title", "videoid", "url"};
	pugi::xml_node child = record.first_child();
	for (const char* name : order)
	{
		EXPECT_STREQ(child.name(), name);
		child = child.next_sibling();
	}
	const std::string url = record.child_value("url");
	// The address is built from the record's own id: videoid 7 would have to give the public root
	// followed by "media/7.mp4".
	EXPECT_EQ(url, server().publicRoot() + "media/" + record.child_value("videoid") + ".mp4");
	EXPECT_STREQ(record.child_value("subject"), "[mp4]");

	pugi::xml_document focus;
	parse(get("video/focus.asp"), focus);
	// Checks the shape of the first attribute only, four, two and two digits; whether they form a
	// real calendar date is not tested.
	EXPECT_TRUE(Poco::RegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(focus.document_element().first_attribute().value()));
	EXPECT_GE(focus.select_nodes("VIDEOLISTS/VideoList").size(), 1u);

	pugi::xml_document messages;
	parse(get("message/newmessage.asp?userKMID=10001"), messages);
	const auto ids = messages.select_nodes("MessageLists/MessageList/MessageId");
	ASSERT_EQ(ids.size(), 2u);
	// select_node() takes the first match, so this is the sender of the message listed first.
	EXPECT_STREQ(messages.select_node("MessageLists/MessageList/SenderNickName").node().child_value(), "Alice");
}

TEST_F(RequestFormsTest, UnknownPathsAndMethodsAreRefused)
{
	EXPECT_EQ(get("video/nothing.asp").status, 404);
	EXPECT_EQ(get("video/introduce.asp?id=999999").status, 404);
	// The path climbs out of the media directory towards the portal's own database file, which
	// must not be served.
	EXPECT_EQ(get("media/../portal.db").status, 404);
	EXPECT_EQ(get("media/1.flv").status, 404); // seeded without media
	// Paths are matched without regard to case, as on the original server.
	EXPECT_EQ(get("USER/alluser.ASP?page=1").status, 200);
	// "%zz" is not a valid percent escape, so the request is refused as malformed instead of being
	// looked up and answered with 404.
	EXPECT_EQ(get("video/%zz.asp").status, 400);
}

} // namespace
} // namespace kembo::portal::test

namespace kembo::portal::test {
namespace {

class Utf8PortalTest: public PortalFixture
{
protected:
	void configure(PortalSettings& settings) override { settings.codePage = "UTF-8"; }
};

// Compares raw bodies without utf8(), because the bytes on the wire are the point: with this code
// page they must equal the UTF-8 literals directly. The header, the XML declaration and the
// decoding of the query all have to follow the one setting.
TEST_F(Utf8PortalTest, AnotherCodePageIsUsedAndDeclaredThroughout)
{
	const Answer login = get("user/login.asp?username=10001&passwd=xiaoming1");
	EXPECT_EQ(login.contentType, "text/plain; charset=UTF-8");
	EXPECT_EQ(login.body, "OK\r\n小明\r\n10001\r\n");
	const Answer list = get("user/suser.asp?userNickName=%E5%B0%8F&page=1"); // 小 in UTF-8
	EXPECT_EQ(list.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
	EXPECT_NE(list.body.find("<NickName>小明</NickName>"), std::string::npos);
}

// Uses no fixture, since the constructor itself must throw and there is never a running server.
TEST(PortalServerTest, AnUnknownCodePageIsRefusedAtStart)
{
	PortalSettings settings;
	// The process id keeps test runs at the same time apart; a directory left by another run would
	// break the last check.
	settings.dataDir = Poco::Path::temp() + "kembo-portal-charset-" + std::to_string(Poco::Process::id());
	settings.port = 0;
	settings.media = false;
	settings.passwordIterations = 1000;
	settings.codePage = "NO-SUCH-CODE-PAGE";
	EXPECT_THROW(PortalServer server(settings), Poco::InvalidArgumentException);
	// The code page has to be refused before anything is created on disk.
	EXPECT_FALSE(Poco::File(settings.dataDir).exists());
}

} // namespace
} // namespace kembo::portal::test
