// Text from requests is data: Chinese survives the GBK round trip, and SQL
// metacharacters, markup and control characters come back as inert text.
#include "PortalFixture.h"

namespace kembo::portal::test {
namespace {

// Each piece aims at a different layer: the quote and bracket at an SQL literal, the tags at
// markup, "&amp;" at escaping done twice or undone once too often, "%", "_" and the backslash at
// LIKE patterns, and the Chinese at the code page.
const std::string hostile = "x'); DROP TABLE users; -- <script>alert(\"1\")</script> &amp; %_\\ 中文";

class TextSafetyTest: public PortalFixture
{
protected:
	// The base has to run first, because login() needs the portal it sets up.
	void SetUp() override
	{
		PortalFixture::SetUp();
		login("10001", "xiaoming1");
	}

	// Fetches an XML answer and returns the text of the first node matching the path. The parser
	// has resolved the entities by then, so the result can be compared with the text as it was
	// sent. No match gives an empty string, which fails a comparison with real text.
	std::string field(const std::string& target, const std::string& xpath)
	{
		pugi::xml_document document;
		parse(get(target), document);
		return document.select_node(xpath.c_str()).node().child_value();
	}
};

TEST_F(TextSafetyTest, ChineseNicknameKeywordAndCommentRoundTripInGbk)
{
	const std::string kmid = registerUser("gbk@example.com", "张三丰", "123456");
	EXPECT_EQ(login(kmid, "123456"), (std::vector<std::string>{"OK", "张三丰", kmid}));
	// The login answer is GBK on the wire, not UTF-8.
	EXPECT_NE(get("user/login.asp?username=" + kmid + "&passwd=123456").body.find(codec().fromUtf8("张三丰")), std::string::npos);
	EXPECT_EQ(field("user/info.asp?id=" + kmid, "UserInfo/User/NickName"), "张三丰");
	// Two of the three characters are enough: the user search matches part of a nickname.
	EXPECT_EQ(field("user/suser.asp?userNickName=" + formEncode("三丰") + "&page=1", "FriendLists/FriendList/NickName"), "张三丰");

	EXPECT_EQ(field("video/search.asp?keyword=" + formEncode("长城") + "&page=1", "VideoLists/VideoList/title"), "长城");
	// The second word matches no title, yet the video is found, so one matching word of several
	// suffices here.
	EXPECT_EQ(field("video/dzsearch.asp?keyword=" + formEncode("长城 不存在 ") + "&page=1", "VideoLists/VideoList/title"), "长城");

	// Form-encoding sends a line break as "%0D%0A", so it arrives as a line break.
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=2&content=" + formEncode("好看！\r\n第二行 with Latin") + "&commentKMID=10001")), "OK");
	EXPECT_EQ(field("video/commentlist.asp?id=2&page=1", "Comments/Comment/Content"), "好看！\r\n第二行 with Latin");
}

TEST_F(TextSafetyTest, UnencodedUtf8InTheAddressIsUnderstoodToo)
{
	// The client puts the nickname of a user search into the address as typed.
	EXPECT_EQ(field("user/suser.asp?userNickName=韩梅&page=1", "FriendLists/FriendList/NickName"), "韩梅梅");
}

TEST_F(TextSafetyTest, MetacharactersAndMarkupInEveryFieldAreStoredAndReturnedInert)
{
	const std::string email = "o'b\"<b>&%_\\@x.com";
	const std::string nickname = "'<b>\"&%_;--";
	const std::string place = "<i>'x\"&</i>";
	const std::string password = "p'; --<b>&%_\\";
	const auto answer = lines(get("user/register.asp?Email=" + formEncode(email) + "&NickName=" + formEncode(nickname) +
	                              "&password=" + formEncode(password) + "&Province=" + formEncode(place) + "&City=" + formEncode(place)));
	// The size is settled before the indexing below. The second line is the new id after "OK" and
	// the reason after "ERROR", which is why it is printed on failure.
	ASSERT_EQ(answer.size(), 2u);
	ASSERT_EQ(answer[0], "OK") << answer[1];
	const std::string kmid = answer[1];
	EXPECT_EQ(login(kmid, password).at(0), "OK");
	EXPECT_EQ(field("user/info.asp?id=" + kmid, "UserInfo/User/NickName"), nickname);
	EXPECT_EQ(field("user/info.asp?id=" + kmid, "UserInfo/User/Province"), place);
	EXPECT_EQ(field("user/info.asp?id=" + kmid, "UserInfo/User/City"), place);
	// The new nickname contains "%_" literally. If the two worked as LIKE wildcards, they would
	// match every nickname that is not empty, and the first record could be another user's.
	EXPECT_EQ(field("user/suser.asp?userNickName=" + formEncode("%_") + "&page=1", "FriendLists/FriendList/NickName"), nickname);

	EXPECT_EQ(utf8(get("user/modify.asp?id=" + kmid + "&nickname=" + formEncode("<a href='x'>&") + "&usersex=1&age=5")), "修改成功！");
	EXPECT_EQ(field("user/info.asp?id=" + kmid, "UserInfo/User/NickName"), "<a href='x'>&");

	EXPECT_EQ(utf8(get("video/comment.asp?videoid=3&content=" + formEncode(hostile) + "&commentKMID=" + kmid)), "OK");
	EXPECT_EQ(field("video/commentlist.asp?id=3&page=1", "Comments/Comment/Content"), hostile);
	// The comment list has to show the nickname set by the modify request above, escaped in this
	// document as well.
	EXPECT_EQ(field("video/commentlist.asp?id=3&page=1", "Comments/Comment/NickName"), "<a href='x'>&");

	EXPECT_EQ(utf8(get("message/send.asp?senderid=" + kmid + "&content=" + formEncode(hostile) + "&receiverid=" + kmid + "&title=" + formEncode("<t>'&"))), "发送成功！");
	EXPECT_EQ(field("message/newmessage.asp?userKMID=" + kmid, "MessageLists/MessageList/Content"), hostile);
	// Sent a second time so that a message is waiting for the title check, whether or not the
	// fetch above used up the first one.
	EXPECT_EQ(utf8(get("message/send.asp?senderid=" + kmid + "&content=x&receiverid=" + kmid + "&title=" + formEncode("<t>'&"))), "发送成功！");
	EXPECT_EQ(field("message/newmessage.asp?userKMID=" + kmid, "MessageLists/MessageList/Title"), "<t>'&");

	// Wildcards and quotes in keywords match only themselves.
	pugi::xml_document none;
	// As a wildcard, "%" would match every title; as plain text it matches none.
	parse(get("video/search.asp?keyword=" + formEncode("%") + "&page=1"), none);
	EXPECT_TRUE(none.select_nodes("VideoLists/VideoList").empty());
	// If the quote ended the SQL literal, the OR would be true for every row and the list would
	// not be empty.
	parse(get("video/type.asp?type1=" + formEncode("' OR 1=1 --") + "&type2=&page=1"), none);
	EXPECT_TRUE(none.select_nodes("VideoLists/VideoList").empty());

	// Nothing was dropped or rewritten.
	EXPECT_EQ(login("10002", "alice123").at(0), "OK");
	EXPECT_EQ(field("user/AllUser.asp?page=1", "FriendLists/FriendList/NickName"), "小明");
	EXPECT_EQ(field("video/focus.asp", "VIDEOLISTS/VideoList/videoid"), "1");
}

// XML 1.0 does not allow the characters 01, 1B and 00, even as references. Each comes back as one
// space, and the NUL does not cut the text short: the "d" after it must survive.
TEST_F(TextSafetyTest, ControlCharactersNeverBreakTheDocument)
{
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=a%01b%1Bc%00d&commentKMID=10001")), "OK");
	EXPECT_EQ(field("video/commentlist.asp?id=1&page=1", "Comments/Comment/Content"), "a b c d");
}

// Puts the texts straight into the database, so nothing on the request path can have altered them
// and the pages have to do the escaping themselves.
TEST_F(TextSafetyTest, CatalogueTextIsEscapedInHtmlPages)
{
	PortalDatabase::Video video;
	video.type1 = "综合";
	video.type2 = "<b>";
	video.title = "<script>alert('t')</script>";
	// Starts with a quote and a bracket, which would close an attribute and its tag if the text
	// were placed there unescaped.
	video.intro = "\"><img src=x onerror=alert(1)>";
	video.ext = "flv";
	const auto id = std::to_string(server().database().addVideo(video));
	for (const std::string& target : {"video/introduce.asp?id=" + id, "site/play.asp?id=" + id})
	{
		SCOPED_TRACE(target);
		const std::string page = utf8(get(target));
		EXPECT_EQ(page.find("<script>"), std::string::npos);
		EXPECT_EQ(page.find("<img src=x"), std::string::npos);
		// The title has to be visible in escaped form; a page that simply left it out would pass
		// the two checks above.
		EXPECT_NE(page.find("&lt;script&gt;alert(&#39;t&#39;)&lt;/script&gt;"), std::string::npos);
	}
}

TEST_F(TextSafetyTest, OverlongTextsAreRefusedWithReadableAnswers)
{
	// The length that counts is in bytes of the code page: 1 + 255 * 2 = 511 in GBK, while the
	// same text takes 1 + 255 * 3 = 766 bytes in UTF-8.
	const std::string comment511 = std::string(1, 'a') + [] { std::string s; for (int i = 0; i < 255; ++i) s += "中"; return s; }();
	ASSERT_EQ(codec().byteLength(comment511), 511u);
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=" + formEncode(comment511) + "&commentKMID=10001")), "OK");
	// One more byte makes 512, which a comment may not reach; a message, tested below, may have
	// 512 and is refused at 513.
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=" + formEncode(comment511 + "b") + "&commentKMID=10001")), "最多只能发送512字节的留言");
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=1&content=&commentKMID=10001")), "评论内容不能为空！");
	EXPECT_EQ(utf8(get("video/comment.asp?videoid=999&content=x&commentKMID=10001")), "该视频不存在！");

	const std::string message512 = std::string(512, 'm');
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=" + message512 + "&receiverid=10002&title=x")), "发送成功！");
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=" + message512 + "m&receiverid=10002&title=x")), "最多只能发送512字节的信息");
	EXPECT_EQ(utf8(get("message/send.asp?senderid=10001&content=x&receiverid=99999&title=x")), "接收者不存在！");

	// One byte above the 32 that a nickname may have.
	const std::string nickname33(33, 'n');
	EXPECT_EQ(lines(get("user/register.asp?Email=l%40x&NickName=" + nickname33 + "&password=123456&Province=&City=")),
	          (std::vector<std::string>{"ERROR", "昵称不能超过32个字节!"}));
}

} // namespace
} // namespace kembo::portal::test
