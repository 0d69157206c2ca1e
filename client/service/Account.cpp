#include "service/Account.h"

#include "service/AccountFile.h"
#include "service/AnswerLines.h"
#include "service/FormEncoder.h"
#include "service/ListFile.h"
#include "service/WebFetch.h"

#include <pugixml.hpp>

namespace kembo::client {

Account::Account(const EndpointTable& endpoints, LoginIdentity& identity, ClientSettings& settings,
                 std::string programFolder)
    : m_endpoints(endpoints), m_identity(identity), m_settings(settings),
      m_programFolder(std::move(programFolder))
{
}

int Account::loginRequest(const std::string& account, const std::string& password)
{
    const std::string address = m_endpoints.requestAddress(
        EndpointTable::UserLoginUrl, {FormEncoder::encode(account), FormEncoder::encode(password)});
    std::string body;
    WebFetch::fetch(address, body);
    if (body.empty())
        return NoAnswer;
    const auto lines = AnswerLines::split(body);
    if (lines.empty() || lines[0] != "OK")
        return Refused;
    m_identity.displayName = lines.size() > 1 ? lines[1] : std::string();
    m_identity.kmid = lines.size() > 2 ? lines[2] : std::string();
    m_identity.password = password;
    return Accepted;
}

Account::Outcome Account::typedLogin(const std::string& account, const std::string& password,
                                     bool autoLogin)
{
    m_settings.autoLogin = autoLogin ? 1 : 0;
    m_settings.save(m_programFolder);
    if (account.empty())
        return Outcome::EmptyAccount;
    if (password.empty())
        return Outcome::EmptyPassword;
    switch (loginRequest(account, password)) {
    case NoAnswer:
        return Outcome::NoAnswer;
    case Refused:
        return Outcome::Refused;
    default:
        AccountFile::write(m_programFolder, account, password);
        return Outcome::Accepted;
    }
}

const char* Account::messageOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::EmptyAccount:
        return EmptyAccountText;
    case Outcome::EmptyPassword:
        return EmptyPasswordText;
    case Outcome::NoAnswer:
        return ServerFailedText;
    case Outcome::Refused:
        return RefusedText;
    case Outcome::Accepted:
        break;
    }
    return "";
}

void Account::guestLogin()
{
    m_identity.displayName = LoginIdentity::GuestName;
    m_identity.kmid = "0";
    m_identity.password.clear();
    loginRequest("0", "");
}

bool Account::autoLogin()
{
    const auto stored = AccountFile::read(m_programFolder);
    if (stored.account.empty()) {
        loginRequest("0", "");
        return false;
    }
    const int result = loginRequest(stored.account, stored.password);
    if (result == Accepted && stored.clearText)
        AccountFile::write(m_programFolder, stored.account, stored.password);
    return result != Refused;
}

void Account::logout()
{
    std::string ignored;
    WebFetch::fetch(logoutAddress(), ignored);
}

std::string Account::logoutAddress() const
{
    return m_endpoints.requestAddress(EndpointTable::UserLogoutUrl, {m_identity.kmid});
}

bool Account::fetchUserInfo(const std::string& kmid) const
{
    std::string body;
    // The number may come from a page's command: encoded, it can only be a value.
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::UserInfoUrl, {FormEncoder::encode(kmid)}), body);
    const std::string path = m_programFolder + "XML/UserInfo.xml";
    pugi::xml_document answer;
    if (!ListFile::parse(body, answer))
        return false;
    ListFile::saveFetchedList(body, path, "UserInfo");
    // What the page will show is the saved file, which an answer the list
    // routine refuses leaves as an earlier fetch wrote it.
    pugi::xml_document saved;
    return ListFile::load(path, saved) &&
           ListFile::innerText(saved.select_node("UserInfo/User/KMID").node()) == kmid;
}

bool Account::maySaveUserInfo(const std::string& shownKmid, bool ownFlag) const
{
    return ownFlag && shownKmid == m_identity.kmid;
}

std::string Account::modifyUserInfo(const std::string& nickname, const std::string& sexOption,
                                    const std::string& age) const
{
    const std::string sex = sexOption == "男" ? "1" : "2";
    std::string answer;
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::ModifyUserInfoUrl,
                                               {m_identity.kmid, FormEncoder::encode(nickname), sex,
                                                FormEncoder::encode(age)}),
                    answer);
    return answer;
}

} // namespace kembo::client
