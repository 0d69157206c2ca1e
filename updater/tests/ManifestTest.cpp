#include "Manifest.h"

#include <gtest/gtest.h>

namespace kembo::updater {
namespace {

/// Entries written as "version|address|sub-folder" separated by ";", and "+"
/// at the end when an element ended the list early.
std::string summary(const Manifest& manifest)
{
    std::string text;
    for (const ManifestEntry& e : manifest.entries())
        text += (text.empty() ? "" : ";") + e.version + "|" + e.address + "|" + e.subFolder;
    return manifest.endsEarly() ? text + "+" : text;
}

struct Case
{
    const char* xml;
    const char* entries;
};

TEST(Manifest, SelectsUpdateFilesByAttributePosition)
{
    const Case cases[] = {
        {"<UpdateFiles><UpdateFile v='1' u='http://h/a' p=''/></UpdateFiles>", "1|http://h/a|"},
        {"<UpdateFiles><UpdateFile p='x' v='y' u='z' extra='w'/></UpdateFiles>", "x|y|z"},
        {"<R><UpdateFiles><UpdateFile a='1' b='u1' c='s'/></UpdateFiles><X><UpdateFiles>"
         "<UpdateFile a='2' b='u2' c=''/></UpdateFiles></X></R>",
         "1|u1|s;2|u2|"},
        {"<UpdateFiles><Group><UpdateFile a='1' b='u' c=''/></Group></UpdateFiles>", ""},
        {"<UpdateFile a='1' b='u' c=''/>", ""},
        {"<UpdateFiles><UpdateFile a='1' b='u1' c=''/><UpdateFile a='2' b='u2'/>"
         "<UpdateFile a='3' b='u3' c=''/></UpdateFiles>",
         "1|u1|+"},
        {"<UpdateFiles><UpdateFile/></UpdateFiles>", "+"},
        {"<UpdateFiles><UpdateFile a='&lt;1&gt;' b='h?x=1&amp;y=2' c='bin\\tools'/></UpdateFiles>",
         "<1>|h?x=1&y=2|bin\\tools"},
    };
    for (const Case& c : cases)
    {
        const Manifest manifest = Manifest::parse(c.xml);
        EXPECT_TRUE(manifest.isXml()) << c.xml;
        EXPECT_EQ(summary(manifest), c.entries) << c.xml;
    }
}

TEST(Manifest, TextThatIsNotXmlHasNoEntries)
{
    for (const char* text : {"", "not xml", "<UpdateFiles><UpdateFile a='1' b='u' c=''/>",
                             "<html><body>404</body>"})
    {
        const Manifest manifest = Manifest::parse(text);
        EXPECT_FALSE(manifest.isXml()) << text;
        EXPECT_TRUE(manifest.entries().empty()) << text;
    }
}

TEST(Manifest, DoctypeEntitiesAreNotExpanded)
{
    const Manifest manifest = Manifest::parse(
        "<!DOCTYPE UpdateFiles [<!ENTITY secret SYSTEM 'file:///etc/hostname'>]>"
        "<UpdateFiles><UpdateFile a='&secret;' b='u' c=''/></UpdateFiles>");
    ASSERT_EQ(manifest.entries().size(), 1u);
    EXPECT_EQ(manifest.entries()[0].version, "&secret;");
}

} // namespace
} // namespace kembo::updater
