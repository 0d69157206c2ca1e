// Portal answers (their Content-Type and body) come from outside, and so does
// text a person types or pastes.
// Input: the Content-Type on the first line, the body after it.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "com/Utf16.h"
#include "service/AnswerCharset.h"
#include "service/FormEncoder.h"
#include "service/TypedText.h"

using kembo::client::AnswerCharset;
using kembo::client::FormEncoder;
using kembo::client::TypedText;
using kembo::com::Utf16;
using kembo::fuzz::require;

namespace {

// Text counts as UTF-8 when the way through UTF-16 and back returns the same bytes; one changed or
// dropped byte makes the answer false.
bool isUtf8(const std::string& text)
{
    return Utf16::toUtf8(Utf16::fromUtf8(text)) == text;
}

char32_t firstCharacter(const std::string& text)
{
    std::size_t at = 0;
    return Utf16::decodeUtf8(text, at);
}

// Decodes from the front and keeps the latest character. The loop ends only because `decodeUtf8`
// moves `at` forward; empty text gives 0.
char32_t lastCharacter(const std::string& text)
{
    char32_t last = 0;
    for (std::size_t at = 0; at < text.size();)
        last = Utf16::decodeUtf8(text, at);
    return last;
}

void checkTrim(const std::string& text)
{
    const std::string trimmed = TypedText::trim(text);
    require(text.find(trimmed) != std::string::npos, "a trimmed text is a piece of the text");
    require(TypedText::trim(trimmed) == trimmed, "trimming twice changes nothing");
    require(!TypedText::containsSpace(trimmed) || TypedText::containsSpace(text),
            "trimming brings no space in");
    // An empty result has no first or last character to test. The search above accepts it, since
    // an empty string is found in any text.
    if (trimmed.empty())
        return;
    require(!TypedText::isSpace(firstCharacter(trimmed)) && !TypedText::isSpace(lastCharacter(trimmed)),
            "a trimmed text neither starts nor ends with a space");
}

void checkFormEncoding(const std::string& text)
{
    const std::string encoded = FormEncoder::encode(text);
    require(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%")
                == std::string::npos,
            "a form-encoded value holds only letters, digits, '+' and '%'");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kembo::fuzz::FuzzInput input(data, size);
    // The line has to be taken before `rest`, which returns whatever is still unread.
    const std::string contentType = input.line();
    const std::string body(input.rest());
    const std::string text = AnswerCharset::decode(body, contentType);
    require(isUtf8(text), "a decoded answer is UTF-8");
    // The undecoded body is trimmed too, so `trim` also meets bytes that need not be UTF-8, while
    // the form encoder gets only the decoded text.
    checkTrim(body);
    checkTrim(text);
    checkFormEncoding(text);
    return 0;
}
