#include "shell/app/StartArguments.h"

#include <algorithm>
#include <cctype>

namespace kembo::client {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

} // namespace

bool StartArguments::hasSchemePrefix(const std::string& text)
{
    const std::string prefix = SchemePrefix;
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool StartArguments::isAutostart(const std::string& text)
{
    return equalsIgnoringCase(text, "autostart");
}

StartArguments StartArguments::parse(const std::vector<std::string>& arguments)
{
    StartArguments result;
    if (arguments.size() != 1)
        return result;
    const std::string& argument = arguments.front();
    if (isAutostart(argument))
        result.startHidden = true;
    else if (hasSchemePrefix(argument))
    {
        result.startLink = argument.substr(std::string(SchemePrefix).size());
        result.fromPage = true;
    }
    else
        result.startLink = argument;
    return result;
}

} // namespace kembo::client
