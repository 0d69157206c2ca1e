#include "codec/Codec.h"
#include "service/EndpointTable.h"
#include "service/FormEncoder.h"

#include <gtest/gtest.h>

using kembo::client::EndpointTable;
using kembo::client::FormEncoder;

TEST(FormEncoderTest, TypedValuesCannotChangeTheRequest)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a#b", "a%23b"},
        {"a&type=1", "a%26type%3D1"},
        {"a b", "a+b"},
        {"中国", "%D6%D0%B9%FA"},
        {"news sport ", "news+sport+"},
        {"p w&d", "p+w%26d"},
        {"50%?/+", "50%25%3F%2F%2B"},
        {"\xE3\x80\x80", "%A1%A1"},
        {"line\r\nbreak", "line%0D%0Abreak"},
        {"a\tb", "a%09b"},
        {"", ""},
    };
    for (const auto& [typed, encoded] : cases) {
        EXPECT_EQ(FormEncoder::encode(typed), encoded) << typed;
        EXPECT_EQ(EndpointTable::formEncode(typed), encoded) << typed;
        EXPECT_EQ(kembo::platform::Codec::ansi().formDecode(encoded), typed) << typed;
    }
}
