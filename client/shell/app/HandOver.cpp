#include "shell/app/HandOver.h"

#include "codec/Codec.h"
#include "shell/app/StartArguments.h"

namespace kembo::client {

namespace {

constexpr std::size_t LengthBytes = 4;

void appendLength(std::string& wire, std::size_t size)
{
    const auto length = static_cast<std::uint32_t>(size);
    for (std::size_t shift = 0; shift < 8 * LengthBytes; shift += 8)
        wire.push_back(static_cast<char>((length >> shift) & 0xFF));
}

std::uint32_t lengthAt(const std::string& buffer, std::size_t at)
{
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < LengthBytes; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[at + i])) << (8 * i);
    return length;
}

HandOver::Request requestOf(char byte)
{
    const auto request = static_cast<unsigned char>(byte);
    return request <= 2 ? static_cast<HandOver::Request>(request) : HandOver::Request::Raise;
}

} // namespace

HandOver::Message HandOver::forArguments(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return {Request::Show, {}};
    if (arguments.size() > 1 || StartArguments::isAutostart(arguments.front()))
        return {Request::Raise, {}};
    return {Request::Play, arguments.front()};
}

HandOver::Message HandOver::classicForArguments(const std::vector<std::string>& arguments,
                                                const platform::Codec& codec)
{
    Message message = forArguments(arguments);
    message.form = Form::Classic;
    if (message.request == Request::Play)
    {
        message.payload = codec.fromUtf8(message.payload);
        message.payload.push_back('\0');
    }
    return message;
}

std::string HandOver::payloadText(const Message& message, const platform::Codec& codec)
{
    if (message.form == Form::Current)
        return message.payload;
    return codec.toUtf8(message.payload.substr(0, message.payload.find('\0')));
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
    if (message.form == Form::Current)
        wire.push_back(static_cast<char>(Version));
    wire.push_back(static_cast<char>(message.request));
    appendLength(wire, message.payload.size());
    return wire + message.payload;
}

std::optional<HandOver::Message> HandOver::take(std::string& buffer, bool& oversized)
{
    oversized = false;
    if (buffer.empty())
        return std::nullopt;
    const bool current = static_cast<unsigned char>(buffer[0]) == Version;
    const std::size_t header = (current ? 2 : 1) + LengthBytes;
    if (buffer.size() < header)
        return std::nullopt;
    const std::uint32_t length = lengthAt(buffer, header - LengthBytes);
    oversized = length > MaxPayload;
    if (oversized || buffer.size() < header + length)
        return std::nullopt;
    Message message{requestOf(buffer[header - LengthBytes - 1]), buffer.substr(header, length),
                    current ? Form::Current : Form::Classic};
    buffer.erase(0, header + length);
    return message;
}

} // namespace kembo::client
