// Fixed page size, page counts in the root's second attribute, and the page
// number the client puts last in the address.
#include "PortalFixture.h"

namespace kembo::portal::test {
namespace {

class PagingTest: public PortalFixture
{
protected:
	struct Seen
	{
		std::string page;
		int pageCount;
		std::string records;
		std::size_t rows;
		std::string firstId;
	};

	Seen list(const std::string& target, const char* root, const char* record, const char* id)
	{
		pugi::xml_document document;
		parse(get(target), document);
		const pugi::xml_node node = document.document_element();
		EXPECT_STREQ(node.name(), root);
		const auto rows = node.select_nodes(record);
		return {node.attribute("PAGE").value(), node.first_attribute().next_attribute().as_int(),
		        node.attribute("RECORDCOUNTS").value(), rows.size(), rows.empty() ? "" : rows.first().node().child_value(id)};
	}
};

TEST_F(PagingTest, VideoListsArePagedByEight)
{
	// 综合 holds ten videos, newest first: 10..3 on page 1, 2..1 on page 2.
	const std::string base = "video/type.asp?type1=%D7%DB%BA%CF&type2=&page=";
	struct Case
	{
		std::string page;
		std::string shownPage;
		std::size_t rows;
		std::string firstId;
	} cases[] = {
		{"1", "1", 8, "10"}, {"2", "2", 2, "2"}, {"3", "2", 2, "2"}, {"0", "1", 8, "10"}, {"x", "1", 8, "10"}, {"", "1", 8, "10"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE("page=" + c.page);
		const Seen seen = list(base + c.page, "VideoLists", "VideoList", "videoid");
		EXPECT_EQ(seen.page, c.shownPage);
		EXPECT_EQ(seen.pageCount, 2);
		EXPECT_EQ(seen.records, "10");
		EXPECT_EQ(seen.rows, c.rows);
		EXPECT_EQ(seen.firstId, c.firstId);
	}
	// A second-level category narrows the list; the other tabs have one page of five.
	EXPECT_EQ(list("video/type.asp?type1=%D0%C2%CE%C5&type2=&page=1", "VideoLists", "VideoList", "videoid").rows, 5u); // 新闻
	EXPECT_EQ(list("video/type.asp?type1=%D0%C2%CE%C5&type2=%CC%E5%D3%FD&page=1", "VideoLists", "VideoList", "title").firstId, "足球之夜"); // 体育
}

TEST_F(PagingTest, EmptyListsStillHaveOnePage)
{
	for (const std::string target : {"video/type.asp?type1=nothing&type2=&page=1", "video/search.asp?keyword=zzzz&page=1",
	                                 "video/dzsearch.asp?keyword=&page=1", "video/commentlist.asp?id=20&page=1"})
	{
		SCOPED_TRACE(target);
		pugi::xml_document document;
		parse(get(target), document);
		const pugi::xml_node root = document.document_element();
		EXPECT_STREQ(root.attribute("PAGETOTAL").value(), "1");
		EXPECT_STREQ(root.attribute("RECORDCOUNTS").value(), "0");
		EXPECT_TRUE(root.first_child().empty());
	}
}

TEST_F(PagingTest, CommentsAndUsersArePagedToo)
{
	const Seen first = list("video/commentlist.asp?id=1&page=1", "Comments", "Comment", "Content");
	EXPECT_EQ(first.pageCount, 2);
	EXPECT_EQ(first.records, "12");
	EXPECT_EQ(first.rows, 8u);
	EXPECT_EQ(first.firstId, "Second page of comments starts here."); // newest first
	EXPECT_EQ(list("video/commentlist.asp?id=1&page=2", "Comments", "Comment", "Content").rows, 4u);

	for (int i = 0; i < 4; ++i) registerUser("p" + std::to_string(i) + "@example.com", "page", "123456");
	const Seen users = list("user/AllUser.asp?page=2", "FriendLists", "FriendList", "KMID");
	EXPECT_EQ(users.pageCount, 2);
	EXPECT_EQ(users.records, "9");
	EXPECT_EQ(users.firstId, "10009");
	EXPECT_EQ(list("user/suser.asp?userNickName=page&page=1", "FriendLists", "FriendList", "KMID").records, "4");
	// Registration logs the new users in from here.
	EXPECT_EQ(list("user/UserOnline.asp?page=1", "FriendLists", "FriendList", "KMID").records, "4");
}

} // namespace
} // namespace kembo::portal::test
