#include "../TempFolder.h"

#include "PasswordHash.h"
#include "PortalServer.h"
#include "service/ListFile.h"
#include "profile/Profile.h"
#include "service/Account.h"
#include "service/AccountFile.h"
#include "service/AtomicFile.h"
#include "service/CommentBoard.h"
#include "service/FriendDirectory.h"
#include "service/FormEncoder.h"
#include "service/MessageStore.h"
#include "service/Registration.h"
#include "service/WebFetch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>

using namespace kembo::client;
using kembo::client::test::TempFolder;

namespace {

/// The demo portal in this process on a free loopback port, seeded without
/// media, and a program folder whose endpoint table points at it.
class ClientPortalTest : public ::testing::Test
{
protected:
    ClientPortalTest()
    {
        ::setenv("XDG_CONFIG_HOME", (m_config.path() + "config").c_str(), 1);
        kembo::portal::PortalSettings settings;
        settings.dataDir = m_portalData.path() + "portal";
        settings.port = 0;
        settings.media = false;
        settings.passwordIterations = 1000;
        m_portal = std::make_unique<kembo::portal::PortalServer>(settings);
        m_portal->start();
        kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl",
                                              m_portal->publicRoot());
        m_endpoints.load(m_folder.path());
    }

    /// The text of the first node of `xpath` in a file of the program folder.
    std::string savedText(const std::string& relativeName, const char* xpath) const
    {
        pugi::xml_document document;
        if (!document.load_file((m_folder.path() + relativeName).c_str()))
            return "(does not load)";
        return document.select_node(xpath).node().text().as_string();
    }

    TempFolder m_folder;
    TempFolder m_config;
    TempFolder m_portalData;
    std::unique_ptr<kembo::portal::PortalServer> m_portal;
    EndpointTable m_endpoints;
    LoginIdentity m_identity;
    ClientSettings m_settings;
    Account m_account{m_endpoints, m_identity, m_settings, m_folder.path()};
};

} // namespace

TEST_F(ClientPortalTest, LoginsAgreeWithThePortal)
{
    EXPECT_EQ(m_account.typedLogin("xiaoming@example.com", "wrong-password", true), Account::Outcome::Refused);
    ASSERT_EQ(m_account.typedLogin("xiaoming@example.com", "xiaoming1", true), Account::Outcome::Accepted);
    EXPECT_EQ(m_identity.displayName, "小明");
    EXPECT_FALSE(m_identity.kmid.empty());
    EXPECT_EQ(AccountFile::read(m_folder.path()).password, "xiaoming1");

    m_identity = {};
    EXPECT_TRUE(m_account.autoLogin());
    EXPECT_EQ(m_identity.displayName, "小明");
    m_account.guestLogin();
    EXPECT_EQ(m_identity.kmid, "0");
    m_account.logout();
}

TEST_F(ClientPortalTest, MessagesTravelFromSenderToStore)
{
    ASSERT_EQ(m_account.typedLogin("alice@example.com", "alice123", false), Account::Outcome::Accepted);
    const std::string alice = m_identity.kmid;
    ASSERT_EQ(m_account.typedLogin("xiaoming@example.com", "xiaoming1", false), Account::Outcome::Accepted);
    const std::string ming = m_identity.kmid;

    MessageStore store(m_endpoints, m_folder.path());
    EXPECT_GT(store.fetchNewMessages(ming), 0);
    const auto answer = store.sendMessage(ming, alice, "明天 见 & bye");
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->empty());

    ASSERT_EQ(m_account.typedLogin("alice@example.com", "alice123", false), Account::Outcome::Accepted);
    TempFolder aliceFolder;
    MessageStore aliceStore(m_endpoints, aliceFolder.path());
    EXPECT_GT(aliceStore.fetchNewMessages(alice), 0);
    std::string saved;
    ASSERT_TRUE(kembo::client::AtomicFile::read(aliceFolder.path() + MessageStore::StoreList, saved));
    EXPECT_NE(saved.find("明天 见 &amp; bye"), std::string::npos) << saved;
}

