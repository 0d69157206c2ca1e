#include "jobs/StateLine.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <limits>
#include <sstream>

namespace kembo::engine {

namespace {

// Plain decimal digits only: a sign or a value beyond 64 bits is damage.
bool parseLength(const std::string& word, std::uint64_t& value)
{
    if (word.empty())
        return false;
    value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : word)
    {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

bool isUri(const std::string& text)
{
    try
    {
        Poco::URI uri(text);
        return true;
    }
    catch (const Poco::SyntaxException&)
    {
        return false;
    }
}

} // namespace

std::string StateLine::encode() const
{
    std::string line = sourceUrl;
    line += ' ';
    line += effectiveUrl;
    line += ' ';
    line += std::to_string(totalLength);
    line += multiple ? " 1 " : " 0 ";
    line += segmentMap;
    return line;
}

StateLine StateLine::decode(const std::string& line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto damaged = [&text]() { return Poco::SyntaxException("Job decode", text); };

    std::istringstream words(text);
    StateLine state;
    std::string length;
    std::string flag;
    if (!(words >> state.sourceUrl >> state.effectiveUrl >> length >> flag))
        throw damaged();
    if (!isUri(state.effectiveUrl) || !parseLength(length, state.totalLength))
        throw damaged();
    if (flag != "0" && flag != "1")
        throw damaged();
    state.multiple = flag == "1";
    if (!(words >> state.segmentMap) && state.multiple)
        throw damaged();
    return state;
}

} // namespace kembo::engine
