#include "shell/app/HandOver.h"

#include "codec/Codec.h"
#include "shell/app/StartArguments.h"

namespace kembo::client {

HandOver::Message HandOver::forArguments(const std::vector<std::string>& arguments, const platform::Codec& codec)
{
    if (arguments.empty())
        return {Request::Show, {}};
    if (arguments.size() > 1 || StartArguments::isAutostart(arguments.front()))
        return {Request::Raise, {}};
    std::string payload = codec.fromUtf8(arguments.front());
    payload.push_back('\0');
    return {Request::Play, payload};
}

std::string HandOver::payloadText(const std::string& payload, const platform::Codec& codec)
{
    return codec.toUtf8(payload.substr(0, payload.find('\0')));
}

HandOver::Link HandOver::interpret(const std::string& text)
{
    if (StartArguments::hasSchemePrefix(text))
        return {text.substr(std::string(StartArguments::SchemePrefix).size()), false};
    return {text, true};
}

std::string HandOver::serialise(const Message& message)
{
    std::string wire;
    wire.push_back(static_cast<char>(message.request));
    const auto length = static_cast<std::uint32_t>(message.payload.size());
    for (int shift = 0; shift < 32; shift += 8)
        wire.push_back(static_cast<char>((length >> shift) & 0xFF));
    return wire + message.payload;
}

std::optional<HandOver::Message> HandOver::take(std::string& buffer, bool& oversized)
{
    oversized = false;
    constexpr std::size_t header = 5;
    if (buffer.size() < header)
        return std::nullopt;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[1 + i])) << (8 * i);
    oversized = length > MaxPayload;
    if (oversized || buffer.size() < header + length)
        return std::nullopt;
    const auto request = static_cast<unsigned char>(buffer[0]);
    Message message{request <= 2 ? static_cast<Request>(request) : Request::Raise, buffer.substr(header, length)};
    buffer.erase(0, header + length);
    return message;
}

} // namespace kembo::client
