#include "PortalFixture.h"

#include "codec/Codec.h"
#include "service/Account.h"
#include "service/AccountFile.h"
#include "service/AtomicFile.h"
#include "service/DebugTrace.h"
#include "service/PasswordProtector.h"
#include "service/QuitLogout.h"

#include <sys/stat.h>

using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::PortalFixture;
using kembo::client::test::TempFolder;
using kembo::platform::Codec;

namespace {

class AccountTest : public PortalFixture
{
protected:
    void SetUp() override
    {
        PortalFixture::SetUp();
        // Accounts: "ming" with password "p w&d" and the guest "0".
        m_server.answer("/user/login.asp", [this](const std::string& target) {
            LoopbackServer::Reply reply;
            if (!m_scripted.empty())
                reply.body = m_scripted;
            else if (target.find("username=ming&passwd=p+w%26d") != std::string::npos)
                reply.body = Codec("GBK").fromUtf8("OK\r\n小明\r\n1001\r\n");
            else if (target.find("username=0&passwd=") != std::string::npos)
                reply.body = Codec("GBK").fromUtf8("OK\r\n游客\r\n0\r\n");
            else
                reply.body = "ERROR\r\n";
            return reply;
        });
        m_server.answer("/user/logout.asp", LoopbackServer::Reply{});
    }

    std::string accountFileBytes() const
    {
        std::string bytes;
        AtomicFile::read(AccountFile::path(m_folder.path()), bytes);
        return bytes;
    }

    std::string m_scripted;
    LoginIdentity m_identity;
    ClientSettings m_settings;
    Account m_account{m_endpoints, m_identity, m_settings, m_folder.path()};
};

} // namespace

TEST_F(AccountTest, LoginAnswersAreParsedByTheirLines)
{
    struct Case
    {
        const char* body;
        int result;
        const char* name;
        const char* kmid;
    };
    const Case cases[] = {
        {"OK\r\nA\r\n5\r\n", Account::Accepted, "A", "5"},
        {"\r\n\r\nOK\r\n\r\nB\r\n\r\n6", Account::Accepted, "B", "6"},
        {"OK", Account::Accepted, "", ""},
        {"ok\r\nA\r\n5", Account::Refused, "keep", "keep"},
        {"NO\r\nOK", Account::Refused, "keep", "keep"},
        {"OK\nA\n5", Account::Refused, "keep", "keep"},
    };
    for (const auto& c : cases) {
        m_scripted = c.body;
        m_identity = {"keep", "keep", "old"};
        EXPECT_EQ(m_account.loginRequest("x", "pw"), c.result) << c.body;
        EXPECT_EQ(m_identity.displayName, c.name) << c.body;
        EXPECT_EQ(m_identity.kmid, c.kmid) << c.body;
        EXPECT_EQ(m_identity.password, c.result == Account::Accepted ? "pw" : "old") << c.body;
    }
    m_server.answer("/user/login.asp", [](const std::string&) {
        LoopbackServer::Reply reply;
        reply.status = 500;
        reply.body = "OK\r\nX\r\n1";
        return reply;
    });
    EXPECT_EQ(m_account.loginRequest("x", "pw"), Account::NoAnswer);
}

TEST_F(AccountTest, AccountAndPasswordAreFormEncodedSoTheyCannotChangeTheRequest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a b&c", "/user/login.asp?username=a+b%26c&passwd=p+w%26d"},
        {"a#b", "/user/login.asp?username=a%23b&passwd=p+w%26d"},
        {"a&type=1", "/user/login.asp?username=a%26type%3D1&passwd=p+w%26d"},
        {"中国", "/user/login.asp?username=%D6%D0%B9%FA&passwd=p+w%26d"},
    };
    for (const auto& [account, target] : cases) {
        EXPECT_EQ(m_account.loginRequest(account, "p w&d"), Account::Refused) << account;
        ASSERT_FALSE(targets().empty());
        EXPECT_EQ(targets().back(), target);
    }
}

TEST_F(AccountTest, TypedLoginChecksFieldsAndStoresTheAutoLoginChoice)
{
    EXPECT_EQ(m_account.typedLogin("", "x", false), Account::Outcome::EmptyAccount);
    EXPECT_EQ(ClientSettings::load(m_folder.path()).autoLogin, 0);
    EXPECT_EQ(m_account.typedLogin("ming", "", true), Account::Outcome::EmptyPassword);
    EXPECT_EQ(ClientSettings::load(m_folder.path()).autoLogin, 1);
    EXPECT_EQ(m_account.typedLogin("ming", "wrong", true), Account::Outcome::Refused);
    EXPECT_TRUE(targets().size() == 1);
    EXPECT_TRUE(accountFileBytes().empty());
    EXPECT_STREQ(Account::messageOf(Account::Outcome::Refused), "提示：用户名或密码错误，请重新输入");
    EXPECT_STREQ(Account::messageOf(Account::Outcome::EmptyAccount), "帐号不能为空");
}

