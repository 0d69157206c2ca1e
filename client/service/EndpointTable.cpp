#include "service/EndpointTable.h"

#include "service/FormEncoder.h"
#include "service/WideProfile.h"

namespace kembo::client {

namespace {

struct Entry
{
    const char* name;
    std::string defaultValue;
    bool absolute;
};

const std::array<Entry, EndpointTable::KeyCount>& entries()
{
    const std::string site = EndpointTable::DefaultMainSite;
    static const std::array<Entry, EndpointTable::KeyCount> table = {{
        {"RootUrl", EndpointTable::DefaultRootUrl, false},
        {"UserLoginUrl", "user/login.asp?username=%s&passwd=%s", false},
        {"UserLogoutUrl", "user/logout.asp?username=%s", false},
        {"UserRegisterUrl",
         "user/register.asp?Email=%s&NickName=%s&password=%s&Province=%s&City=%s", false},
        {"UserInfoUrl", "user/info.asp?id=%s", false},
        {"ModifyUserInfoUrl", "user/modify.asp?id=%s&nickname=%s&usersex=%s&age=%s", false},
        {"EditUserPswUrl", site + "service/editpassword.asp", true},
        {"ProtectUserPswUrl", site + "service/cryptoguard.asp", true},
        {"ForgetPasswordUrl", site + "service/forgetpassword.asp", true},
        {"PicAdUrl", "ad/banner.asp", false},
        {"TxtAdUrl", "ad/word.asp", false},
        {"TodayFocusUrl", "video/focus.asp", false},
        {"VideoTypeUrl", "video/type.asp?type1=%s&type2=%s&page=%s", false},
        {"VideoSearchUrl", "video/search.asp?keyword=%s&page=%s", false},
        {"VideoIntroduceUrl", "video/introduce.asp?id=%s", false},
        {"VideoRecommentUrl", site + "play.asp?id=%s", true},
        {"SendCommentUrl", "video/comment.asp?videoid=%s&content=%s&commentKMID=%s", false},
        {"GetCommentUrl", "video/commentlist.asp?id=%s&page=%s", false},
        {"SendMessageUrl", "message/send.asp?senderid=%s&content=%s&receiverid=%s&title=无", false},
        {"GetMessageUrl", "message/newmessage.asp?userKMID=%s", false},
        {"AddFriendUrl", "friend/add.asp?adderid=%s&addederid=%s", false},
        {"ListFriendUrl", "friend/list.asp?adderid=%s", false},
        {"DeleteFriendUrl", "friend/del.asp?adderid=%s&addederid=%s", false},
        {"AllUsersUrl", "user/AllUser.asp?page=%s", false},
        {"UsersOnline", "user/UserOnline.asp?page=%s", false},
        {"SubscribeSearchUrl", "video/dzsearch.asp?keyword=%s&page=%s", false},
    }};
    return table;
}

} // namespace

EndpointTable::EndpointTable()
{
    for (int key = 0; key < KeyCount; ++key)
        m_values[key] = entries()[key].defaultValue;
}

std::string EndpointTable::path(const std::string& programFolder)
{
    return programFolder + "XML/URL.INI";
}

void EndpointTable::load(const std::string& programFolder)
{
    const std::string file = path(programFolder);
    for (int key = 0; key < KeyCount; ++key) {
        m_values[key] =
            WideProfile::getString(file, "URL", entries()[key].name, entries()[key].defaultValue);
    }
}

const char* EndpointTable::keyName(Key key)
{
    return entries()[key].name;
}

bool EndpointTable::isAbsolute(Key key)
{
    return entries()[key].absolute;
}

std::string EndpointTable::requestAddress(Key key, const std::vector<std::string>& values) const
{
    if (isAbsolute(key))
        return fill(m_values[key], values);
    return requestAddress(m_values[key], values);
}

std::string EndpointTable::requestAddress(const std::string& relativeTemplate,
                                          const std::vector<std::string>& values) const
{
    return m_values[RootUrl] + fill(relativeTemplate, values);
}

std::string EndpointTable::fill(const std::string& pattern, const std::vector<std::string>& values)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool directive = pattern[i] == '%' && i + 1 < pattern.size();
        if (directive && pattern[i + 1] == 's') {
            if (next < values.size())
                out += values[next];
            ++next;
            ++i;
        } else if (directive && pattern[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string EndpointTable::formEncode(const std::string& text)
{
    return FormEncoder::encode(text);
}

} // namespace kembo::client
