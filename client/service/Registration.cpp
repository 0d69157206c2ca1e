#include "service/Registration.h"

#include "service/FormEncoder.h"
#include "service/AnswerLines.h"
#include "service/WebFetch.h"

namespace kembo::client {

namespace {

std::size_t characterCount(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

} // namespace

Registration::Registration(const EndpointTable& endpoints) : m_endpoints(endpoints)
{
}

bool Registration::acceptableEmail(const std::string& email)
{
    const auto at = email.find('@');
    return characterCount(email) >= 3 && at != std::string::npos && at != 0 && at != email.size() - 1
        && email.find(' ') == std::string::npos;
}

Registration::Check Registration::check(const Form& form)
{
    if (form.email.empty())
        return Check::EmptyEmail;
    if (!acceptableEmail(form.email))
        return Check::BadEmail;
    if (form.nickname.empty())
        return Check::EmptyNickname;
    if (characterCount(form.password) < MinPasswordCharacters)
        return Check::ShortPassword;
    if (form.password != form.repeatedPassword)
        return Check::PasswordsDiffer;
    return Check::Passed;
}

const char* Registration::messageOf(Check check)
{
    switch (check) {
    case Check::EmptyEmail:
        return "Email不能为空!";
    case Check::BadEmail:
        return "非法的Email地址!";
    case Check::EmptyNickname:
        return "昵称不能为空!";
    case Check::ShortPassword:
        return "密码不能少于6位!";
    case Check::PasswordsDiffer:
        return "两次输入的密码不一致!";
    case Check::Passed:
        break;
    }
    return "";
}

std::string Registration::choice(const std::string& optionText)
{
    return optionText == NoChoice ? std::string() : optionText;
}

Registration::Answer Registration::registerUser(const Form& form) const
{
    const std::string address = m_endpoints.requestAddress(
        EndpointTable::UserRegisterUrl,
        {FormEncoder::encode(form.email), FormEncoder::encode(form.nickname), FormEncoder::encode(form.password),
         FormEncoder::encode(choice(form.province)), FormEncoder::encode(choice(form.city))});
    std::string body;
    WebFetch::fetch(address, body);
    if (body.empty())
        return {Answer::Kind::NoAnswer, {}};
    const auto lines = AnswerLines::split(body);
    const std::string second = lines.size() > 1 ? lines[1] : std::string();
    if (!lines.empty() && lines[0] == "OK")
        return {Answer::Kind::Accepted, second};
    return {Answer::Kind::Refused, second};
}

} // namespace kembo::client
