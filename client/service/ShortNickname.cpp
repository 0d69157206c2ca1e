#include "service/ShortNickname.h"

#include "codec/Codec.h"

#include <vector>

namespace kembo::client {

namespace {

std::vector<std::string> characters(const std::string& utf8)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < utf8.size();)
    {
        std::size_t length = 1;
        while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
            ++length;
        out.push_back(utf8.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace

std::string shortNickname(const std::string& utf8, const platform::Codec& codec)
{
    constexpr std::size_t firstCharacters = 4;
    constexpr std::uint64_t byteLimit = 8;
    const std::vector<std::string> all = characters(utf8);
    std::string shown;
    std::size_t next = 0;
    for (; next < all.size() && next < firstCharacters; ++next)
        shown += all[next];
    for (; next < all.size(); ++next)
    {
        if (codec.byteLength(shown + all[next]) >= byteLimit)
            break;
        shown += all[next];
    }
    return shown;
}

} // namespace kembo::client
