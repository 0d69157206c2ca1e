#include "jobs/DataName.h"

#include <gtest/gtest.h>

using kembo::engine::DataName;

namespace {

TEST(DataNameTest, DigestOfTheUrlFollowedByItsShortExtension)
{
    struct Case { const char* url; const char* name; };
    const Case cases[] = {
        {"http://127.0.0.1/v.flv", "f0e21d746fc1ae0ca40eadccc0583ca1.flv"},
        // ".mp4?id=7" is 9 characters: too long, so ".flv".
        {"http://127.0.0.1/a/b.mp4?id=7", "7be200b732d0ea87e7a88dc5a7940992.flv"},
        // ".asp?" is 5 characters and stays.
        {"http://127.0.0.1/x.asp?", "3627cbc2714eb08cac9b29df47f92038.asp?"},
        // ".php?a" is 6 characters.
        {"http://127.0.0.1/y.php?a", "3bdc63787abe3e04acd7ff76b196e442.flv"},
        {"http://localhost/nodot", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataName::of(c.url), c.name) << c.url;
}

TEST(DataNameTest, ExtensionIsCutFromTheLastDot)
{
    struct Case { const char* url; const char* extension; };
    const Case cases[] = {
        {"http://h/v.mp4", ".mp4"},
        {"http://h/v.html", ".html"},
        {"http://h/v.mpeg4", ".flv"},
        {"http://h/v.", "."},
        {"http://h/a.b/c", ".b/c"},
        {"http://h.example/path", ".flv"},
    };
    for (const auto& c : cases)
    {
        const std::string name = DataName::of(c.url);
        const std::string extension = name.size() > 32 ? name.substr(32) : "";
        EXPECT_EQ(extension, c.extension) << c.url;
    }
}

TEST(DataNameTest, SameUrlSameNameDifferentUrlDifferentName)
{
    EXPECT_EQ(DataName::of("http://h/v.flv"), DataName::of("http://h/v.flv"));
    EXPECT_NE(DataName::of("http://h/v.flv"), DataName::of("http://h/w.flv"));
}

TEST(DataNameTest, WellFormedNamesAreWhatOfProduces)
{
    struct Case { std::string name; bool wellFormed; };
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const Case cases[] = {
        {hex + ".flv", true},
        {hex + ".asp?", true},
        {hex + ".", true},
        {DataName::of("http://127.0.0.1/y.php?a"), true},
        {hex, false},
        {hex + "x", false},
        {hex + ".mpeg4", false},
        {hex + "./a", false},
        {hex + ".\\a", false},
        {hex + "..log", false},
        {hex + ".a.b", false},
        {hex + std::string(".\0", 2), false},
        {hex + ".f\tv", false},
        {hex + ".\x7f", false},
        {hex + "/../", false},
        {"0123456789ABCDEF0123456789abcdef.flv", false},
        {"0123456789abcdef0123456789abcdeg.flv", false},
        {hex.substr(1) + ".flv", false},
        {"../etc/passwd", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataName::isWellFormed(c.name), c.wellFormed) << c.name;
}

} // namespace
