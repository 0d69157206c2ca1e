#pragma once

#include "service/EndpointTable.h"

#include <string>

namespace kembo::client {

/// The registration of a new user without the wizard: the checks of the
/// form in their order with their messages, and the registration request.
///
/// Holds a reference to the endpoint table, which must outlive it.
/// `registerUser` blocks on one web fetch and touches no shared state, so
/// it may run on a worker. Nothing throws.
class Registration
{
public:
    /// The option text of a province or city select that means none chosen.
    static constexpr const char* NoChoice = "请选择";
    static constexpr std::size_t MinPasswordCharacters = 6;

    struct Form
    {
        std::string email;
        std::string nickname;
        std::string password;
        std::string repeatedPassword;
        std::string province; ///< option text; NoChoice counts as empty
        std::string city;     ///< option text; NoChoice counts as empty
    };

    /// The first failing check, in the order they are made.
    enum class Check
    {
        Passed,
        EmptyEmail,      ///< "Email不能为空!"
        BadEmail,        ///< "非法的Email地址!"
        EmptyNickname,   ///< "昵称不能为空!"
        ShortPassword,   ///< "密码不能少于6位!"
        PasswordsDiffer  ///< "两次输入的密码不一致!"
    };

    struct Answer
    {
        enum class Kind
        {
            NoAnswer, ///< "与服务器连接失败！"
            Refused,  ///< `text` is the portal's line 2, shown as it came
            Accepted  ///< `text` is the new user number
        };
        Kind kind = Kind::NoAnswer;
        std::string text;
    };

    static constexpr const char* ServerFailedText = "与服务器连接失败！";

    explicit Registration(const EndpointTable& endpoints);

    static Check check(const Form& form);
    static const char* messageOf(Check check);

    /// At least 3 characters, an "@" whose first occurrence is neither the
    /// first nor the last character, and no space.
    static bool acceptableEmail(const std::string& email);

    /// A select's option text as a form value: NoChoice becomes empty.
    static std::string choice(const std::string& optionText);

    /// Sends the registration, every value form-encoded.
    Answer registerUser(const Form& form) const;

private:
    const EndpointTable& m_endpoints;
};

} // namespace kembo::client
