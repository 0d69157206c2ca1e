#include "PortalFixture.h"

#include "codec/Codec.h"
#include "service/CommentBoard.h"

using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::PortalFixture;

TEST(CommentBoardTest, PagingStopsAtBothEnds)
{
    struct Case
    {
        int page;
        int count;
        bool next;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {1, 2, false, std::nullopt}, {1, 2, true, 2},  {2, 2, true, std::nullopt}, {2, 2, false, 1},
        {1, 1, true, std::nullopt},  {5, 3, false, 3}, {1, 0, true, std::nullopt}, {3, 0, false, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommentBoard::turn(c.page, c.count, c.next), c.expected)
            << c.page << "/" << c.count << (c.next ? " next" : " previous");
}

class CommentSendTest : public PortalFixture
{
};

TEST_F(CommentSendTest, AnOkWithBlanksAroundItIsAcceptedAnythingElseShownAsItCame)
{
    const CommentBoard board(m_endpoints, m_folder.path());
    const std::pair<const char*, CommentBoard::SendResult::Kind> cases[] = {
        {"OK", CommentBoard::SendResult::Kind::Accepted},
        {" \r\nOK \r\n", CommentBoard::SendResult::Kind::Accepted},
        {"ok", CommentBoard::SendResult::Kind::Refused},
        {"请先登录后再发表评论！", CommentBoard::SendResult::Kind::Refused},
        {"", CommentBoard::SendResult::Kind::Refused},
    };
    for (const auto& [body, kind] : cases) {
        m_server.answer("/video/comment.asp", LoopbackServer::Reply{200, kembo::platform::Codec("GBK").fromUtf8(body)});
        const auto result = board.send("7", "a b\nc", "10001");
        EXPECT_EQ(result.kind, kind) << body;
        if (kind == CommentBoard::SendResult::Kind::Refused)
            EXPECT_EQ(result.answer, body);
    }
    EXPECT_EQ(targets().back(), "/video/comment.asp?videoid=7&content=a+b%0D%0Ac&commentKMID=10001");
}
