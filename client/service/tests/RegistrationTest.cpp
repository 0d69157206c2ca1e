#include "PortalFixture.h"

#include "codec/Codec.h"
#include "service/Registration.h"

using namespace kembo::client;
using kembo::client::test::LoopbackServer;
using kembo::client::test::PortalFixture;

TEST(RegistrationTest, ChecksComeInTheirOrderWithTheirMessages)
{
    using Check = Registration::Check;
    struct Case
    {
        Registration::Form form;
        Check expected;
        const char* message;
    };
    const Case cases[] = {
        {{"", "", "", "x", "", ""}, Check::EmptyEmail, "Email不能为空!"},
        {{"a@", "", "", "", "", ""}, Check::BadEmail, "非法的Email地址!"},
        {{"@ab", "n", "secret1", "secret1", "", ""}, Check::BadEmail, "非法的Email地址!"},
        {{"ab@", "n", "secret1", "secret1", "", ""}, Check::BadEmail, "非法的Email地址!"},
        {{"a b@c", "n", "secret1", "secret1", "", ""}, Check::BadEmail, "非法的Email地址!"},
        {{"nomail", "n", "secret1", "secret1", "", ""}, Check::BadEmail, "非法的Email地址!"},
        {{"a@b", "", "", "", "", ""}, Check::EmptyNickname, "昵称不能为空!"},
        {{"a@b", "n", "12345", "12345", "", ""}, Check::ShortPassword, "密码不能少于6位!"},
        {{"a@b", "n", "密码五个字", "密码五个字", "", ""}, Check::ShortPassword, "密码不能少于6位!"},
        {{"a@b", "n", "123456", "123457", "", ""}, Check::PasswordsDiffer, "两次输入的密码不一致!"},
        {{"a@b", "n", "123456", "123456", "", ""}, Check::Passed, ""},
        {{"中@国", "小明", "六个字的密码", "六个字的密码", "", ""}, Check::Passed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.email + " / " + c.form.password);
        EXPECT_EQ(Registration::check(c.form), c.expected);
        EXPECT_STREQ(Registration::messageOf(Registration::check(c.form)), c.message);
    }
}

class RegistrationRequestTest : public PortalFixture
{
};

TEST_F(RegistrationRequestTest, EveryValueIsFormEncodedAndTheAnswerRead)
{
    struct Case
    {
        std::string body;
        Registration::Answer::Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"OK\r\n10042\r\n", Registration::Answer::Kind::Accepted, "10042"},
        {"\r\nOK\r\n\r\n10043", Registration::Answer::Kind::Accepted, "10043"},
        {"ERROR\r\n该Email已经注册过了!\r\n", Registration::Answer::Kind::Refused, "该Email已经注册过了!"},
        {"", Registration::Answer::Kind::NoAnswer, ""},
    };
    const Registration registration(m_endpoints);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        m_server.answer("/user/register.asp", LoopbackServer::Reply{200, kembo::platform::Codec("GBK").fromUtf8(c.body)});
        const auto answer = registration.registerUser({"a&b@c.d", "小 明", "p#ss=1", "p#ss=1", "请选择", "请选择"});
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.text, c.text);
    }
    EXPECT_EQ(targets().back(),
              "/user/register.asp?Email=a%26b%40c%2Ed&NickName=%D0%A1+%C3%F7&password=p%23ss%3D1&Province=&City=");
}