TEST_F(ClientPortalTest, FetchedListsCarryTheirPageCounts)
{
    std::string body;
    ASSERT_EQ(WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::AllUsersUrl, {"1"}), body), 200);
    EXPECT_GT(ListFile::saveFetchedList(body, m_folder.path() + "XML/FriendList.xml", "FriendLists"), 0)
        << body;
    body.clear();
    ASSERT_EQ(WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::VideoSearchUrl,
                                                         {FormEncoder::encode(""), "1"}),
                              body),
              200);
    ListFile::saveFetchedList(body, m_folder.path() + "XML/Video.xml", "VideoLists");
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() + "XML/Video.xml")) << body;
}

TEST_F(ClientPortalTest, TypedValuesArriveExactlyAsTyped)
{
    for (const std::string typed : {"a#b", "a&type=1", "a b", "中国"}) {
        SCOPED_TRACE(typed);
        kembo::portal::PortalDatabase::User user;
        user.email = typed + "@example.com";
        user.nickname = "typist";
        user.password = kembo::portal::PasswordHash::make("secret1", 1000);
        const std::optional<Poco::Int64> added = m_portal->database().addUser(user);
        ASSERT_TRUE(added);
        const std::string kmid = std::to_string(*added);
        ASSERT_EQ(m_account.typedLogin(user.email, "secret1", false), Account::Outcome::Accepted);
        EXPECT_EQ(m_identity.kmid, kmid);

        EXPECT_EQ(m_account.modifyUserInfo(typed, "男", "20"), "修改成功！");
        m_account.fetchUserInfo(kmid);
        EXPECT_EQ(savedText("XML/UserInfo.xml", "UserInfo/User/NickName"), typed);

        MessageStore store(m_endpoints, m_folder.path());
        EXPECT_EQ(store.sendMessage(kmid, kmid, typed), "发送成功！");
        EXPECT_EQ(store.fetchNewMessages(kmid), 1);
        EXPECT_EQ(savedText(MessageStore::StoreList, "MessageLists/MessageList[last()]/Content"), typed);
    }
}

TEST_F(ClientPortalTest, LineBreaksAndAmpersandsOfAMessageArriveAsTyped)
{
    ASSERT_EQ(m_account.typedLogin("xiaoming@example.com", "xiaoming1", false), Account::Outcome::Accepted);
    const std::string ming = m_identity.kmid;
    MessageStore store(m_endpoints, m_folder.path());
    store.fetchNewMessages(ming); // the seeded ones
    // A Qt edit holds a lone LF; it goes out as CR LF ("%0D%0A"), never as "+".
    EXPECT_EQ(store.sendMessage(ming, ming, "第一行\n第二行 & 3+4"), "发送成功！");
    EXPECT_EQ(store.fetchNewMessages(ming), 1);
    // The saved document holds the CR LF; reading XML folds it into a LF.
    EXPECT_EQ(savedText(MessageStore::StoreList, "MessageLists/MessageList[last()]/Content"), "第一行\n第二行 & 3+4");
}

