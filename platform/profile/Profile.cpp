#include "profile/Profile.h"

#include "file/DurableFile.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <strings.h>
#include <vector>

namespace kembo::platform {

namespace {

std::mutex& writeMutex()
{
    static std::mutex m;
    return m;
}

std::string trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string unquote(const std::string& s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

/// Cuts to at most `maxChars` bytes without splitting a UTF-8 sequence.
std::string cut(const std::string& s, std::size_t maxChars)
{
    if (s.size() <= maxChars)
        return s;
    std::size_t end = maxChars;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
        --end;
    return s.substr(0, end);
}

struct Lines
{
    std::vector<std::string> text;
    std::string eol = "\n";
};

std::optional<Lines> readLines(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    Lines lines;
    std::string line;
    bool sawCrLf = false;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
            sawCrLf = true;
        }
        lines.text.push_back(line);
    }
    if (sawCrLf)
        lines.eol = "\r\n";
    return lines;
}

std::optional<std::string> sectionName(const std::string& line)
{
    const std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return trim(t.substr(1, close - 1));
}

/// Splits "key=value"; nullopt for lines that hold no key.
std::optional<std::pair<std::string, std::string>> keyValue(const std::string& line)
{
    const std::string t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#')
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return std::make_pair(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
}

/// Index range [begin, end) of the lines after the section header; begin is
/// nullopt when the section is missing.
struct SectionSpan
{
    std::optional<std::size_t> header;
    std::size_t end = 0;
};

SectionSpan findSection(const Lines& lines, const std::string& section)
{
    SectionSpan span;
    for (std::size_t i = 0; i < lines.text.size(); ++i)
    {
        const auto name = sectionName(lines.text[i]);
        if (!name)
            continue;
        if (span.header)
        {
            span.end = i;
            return span;
        }
        if (sameName(*name, section))
            span.header = i;
    }
    span.end = lines.text.size();
    return span;
}

std::optional<std::size_t> findKey(const Lines& lines, const SectionSpan& span, const std::string& key)
{
    if (!span.header)
        return std::nullopt;
    for (std::size_t i = *span.header + 1; i < span.end; ++i)
    {
        const auto kv = keyValue(lines.text[i]);
        if (kv && sameName(kv->first, key))
            return i;
    }
    return std::nullopt;
}

bool writeLines(const std::string& file, const Lines& lines)
{
    std::string content;
    for (const auto& l : lines.text)
        content += l + lines.eol;
    return DurableFile::replace(file, content);
}

} // namespace

bool Profile::find(const std::string& file, const std::string& section, const std::string& key,
                   std::string& value)
{
    const auto lines = readLines(file);
    if (!lines)
        return false;
    const auto index = findKey(*lines, findSection(*lines, section), key);
    if (!index)
        return false;
    value = unquote(keyValue(lines->text[*index])->second);
    return true;
}

std::string Profile::getString(const std::string& file, const std::string& section,
                               const std::string& key, const std::string& defaultValue,
                               std::size_t maxChars)
{
    std::string value;
    if (!find(file, section, key, value))
        value = defaultValue;
    return cut(value, maxChars);
}

long long Profile::getInt(const std::string& file, const std::string& section,
                          const std::string& key, long long defaultValue)
{
    std::string value;
    if (!find(file, section, key, value))
        return defaultValue;
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    long long result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10 + (value[i] - '0');
    return negative ? -result : result;
}

bool Profile::writeString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    Lines lines = readLines(file).value_or(Lines{});
    const SectionSpan span = findSection(lines, section);
    const std::string entry = key + "=" + value;
    if (const auto index = findKey(lines, span, key))
        lines.text[*index] = entry;
    else if (span.header)
    {
        // Insert after the section's last non-blank line, keeping blank separators.
        std::size_t at = span.end;
        while (at > *span.header + 1 && trim(lines.text[at - 1]).empty())
            --at;
        lines.text.insert(lines.text.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }
    else
    {
        lines.text.push_back("[" + section + "]");
        lines.text.push_back(entry);
    }
    return writeLines(file, lines);
}

bool Profile::removeKey(const std::string& file, const std::string& section, const std::string& key)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    auto lines = readLines(file);
    if (!lines)
        return true;
    const auto index = findKey(*lines, findSection(*lines, section), key);
    if (!index)
        return true;
    lines->text.erase(lines->text.begin() + static_cast<std::ptrdiff_t>(*index));
    return writeLines(file, *lines);
}

bool Profile::removeSection(const std::string& file, const std::string& section)
{
    std::lock_guard<std::mutex> guard(writeMutex());
    auto lines = readLines(file);
    if (!lines)
        return true;
    const SectionSpan span = findSection(*lines, section);
    if (!span.header)
        return true;
    lines->text.erase(lines->text.begin() + static_cast<std::ptrdiff_t>(*span.header),
                      lines->text.begin() + static_cast<std::ptrdiff_t>(span.end));
    return writeLines(file, *lines);
}

} // namespace kembo::platform
