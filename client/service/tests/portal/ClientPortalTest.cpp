#include "../TempFolder.h"

#include "PasswordHash.h"
#include "PortalServer.h"
#include "browse/ListDocuments.h"
#include "profile/Profile.h"
#include "service/Account.h"
#include "service/AccountFile.h"
#include "service/AtomicFile.h"
#include "service/FormEncoder.h"
#include "service/MessageStore.h"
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
    EXPECT_GT(ListDocuments::saveFetchedList(body, m_folder.path() + "XML/FriendList.xml", "FriendLists"), 0)
        << body;
    body.clear();
    ASSERT_EQ(WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::VideoSearchUrl,
                                                         {FormEncoder::encode(""), "1"}),
                              body),
              200);
    ListDocuments::saveFetchedList(body, m_folder.path() + "XML/Video.xml", "VideoLists");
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
        EXPECT_EQ(savedText(MessageStore::BatchList, "MessageLists/MessageList/Content"), typed);
    }
}
