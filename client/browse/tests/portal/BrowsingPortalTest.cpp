#include "service/tests/LoopbackServer.h"
#include "service/tests/TempFolder.h"
#include "service/tests/DemoPortal.h"
#include "service/tests/PortalRequestLog.h"

#include "service/ListFile.h"
#include "profile/Profile.h"
#include "browse/ListAddress.h"
#include "browse/ListFetch.h"
#include "browse/PagingState.h"
#include "service/WebFetch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::TempFolder;

namespace {

/// The demo portal (no media) on a free loopback port, its request log
/// read through a channel of our own, and a program folder pointing at it.
class BrowsingPortalTest : public ::testing::Test
{
protected:
    BrowsingPortalTest()
    {
        kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl",
                                              m_portal.root());
        m_endpoints.load(m_folder.path());
    }

    /// The portal-relative request targets logged so far ("GET /video/...").
    std::vector<std::string> requests() const { return m_log.lines(); }

    int load(const std::string& address) { return ListFetch::run(address, m_folder.path(), 0); }

    std::string savedRoot(const char* attribute) const
    {
        pugi::xml_document document;
        document.load_file((m_folder.path() + ListFetch::VideoList).c_str());
        return document.child("VideoLists").attribute(attribute).as_string();
    }
    std::size_t savedRecords() const
    {
        pugi::xml_document document;
        document.load_file((m_folder.path() + ListFetch::VideoList).c_str());
        return document.select_nodes("VideoLists/VideoList").size();
    }
    std::string firstSaved(const char* element) const
    {
        pugi::xml_document document;
        document.load_file((m_folder.path() + ListFetch::VideoList).c_str());
        return document.select_node("VideoLists/VideoList").node().child(element).text().as_string();
    }

    kembo::client::test::PortalRequestLog m_log;
    TempFolder m_folder;
    kembo::client::test::DemoPortal m_portal;
    EndpointTable m_endpoints;
};

} // namespace

TEST_F(BrowsingPortalTest, TheFirstTabLoadsTwoPagesOfItsCategory)
{
    PagingState paging;
    paging.startList(false);
    const int count = load(ListAddress::forTab(m_endpoints, "综合"));
    ASSERT_GT(count, 0);
    paging.setPageCount(count);
    EXPECT_EQ(paging.label(), "1/2 ");
    EXPECT_EQ(savedRecords(), 8u);
    EXPECT_EQ(firstSaved("type1"), "综合");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], "GET /video/type.asp?type1=%D7%DB%BA%CF&type2=&page=1");
}

TEST_F(BrowsingPortalTest, ACategoryCarriesItsSecondLevel)
{
    ASSERT_GT(load(ListAddress::forCategory(m_endpoints, "综合", "电影")), 0);
    ASSERT_GT(savedRecords(), 0u);
    EXPECT_EQ(firstSaved("type1"), "综合");
    EXPECT_EQ(firstSaved("type2"), "电影");
}

TEST_F(BrowsingPortalTest, ASearchPagesByItsLastNumberOnly)
{
    PagingState paging;
    std::string address = ListAddress::forSearch(m_endpoints, "示例视频");
    paging.startList(false);
    paging.setPageCount(load(address));
    ASSERT_GE(paging.pageCount(), 3); // 25 records, 8 a page
    EXPECT_EQ(savedRoot("RECORDCOUNTS"), "25");

    EXPECT_FALSE(paging.turn(PagingState::Button::Previous));
    EXPECT_FALSE(paging.turn(PagingState::Button::First));
    ASSERT_TRUE(paging.turn(PagingState::Button::Next));
    address = ListAddress::withPage(address, paging.currentPage());
    paging.setPageCount(load(address));
    ASSERT_TRUE(paging.turn(PagingState::Button::Last));
    address = ListAddress::withPage(address, paging.currentPage());
    paging.setPageCount(load(address));
    EXPECT_EQ(savedRoot("PAGE"), std::to_string(paging.pageCount()));
    EXPECT_FALSE(paging.turn(PagingState::Button::Next));
    EXPECT_FALSE(paging.turn(PagingState::Button::Last));
    EXPECT_EQ(paging.label(), std::to_string(paging.pageCount()) + "/" + std::to_string(paging.pageCount()) + " ");

    const std::string stem = "GET /video/search.asp?keyword=%CA%BE%C0%FD%CA%D3%C6%B5&page=";
    const std::vector<std::string> expected{stem + "1", stem + "2", stem + std::to_string(paging.pageCount())};
    EXPECT_EQ(requests(), expected);
}

TEST_F(BrowsingPortalTest, TheRequestLogHidesPasswords)
{
    std::string ignored;
    kembo::client::WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::UserLoginUrl, {"10001", "xiaoming1"}),
                                   ignored);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0], "GET /user/login.asp?username=10001&passwd=***");
}

TEST(ListFetch, AFailedOrEmptyAnswerShowsNothingNew)
{
    LoopbackServer server;
    TempFolder folder;
    const std::string kept = "<VideoLists PAGE=\"1\" PAGETOTAL=\"3\" RECORDCOUNTS=\"1\"><VideoList/></VideoLists>";
    ASSERT_TRUE(ListFile::saveFetchedList(kept, folder.path() + ListFetch::VideoList, "VideoLists"));
    server.answer("/broken", LoopbackServer::Reply{200, "<VideoLists PAGE=", "text/xml"});
    server.answer("/error", LoopbackServer::Reply{500, "", "text/plain"});
    for (const char* path : {"broken", "error", "not-there"})
        EXPECT_EQ(ListFetch::run(server.root() + path, folder.path(), 0), 0) << path;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((folder.path() + ListFetch::VideoList).c_str()));
    EXPECT_STREQ(document.child("VideoLists").attribute("PAGETOTAL").value(), "3");

    // A list of no pages parses and is saved, but counts as nothing to show.
    server.answer("/zero", LoopbackServer::Reply{200, "<VideoLists PAGE=\"0\" PAGETOTAL=\"0\" RECORDCOUNTS=\"0\"/>",
                                                 "text/xml"});
    EXPECT_EQ(ListFetch::run(server.root() + "zero", folder.path(), 0), 0);
    server.answer("/other-root", LoopbackServer::Reply{200, "<Other/>", "text/xml"});
    EXPECT_EQ(ListFetch::run(server.root() + "other-root", folder.path(), 0), 0);
}
