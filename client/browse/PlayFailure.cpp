#include "browse/PlayFailure.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kembo::client {

namespace {

/// An HTTP status by its standard reason phrase, and what it means to a person.
struct Status
{
    int code;
    const char* reason;
    const char* words;
};

constexpr Status Statuses[] = {
    {400, "bad request", "服务器不接受这个请求"},
    {401, "unauthorized", "服务器拒绝访问"},
    {403, "forbidden", "服务器拒绝访问"},
    {404, "not found", "服务器上没有这个视频"},
    {410, "gone", "服务器上没有这个视频"},
    {416, "range not satisfiable", "服务器给出的视频不完整"},
    {429, "too many requests", "服务器繁忙"},
    {500, "internal server error", "服务器出错"},
    {502, "bad gateway", "服务器出错"},
    {503, "service unavailable", "服务器繁忙"},
    {504, "gateway timeout", "服务器没有响应"},
};

/// Failures without a status: a phrase of the engine's or the player's text.
struct Symptom
{
    const char* phrase;
    const char* words;
};

constexpr Symptom Symptoms[] = {
    {"connection refused", "无法连接服务器"},
    {"host not found", "找不到服务器"},
    {"failed to resolve", "找不到服务器"},
    {"no address", "找不到服务器"},
    {"timeout", "服务器没有响应"},
    {"timed out", "服务器没有响应"},
    {"connection reset", "连接被服务器中断"},
};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

/// A three-digit number from 400 to 599 standing on its own in `text`.
std::optional<int> statusNumberIn(const std::string& text)
{
    for (std::size_t i = 0; i + 3 <= text.size(); ++i)
    {
        const auto digit = [&](std::size_t at) { return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); };
        if (!digit(i) || !digit(i + 1) || !digit(i + 2) || digit(i + 3) || (i > 0 && digit(i - 1)))
            continue;
        const int number = std::stoi(text.substr(i, 3));
        if (number >= 400 && number < 600)
            return number;
    }
    return std::nullopt;
}

/// A three-digit number from 400 to 599 standing on its own after "http" on
/// a line of `text` (other numbers, sizes or ports, say nothing).
std::optional<int> statusNumber(const std::string& text)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size())
    {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::size_t http = text.find("http", lineStart);
        if (http < lineEnd)
        {
            if (auto number = statusNumberIn(text.substr(http, lineEnd - http)))
                return number;
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<std::string> sentenceOf(const std::string& error)
{
    const std::string text = lower(error);
    const std::optional<int> code = statusNumber(text);
    // A number first; then the connection's own failures, whose words may
    // hold a reason phrase ("Host not found"); then the phrases.
    if (code)
    {
        for (const Status& status : Statuses)
        {
            if (*code == status.code)
                return std::string(PlayFailure::Prefix) + status.words + " (" + std::to_string(*code) + ")";
        }
        return std::string(PlayFailure::Prefix) + (*code < 500 ? "服务器拒绝了请求" : "服务器出错") + " (" +
               std::to_string(*code) + ")";
    }
    for (const Symptom& symptom : Symptoms)
    {
        if (text.find(symptom.phrase) != std::string::npos)
            return std::string(PlayFailure::Prefix) + symptom.words;
    }
    for (const Status& status : Statuses)
    {
        if (text.find(status.reason) != std::string::npos)
            return std::string(PlayFailure::Prefix) + status.words + " (" + std::to_string(status.code) + ")";
    }
    return std::nullopt;
}

} // namespace

std::string PlayFailure::describe(const std::string& engineError, const std::string& playerError)
{
    if (auto sentence = sentenceOf(engineError))
        return *sentence;
    if (auto sentence = sentenceOf(playerError))
        return *sentence;
    return Unknown;
}

} // namespace kembo::client
