#include "service/CommandValue.h"

namespace kembo::client {

std::string CommandValue::of(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (c == '&')
            out += FullWidthAmpersand;
        else if (c == '?')
            out += FullWidthQuestionMark;
        else
            out += c;
    }
    return out;
}

} // namespace kembo::client
