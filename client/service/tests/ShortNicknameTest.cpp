#include "codec/Codec.h"
#include "service/ShortNickname.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

TEST(ShortNickname, FourCharactersThenUpToEightGbkBytes)
{
    const platform::Codec gbk{"GBK"};
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Bob", "Bob"},
        {"abcdefghij", "abcdefg"},      // ten Latin letters: seven
        {"abcdefg", "abcdefg"},
        {"abcdefgh", "abcdefg"},
        {"小明", "小明"},
        {"韩梅梅梅梅", "韩梅梅梅"},      // five Chinese: four
        {"中文字ab", "中文字a"},         // 7 bytes, the next would make 8
        {"ab中文字", "ab中文"},          // 6 bytes; 字 would make 8
        {"a中bcdef", "a中bcde"},         // 4 characters = 5 bytes, then d, e
        {"😀😀😀😀😀", "😀😀😀😀😀"},   // not in GBK: one "?" byte each
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(shortNickname(name, gbk), shown) << name;
}

} // namespace
} // namespace kembo::client
