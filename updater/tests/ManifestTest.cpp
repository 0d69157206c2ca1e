/*
 * Parses small XML texts and checks which entries and which serial come out. Entry lists are
 * flattened into one string, so a table row can state the whole expected result, including a list
 * that ended early. The other tests cover the limits of the serial number, texts that are not
 * well-formed, and entities declared in a DOCTYPE.
 */
#include "Manifest.h"

#include <gtest/gtest.h>

namespace kembo::updater {
namespace {

/// Entries written as "version|address|sub-folder", with "|digest|size" when
/// the element has more attributes, separated by ";", and "+" at the end when
/// an element ended the list early.
std::string summary(const Manifest& manifest)
{
    std::string text;
    for (const ManifestEntry& e : manifest.entries())
    {
        // An entry adds at least its two "|", so the text is empty only before the first one and
        // the ";" falls between entries.
        text += (text.empty() ? "" : ";") + e.version + "|" + e.address + "|" + e.subFolder;
        // One of the two values is enough to write both, so a digest without a size shows as a
        // trailing "|", as in "x|y|z|w|".
        if (!e.sha256.empty() || !e.size.empty())
            text += "|" + e.sha256 + "|" + e.size;
    }
    return manifest.endsEarly() ? text + "+" : text;
}

struct Case
{
    const char* xml;
    const char* entries;
};

TEST(Manifest, SelectsUpdateFilesByAttributePosition)
{
    // Position decides, not the attribute's name: p='x' v='y' u='z' gives version x, address y and
    // sub-folder z. An UpdateFile counts only directly below an UpdateFiles, which may itself lie
    // at any depth. An element with fewer than three attributes ends the list, so in the row with
    // u1, u2 and u3 the complete third element is lost too.
    const Case cases[] = {
        {"<UpdateFiles><UpdateFile v='1' u='http://h/a' p=''/></UpdateFiles>", "1|http://h/a|"},
        {"<UpdateFiles><UpdateFile p='x' v='y' u='z' extra='w'/></UpdateFiles>", "x|y|z|w|"},
        {"<UpdateFiles><UpdateFile a='1' b='u' c='' SHA256='ab' Size='2' more='x'/></UpdateFiles>", "1|u||ab|2"},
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
        // A document without entries is still XML; callers can tell it from a broken one.
        EXPECT_TRUE(manifest.isXml()) << c.xml;
        EXPECT_EQ(summary(manifest), c.entries) << c.xml;
    }
}

TEST(Manifest, SerialIsTheDocumentElementsAttribute)
{
    // Zero is a serial, distinct from none. The attribute's name is case-sensitive and its value
    // must be digits alone, without blank, sign or trailing letter. 18446744073709551616 is 2^64,
    // one more than 64 bits hold, and must give no serial rather than wrap to 0.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"<UpdateFiles Serial='42'/>", 42},
        {"<Release Serial='0'><UpdateFiles/></Release>", 0},
        {"<Release serial='42'/>", std::nullopt},
        {"<Release><UpdateFiles Serial='42'/></Release>", std::nullopt},
        {"<Release Serial=' 42'/>", std::nullopt},
        {"<Release Serial='-1'/>", std::nullopt},
        {"<Release Serial='42x'/>", std::nullopt},
        {"<Release Serial='18446744073709551616'/>", std::nullopt},
        {"<Release Serial=''/>", std::nullopt},
    };
    for (const auto& [xml, serial] : cases)
        EXPECT_EQ(Manifest::parse(xml).serial(), serial) << xml;
}

TEST(Manifest, TextThatIsNotXmlHasNoEntries)
{
    // The third text holds a complete UpdateFile but never closes its UpdateFiles: entries read
    // before the error must not survive it.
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
    // The reference stays as literal text, so nothing of the file it names gets into the entry.
    EXPECT_EQ(manifest.entries()[0].version, "&secret;");
}

} // namespace
} // namespace kembo::updater
