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
/// Two wire forms, told apart by their first byte:
/// - current: the version byte `Version`, one byte request, four bytes
///   little-endian length, the argument as UTF-8 (any character a file name
///   or link can hold);
/// - classic: one byte request (0..2), four bytes little-endian length, the
///   argument in the codec's bytes followed by a terminating zero, as the
///   copy-data record carried it. A start of an older program sends it; the
///   receiver reads up to the first zero or the end, whichever comes first.
/// Every start sends the current form.
///
/// The running instance answers one byte: `Handled`, or `Quitting` while it
/// is shutting down (the start then waits for it to go and runs itself). A
/// classic sender knows only the first, so it is never told `Quitting`.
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

    enum class Form : unsigned char
    {
        Current,
        Classic
    };

    struct Message
    {
        Request request = Request::Raise;
        std::string payload; ///< bytes as sent (Play only)
        Form form = Form::Current;
    };

    /// First byte of the current form (never a classic request).
    static constexpr unsigned char Version = 0xB2;
    /// The answers of the running instance.
    static constexpr char Handled = '\0';
    static constexpr char Quitting = 'Q';

    /// The link to play and whether it is played directly.
    struct Link
    {
        std::string link;
        bool direct = true;
    };

    /// The message a second start with these arguments (UTF-8) sends.
    static Message forArguments(const std::vector<std::string>& arguments);

    /// The classic message of an older start, its argument in the codec.
    static Message classicForArguments(const std::vector<std::string>& arguments, const platform::Codec& codec);

    /// The handed-over argument as UTF-8: the current form's payload as it
    /// is; the classic form's bytes up to the first zero (or all of them),
    /// decoded from the codec.
    static std::string payloadText(const Message& message, const platform::Codec& codec);

    /// "kembo://" + rest: the rest, not direct; anything else whole, direct.
    static Link interpret(const std::string& text);

    /// The message in its form on the wire.
    static std::string serialise(const Message& message);

    /// A whole message from the front of `buffer`, consumed; nullopt while
    /// incomplete, or with `oversized` set when the announced payload is
    /// longer than MaxPayload (the sender is then not to be waited for).
    static std::optional<Message> take(std::string& buffer, bool& oversized);

    /// Longest payload accepted; a longer length ends the connection.
    static constexpr std::size_t MaxPayload = 64 * 1024;
};

} // namespace kembo::client