TEST_F(AccountTest, UnreachableServerIsNoAnswerAndLeavesTheFile)
{
    kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl",
                                          "http://127.0.0.1:1/");
    m_endpoints.load(m_folder.path());
    EXPECT_EQ(m_account.typedLogin("ming", "p w&d", true), Account::Outcome::NoAnswer);
    EXPECT_STREQ(Account::messageOf(Account::Outcome::NoAnswer), "与服务器连接失败！");
    EXPECT_TRUE(accountFileBytes().empty());
}

TEST_F(AccountTest, AcceptedLoginWritesTheAccountFileWithAProtectedPassword)
{
    DebugTrace::setFile(m_folder.path() + "Debug.txt");
    ASSERT_EQ(m_account.typedLogin("ming", "p w&d", true), Account::Outcome::Accepted);
    DebugTrace::setFile({});
    EXPECT_EQ(m_identity.displayName, "小明");
    EXPECT_EQ(m_identity.kmid, "1001");

    const std::string bytes = accountFileBytes();
    ASSERT_EQ(bytes.size(), AccountFile::FileSize);
    EXPECT_EQ(std::string(bytes.data(), 5), std::string("ming\0", 5));
    EXPECT_EQ(bytes.compare(256, 5, PasswordProtector::Prefix), 0);
    EXPECT_EQ(bytes.find("p w&d"), std::string::npos);
    EXPECT_EQ(bytes.back(), '\0');

    std::string trace;
    AtomicFile::read(m_folder.path() + "Debug.txt", trace);
    EXPECT_NE(trace.find("passwd=******"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("p+w%26d"), std::string::npos);

    const auto record = AccountFile::read(m_folder.path());
    EXPECT_EQ(record.account, "ming");
    EXPECT_EQ(record.password, "p w&d");
    EXPECT_FALSE(record.clearText);

    struct stat key {};
    ASSERT_EQ(::stat(PasswordProtector::keyPath().c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat((m_config.path() + "config/kembo").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    struct stat file {};
    ASSERT_EQ(::stat(AccountFile::path(m_folder.path()).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0077, 0u);
}

TEST_F(AccountTest, ClearTextFileIsReadAndRewrittenProtectedAtTheNextLogin)
{
    std::string bytes(AccountFile::FileSize, '\0');
    bytes.replace(0, 4, "ming");
    bytes.replace(256, 5, "p w&d");
    ASSERT_TRUE(AtomicFile::write(AccountFile::path(m_folder.path()), bytes));
    const auto before = AccountFile::read(m_folder.path());
    EXPECT_EQ(before.password, "p w&d");
    EXPECT_TRUE(before.clearText);

    EXPECT_TRUE(m_account.autoLogin());
    EXPECT_EQ(m_identity.kmid, "1001");
    EXPECT_EQ(accountFileBytes().find("p w&d"), std::string::npos);
    const auto after = AccountFile::read(m_folder.path());
    EXPECT_EQ(after.account, "ming");
    EXPECT_EQ(after.password, "p w&d");
    EXPECT_FALSE(after.clearText);
}

TEST_F(AccountTest, ProtectedFieldOpensOnlyForItsAccountAndUser)
{
    ASSERT_TRUE(AccountFile::write(m_folder.path(), "中文号", "secret"));
    EXPECT_EQ(AccountFile::read(m_folder.path()).account, "中文号");
    EXPECT_EQ(AccountFile::read(m_folder.path()).password, "secret");

    std::string bytes = accountFileBytes();
    bytes.replace(0, 6, std::string("other\0", 6));
    ASSERT_TRUE(AtomicFile::write(AccountFile::path(m_folder.path()), bytes));
    EXPECT_NE(AccountFile::read(m_folder.path()).password, "secret");

    ASSERT_TRUE(AccountFile::write(m_folder.path(), "ming", "secret"));
    TempFolder otherUser;
    ::setenv("XDG_CONFIG_HOME", otherUser.path().c_str(), 1);
    EXPECT_NE(AccountFile::read(m_folder.path()).password, "secret");
}

TEST_F(AccountTest, ShortOrMissingFileIsAnEmptyRecord)
{
    EXPECT_TRUE(AccountFile::read(m_folder.path()).account.empty());
    ASSERT_TRUE(AtomicFile::write(AccountFile::path(m_folder.path()), std::string(51199, 'a')));
    const auto record = AccountFile::read(m_folder.path());
    EXPECT_TRUE(record.account.empty());
    EXPECT_TRUE(record.password.empty());
}

TEST_F(AccountTest, LongAccountIsCutBeforeByte256AtACharacter)
{
    std::string account;
    for (int i = 0; i < 200; ++i)
        account += "中";
    ASSERT_TRUE(AccountFile::write(m_folder.path(), account, "x"));
    const auto record = AccountFile::read(m_folder.path());
    EXPECT_EQ(record.account, account.substr(0, 127 * 3));
    EXPECT_EQ(record.password, "x");
}

TEST_F(AccountTest, AutoLoginWithoutStoredAccountSendsTheGuestRequest)
{
    EXPECT_FALSE(m_account.autoLogin());
    ASSERT_EQ(targets().size(), 1u);
    EXPECT_EQ(targets()[0], "/user/login.asp?username=0&passwd=");
}

TEST_F(AccountTest, AutoLoginIsFalseOnlyOnARefusal)
{
    ASSERT_TRUE(AccountFile::write(m_folder.path(), "ming", "wrong"));
    EXPECT_FALSE(m_account.autoLogin());
    ASSERT_TRUE(AccountFile::write(m_folder.path(), "ming", "p w&d"));
    EXPECT_TRUE(m_account.autoLogin());
    EXPECT_EQ(m_identity.displayName, "小明");
    kembo::platform::Profile::writeString(EndpointTable::path(m_folder.path()), "URL", "RootUrl",
                                          "http://127.0.0.1:1/");
    m_endpoints.load(m_folder.path());
    EXPECT_TRUE(m_account.autoLogin());
    EXPECT_EQ(m_identity.kmid, "1001");
}

TEST_F(AccountTest, GuestLoginAndLogout)
{
    m_account.guestLogin();
    EXPECT_TRUE(m_identity.isGuest());
    EXPECT_EQ(m_identity.kmid, "0");
    EXPECT_TRUE(m_identity.password.empty());
    m_identity.kmid = "1001";
    m_account.logout();
    ASSERT_EQ(targets().size(), 2u);
    EXPECT_EQ(targets()[0], "/user/login.asp?username=0&passwd=");
    EXPECT_EQ(targets()[1], "/user/logout.asp?username=1001");
}

TEST_F(AccountTest, QuitLogoutIsSentOffThreadAndWaitedFor)
{
    struct Case
    {
        const char* name;
        bool stall;
    };
    for (const Case& c : {Case{"answering portal", false}, Case{"stalled portal", true}})
    {
        SCOPED_TRACE(c.name);
        LoopbackServer::Reply reply;
        reply.body = "OK";
        reply.stall = c.stall; // headers, then silence: the body never comes
        m_server.answer("/user/logout.asp", reply);
        const std::size_t before = targets().size();
        m_identity.kmid = "1001";
        QuitLogout logout;
        logout.start(m_account.logoutAddress());
        logout.start(m_account.logoutAddress()); // one request per quit
        logout.wait(); // returns within the bound even when the portal never answers
        const auto seen = targets();
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), "/user/logout.asp?username=1001");
    }
}

TEST_F(AccountTest, UserInformationIsFetchedSavedAndModified)
{
    LoopbackServer::Reply info;
    info.body = Codec("GBK").fromUtf8("<UserInfo id=\"1002\" sex=\"1\"><nickname>小红</nickname></UserInfo>");
    m_server.answer("/user/info.asp", info);
    m_account.fetchUserInfo("1002");
    std::string saved;
    ASSERT_TRUE(AtomicFile::read(m_folder.path() + "XML/UserInfo.xml", saved));
    EXPECT_NE(saved.find("<nickname>小红</nickname>"), std::string::npos);

    info.status = 500;
    m_server.answer("/user/info.asp", info);
    m_account.fetchUserInfo("1003");
    std::string after;
    AtomicFile::read(m_folder.path() + "XML/UserInfo.xml", after);
    EXPECT_EQ(after, saved);

    m_identity.kmid = "1001";
    EXPECT_TRUE(m_account.maySaveUserInfo("1001", true));
    EXPECT_FALSE(m_account.maySaveUserInfo("1002", true));
    EXPECT_FALSE(m_account.maySaveUserInfo("1001", false));

    LoopbackServer::Reply modified;
    modified.body = Codec("GBK").fromUtf8("修改成功");
    m_server.answer("/user/modify.asp", modified);
    EXPECT_EQ(m_account.modifyUserInfo("小 明", "男", "20"), "修改成功");
    EXPECT_EQ(m_account.modifyUserInfo("x#", "女", "21&id=7"), "修改成功");
    const auto seen = targets();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], "/user/modify.asp?id=1001&nickname=%D0%A1+%C3%F7&usersex=1&age=20");
    EXPECT_EQ(seen[3], "/user/modify.asp?id=1001&nickname=x%23&usersex=2&age=21%26id%3D7");
}
