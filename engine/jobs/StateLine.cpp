#include "jobs/StateLine.h"

#include "jobs/UncheckedRanges.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <limits>
#include <sstream>

namespace kembo::engine {

namespace {

const std::string WrittenName = "written";
const std::string EntityTagName = "etag";
const std::string LastModifiedName = "modified";
const std::string LengthName = "length";
const std::string KnownLength = "known";
const std::string UncheckedName = "unchecked";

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

void appendAttribute(std::string& line, const std::string& name, const std::string& value)
{
    line += ' ';
    line += name;
    line += '=';
    Poco::URI::encode(value, "=", line);
}

// Fills the attribute `name` of `state` from its encoded value; false when
// the value is damaged.
bool takeAttribute(StateLine& state, const std::string& name, const std::string& encoded)
{
    std::string value;
    try
    {
        Poco::URI::decode(encoded, value);
    }
    catch (const Poco::SyntaxException&)
    {
        return false;
    }
    if (name == WrittenName)
    {
        std::uint64_t written = 0;
        if (!parseLength(value, written))
            return false;
        state.written = written;
    }
    else if (name == EntityTagName)
        state.entityTag = value;
    else if (name == LastModifiedName)
        state.lastModified = value;
    else if (name == LengthName)
    {
        if (value != KnownLength)
            return false;
        state.markLengthIsReal = state.totalLength == StateLine::NoLength;
    }
    else if (name == UncheckedName)
    {
        if (value.empty() || !UncheckedRanges::parse(value, state.totalLength))
            return false;
        state.unchecked = value;
    }
    return true;
}

bool attributesAgree(const StateLine& state)
{
    if (!state.entityTag.empty() && !state.lastModified.empty())
        return false;
    return !state.written || !state.lengthKnown() || *state.written <= state.totalLength;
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
    if (written)
        appendAttribute(line, WrittenName, std::to_string(*written));
    if (!entityTag.empty())
        appendAttribute(line, EntityTagName, entityTag);
    else if (!lastModified.empty())
        appendAttribute(line, LastModifiedName, lastModified);
    if (markLengthIsReal && totalLength == NoLength)
        appendAttribute(line, LengthName, KnownLength);
    if (!unchecked.empty())
        appendAttribute(line, UncheckedName, unchecked);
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
    bool sawAttribute = false;
    std::string word;
    while (words >> word)
    {
        const auto equals = word.find('=');
        if (equals == std::string::npos)
        {
            // The map text comes first and has no '='.
            if (!state.segmentMap.empty() || sawAttribute)
                throw damaged();
            state.segmentMap = word;
            continue;
        }
        const std::string name = word.substr(0, equals);
        if (!takeAttribute(state, name, word.substr(equals + 1)))
            throw damaged();
        sawAttribute = true;
    }
    if (state.multiple && state.segmentMap.empty())
        throw damaged();
    if (!attributesAgree(state))
        throw damaged();
    return state;
}

} // namespace kembo::engine
