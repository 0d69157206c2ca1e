#pragma once

#include <array>
#include <string>
#include <vector>

namespace kembo::client {

/// The portal's addresses: "XML/URL.INI" in the program folder, section
/// "URL", read once at start-up, each key with a built-in default, each value
/// cut to 1023 characters. Relative templates are appended to "RootUrl";
/// absolute ones are complete addresses. The built-in defaults point at the
/// demo portal on 127.0.0.1:8890.
///
/// Load before sharing; afterwards the table is only read, from any thread.
/// Nothing throws.
class EndpointTable
{
public:
    /// In the order the keys are read.
    enum Key
    {
        RootUrl,
        UserLoginUrl,
        UserLogoutUrl,
        UserRegisterUrl,
        UserInfoUrl,
        ModifyUserInfoUrl,
        EditUserPswUrl,
        ProtectUserPswUrl,
        ForgetPasswordUrl,
        PicAdUrl,
        TxtAdUrl,
        TodayFocusUrl,
        VideoTypeUrl,
        VideoSearchUrl,
        VideoIntroduceUrl,
        VideoRecommentUrl,
        SendCommentUrl,
        GetCommentUrl,
        SendMessageUrl,
        GetMessageUrl,
        AddFriendUrl,
        ListFriendUrl,
        DeleteFriendUrl,
        AllUsersUrl,
        UsersOnline,
        SubscribeSearchUrl,
        KeyCount
    };

    static constexpr const char* DefaultRootUrl = "http://127.0.0.1:8890/";
    static constexpr const char* DefaultMainSite = "http://127.0.0.1:8890/site/";
    /// The user search by nickname: built in, not in the file.
    static constexpr const char* UserSearchTemplate = "user/suser.asp?userNickName=%s&page=%s";

    /// Every key at its default.
    EndpointTable();

    static std::string path(const std::string& programFolder);

    /// Reads every key from the file, each with its default.
    void load(const std::string& programFolder);

    static const char* keyName(Key key);
    static bool isAbsolute(Key key);

    /// The held value of a key.
    const std::string& endpoint(Key key) const { return m_values[key]; }

    /// "RootUrl" + the filled template; for absolute keys the filled template
    /// alone. Values go in as they are given: a value that a person typed
    /// must have gone through `FormEncoder::encode` first.
    std::string requestAddress(Key key, const std::vector<std::string>& values = {}) const;

    /// "RootUrl" + a relative template of the caller's (the user search).
    std::string requestAddress(const std::string& relativeTemplate,
                               const std::vector<std::string>& values = {}) const;

    /// Replaces the "%s" of a template by the values in order ("%%" gives
    /// "%"); placeholders beyond the values become empty, values beyond the
    /// placeholders are ignored, any other '%' is kept as it is.
    static std::string fill(const std::string& pattern, const std::vector<std::string>& values);

    /// The same as `FormEncoder::encode`, which new code calls.
    static std::string formEncode(const std::string& text);

private:
    std::array<std::string, KeyCount> m_values;
};

} // namespace kembo::client
