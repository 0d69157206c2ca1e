#include "browse/ListAddress.h"
#include "browse/PagingState.h"

#include <gtest/gtest.h>

using namespace kembo::client;
using Button = PagingState::Button;

TEST(PagingState, LabelHasItsTrailingSpace)
{
    PagingState paging;
    EXPECT_EQ(paging.label(), "1/1 ");
    paging.setPageCount(2);
    EXPECT_EQ(paging.label(), "1/2 ");
}

TEST(PagingState, ButtonsMoveOnlyWhereThereIsSomewhereToGo)
{
    struct Case
    {
        int current, count;
        Button button;
        bool moves;
        int after;
    };
    const Case cases[] = {
        {1, 4, Button::First, false, 1},   {1, 4, Button::Previous, false, 1}, {1, 4, Button::Next, true, 2},
        {1, 4, Button::Last, true, 4},     {3, 4, Button::First, true, 1},     {3, 4, Button::Previous, true, 2},
        {4, 4, Button::Next, false, 4},    {4, 4, Button::Last, false, 4},     {1, 1, Button::Next, false, 1},
        {1, 1, Button::Last, false, 1},    {2, 4, Button::Next, true, 3},
    };
    for (const Case& c : cases)
    {
        PagingState paging;
        paging.setPageCount(c.count);
        for (int page = 1; page < c.current; ++page)
            ASSERT_TRUE(paging.turn(Button::Next));
        EXPECT_EQ(paging.turn(c.button), c.moves) << c.current << "/" << c.count << " button " << int(c.button);
        EXPECT_EQ(paging.currentPage(), c.after) << c.current << "/" << c.count << " button " << int(c.button);
    }
}

TEST(PagingState, APageBeyondAShorterCountCountsAsTheLast)
{
    PagingState paging;
    paging.setPageCount(5);
    paging.turn(Button::Last);
    paging.setPageCount(2); // a shorter list finished later
    EXPECT_FALSE(paging.turn(Button::Next));
    EXPECT_TRUE(paging.turn(Button::Previous));
    EXPECT_EQ(paging.currentPage(), 4);
}

TEST(PagingState, LocalViewsAndNewListsStartOnPageOne)
{
    PagingState paging;
    paging.setPageCount(3);
    paging.turn(Button::Last);
    paging.startList(true);
    EXPECT_EQ(paging.currentPage(), 1);
    EXPECT_TRUE(paging.bookLayout());
    EXPECT_EQ(paging.pageCount(), 3);
    paging.resetToSinglePage();
    EXPECT_EQ(paging.label(), "1/1 ");
    EXPECT_FALSE(paging.turn(Button::Next));
}

TEST(ListAddress, PagingReplacesOnlyTheNumberAfterTheLastEquals)
{
    const struct
    {
        const char* address;
        int page;
        const char* expected;
    } cases[] = {
        {"http://h/video/search.asp?keyword=%D6%D0%B9%FA&page=1", 3, "http://h/video/search.asp?keyword=%D6%D0%B9%FA&page=3"},
        {"http://h/video/type.asp?type1=a&type2=&page=12", 2, "http://h/video/type.asp?type1=a&type2=&page=2"},
        {"http://h/x?page=", 7, "http://h/x?page=7"},
        {"http://h/nothing", 2, "http://h/nothing2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListAddress::withPage(c.address, c.page), c.expected);
}

TEST(ListAddress, EveryValueIsFormEncodedAndSpacesLeaveOnlyTheTitle)
{
    EndpointTable endpoints;
    const std::string root = endpoints.endpoint(EndpointTable::RootUrl);
    // 综合 in GBK is D7 DB BA CF.
    EXPECT_EQ(ListAddress::forTab(endpoints, "综合"), root + "video/type.asp?type1=%D7%DB%BA%CF&type2=&page=1");
    EXPECT_EQ(ListAddress::forCategory(endpoints, " 综 合 ", "a b&c"),
              root + "video/type.asp?type1=%D7%DB%BA%CF&type2=a+b%26c&page=1");
    EXPECT_EQ(ListAddress::forSearch(endpoints, "x#y"), root + "video/search.asp?keyword=x%23y&page=1");
    EXPECT_EQ(ListAddress::forSearch(endpoints, ""), root + "video/search.asp?keyword=&page=1");
    EXPECT_EQ(ListAddress::forSubscription(endpoints, "a b"), root + "video/dzsearch.asp?keyword=a+b&page=1");
}
