#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kembo::platform {
class Codec;
}

namespace kembo::client {

/// What a second start asks of the running instance, and the text it hands
/// over. The running window does one of three things:
/// - Raise: restore it when minimised and bring it forward, but leave it
///   hidden when it is hidden ("autostart", or two and more arguments);
/// - Show: the same, and show it when it is hidden (a start without argument:
///   the person wants to see the program);
/// - Play: play the handed-over link, then show and raise the window.
///
/// The payload of Play is the argument in the codec's bytes followed by a
/// terminating zero, as the classic copy-data record carried it; the receiver
/// reads up to the first zero or the end, whichever comes first.
/// Plain functions; nothing throws.
class HandOver
{
public:
    enum class Request : unsigned char
    {
        Raise = 0,
        Show = 1,
        Play = 2
    };

    struct Message
    {
        Request request = Request::Raise;
        std::string payload; ///< bytes as sent (Play only)
    };

    /// The link to play and whether it is played directly.
    struct Link
    {
        std::string link;
        bool direct = true;
    };

    /// The message a second start with these arguments sends.
    static Message forArguments(const std::vector<std::string>& arguments, const platform::Codec& codec);

    /// The payload as UTF-8 text: the bytes up to the first zero (or all of
    /// them), decoded from the codec.
    static std::string payloadText(const std::string& payload, const platform::Codec& codec);

    /// "kembo://" + rest: the rest, not direct; anything else whole, direct.
    static Link interpret(const std::string& text);

    /// Wire form: one byte request, four bytes little-endian length, payload.
    static std::string serialise(const Message& message);

    /// A whole message from the front of `buffer`, consumed; nullopt while
    /// incomplete, or with `oversized` set when the announced payload is
    /// longer than MaxPayload (the sender is then not to be waited for).
    static std::optional<Message> take(std::string& buffer, bool& oversized);

    /// Longest payload accepted; a longer length ends the connection.
    static constexpr std::size_t MaxPayload = 64 * 1024;
};

} // namespace kembo::client
