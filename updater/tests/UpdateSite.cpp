/*
 * Builds manifests that match the files a test has placed, and signs what it serves. place()
 * remembers each body under its full address, and manifest() looks the entries up there for digest
 * and size, so files must be placed before the manifest is made.
 */
#include "UpdateSite.h"

#include "Sha256.h"

namespace kembo::updater::test {

namespace {

std::string attribute(const std::string& name, const std::string& value)
{
    std::string escaped;
    for (const char c : value)
    {
        switch (c)
        {
        // Without these escapes a value could end the attribute early or break the XML.
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\t': escaped += "&#9;"; break; // a literal tab would be read as a blank
        default: escaped += c;
        }
    }
    return " " + name + "=\"" + escaped + "\"";
}

} // namespace

UpdateSite::UpdateSite()
    : key(SigningKey::generate())
{
}

void UpdateSite::publish(const std::string& path, const std::string& content)
{
    place(path, UpdateOrigin::Reply{200, content});
    origin.set(path + ".sig", key.sign(content));
}

void UpdateSite::place(const std::string& path, const UpdateOrigin::Reply& reply)
{
    origin.set(path, reply);
    // Keeps the whole body even when the reply sends only part of it.
    m_published[url(path)] = reply.body;
}

std::string UpdateSite::manifest(const std::vector<Element>& elements, std::optional<std::uint64_t> serial) const
{
    std::string text = "<?xml version=\"1.0\"?>\n<Release" + (serial ? attribute("Serial", std::to_string(*serial)) : "")
        + "><UpdateFiles>\n";
    for (const Element& e : elements)
    {
        text += "  <UpdateFile" + attribute("Version", e.version) + attribute("URL", e.address)
            + attribute("Path", e.subFolder);
        const auto published = m_published.find(e.address);
        // For an address with nothing placed, the entry gets the digest of empty content and size
        // 0, unless the test gives its own values.
        const std::string content = published == m_published.end() ? std::string() : published->second;
        if (!e.bare)
            text += attribute("SHA256", e.sha256.value_or(Sha256::hex(content.data(), content.size())))
                + attribute("Size", e.size.value_or(std::to_string(content.size())));
        text += "/>\n";
    }
    return text + "</UpdateFiles></Release>\n";
}

void UpdateSite::serveManifest(const std::vector<Element>& elements, std::optional<std::uint64_t> serial)
{
    serveSigned("/manifest.xml", manifest(elements, serial));
}

void UpdateSite::serveSigned(const std::string& path, const std::string& text)
{
    origin.set(path, text);
    // Signs exactly the bytes being served, so call this again after any change to the text.
    origin.set(path + ".sig", key.sign(text));
}

} // namespace kembo::updater::test