TEST_F(ClientPortalTest, FriendListsSearchAndActions)
{
    FriendDirectory friends(m_endpoints, m_folder.path());
    ASSERT_EQ(m_account.typedLogin("10001", "xiaoming1", false), Account::Outcome::Accepted);
    EXPECT_EQ(friends.fetchList(friends.listAddress(FriendDirectory::List::OwnFriends, "10001")), 1);
    const auto friendIds = [&] {
        pugi::xml_document document;
        document.load_file((m_folder.path() + FriendDirectory::FriendList).c_str());
        std::string ids;
        for (const auto& node : document.select_nodes("FriendLists/FriendList/KMID"))
            ids += std::string(node.node().text().as_string()) + " ";
        return ids;
    };
    EXPECT_EQ(friendIds(), "10002 10003 ");

    EXPECT_GE(friends.fetchList(friends.listAddress(FriendDirectory::List::AllUsers, "")), 1);
    EXPECT_GE(friends.fetchList(friends.listAddress(FriendDirectory::List::OnlineUsers, "")), 1);
    EXPECT_EQ(friends.fetchList(friends.listAddress(FriendDirectory::List::Search, "韩梅")), 1);
    EXPECT_EQ(friendIds(), "10004 ");
    // Typed text can only ever be the nickname searched for.
    EXPECT_EQ(friends.fetchList(friends.listAddress(FriendDirectory::List::Search, "韩梅&page=2")), 1);
    EXPECT_EQ(friendIds(), "");
    EXPECT_EQ(friends.listAddress(FriendDirectory::List::Search, "a b&c"),
              m_portal->publicRoot() + "user/suser.asp?userNickName=a+b%26c&page=1");

    EXPECT_EQ(friends.addFriend("10001", "10004"), "添加好友成功！");
    friends.fetchList(friends.listAddress(FriendDirectory::List::OwnFriends, "10001"));
    EXPECT_EQ(friendIds(), "10002 10003 10004 ");
    EXPECT_EQ(friends.deleteFriend("10001", "10004"), "删除好友成功！");
    friends.fetchList(friends.listAddress(FriendDirectory::List::OwnFriends, "10001"));
    EXPECT_EQ(friendIds(), "10002 10003 ");
}

TEST_F(ClientPortalTest, RegistrationGivesANewNumberOnceAnAddressIsFree)
{
    Registration registration(m_endpoints);
    const Registration::Form form{"neu@example.com", "新用户 & co", "secret1", "secret1", "广东", "请选择"};
    const auto first = registration.registerUser(form);
    ASSERT_EQ(first.kind, Registration::Answer::Kind::Accepted) << first.text;
    EXPECT_EQ(first.text, "10006");
    m_account.fetchUserInfo(first.text);
    EXPECT_EQ(savedText("XML/UserInfo.xml", "UserInfo/User/NickName"), "新用户 & co");
    EXPECT_EQ(savedText("XML/UserInfo.xml", "UserInfo/User/Province"), "广东");
    EXPECT_EQ(savedText("XML/UserInfo.xml", "UserInfo/User/City"), "");

    const auto again = registration.registerUser(form);
    EXPECT_EQ(again.kind, Registration::Answer::Kind::Refused);
    EXPECT_EQ(again.text, "该Email已经注册过了!");
}

TEST_F(ClientPortalTest, CommentsPageAndTakeChineseTextWithLineBreaks)
{
    CommentBoard board(m_endpoints, m_folder.path());
    const std::string first = board.firstPageAddress("1");
    EXPECT_EQ(first, m_portal->publicRoot() + "video/commentlist.asp?id=1&page=1");
    EXPECT_EQ(board.load(first), 2);
    pugi::xml_document page;
    page.load_file((m_folder.path() + CommentBoard::CommentList).c_str());
    EXPECT_EQ(page.select_nodes("Comments/Comment").size(), 8u);

    const auto sent = board.send("1", "好看！\n第二行 & 100%", "0");
    EXPECT_EQ(sent.kind, CommentBoard::SendResult::Kind::Accepted) << sent.answer;
    EXPECT_EQ(board.load(first), 2);
    EXPECT_EQ(savedText(CommentBoard::CommentList, "Comments/Comment/Content"), "好看！\n第二行 & 100%");

    // 511 bytes pass (255 Chinese characters and one letter), 512 do not.
    std::string text;
    for (int i = 0; i < 255; ++i)
        text += "评";
    EXPECT_EQ(board.send("2", text + "a", "0").kind, CommentBoard::SendResult::Kind::Accepted);
    EXPECT_EQ(board.send("2", text + "ab", "0").kind, CommentBoard::SendResult::Kind::TooLong);
    const auto refused = board.send("2", "", "0");
    EXPECT_EQ(refused.kind, CommentBoard::SendResult::Kind::Refused);
    EXPECT_FALSE(refused.answer.empty());
}
