#include "browse/ListDocuments.h"

#include "browse/CommandUrl.h"
#include "service/ListFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace kembo::client {

namespace {

void appendWhitespace(pugi::xml_node parent, const char* text)
{
    parent.append_child(pugi::node_pcdata).set_value(text);
}

void appendChildText(pugi::xml_node record, const char* name, const std::string& text)
{
    appendWhitespace(record, "\n\t\t");
    auto child = record.append_child(name);
    const std::string kept = ListDocuments::listText(text);
    if (!kept.empty())
        child.append_child(pugi::node_pcdata).set_value(kept.c_str());
}

// Builds the record's children as the page templates read them: by position,
// each after its own indentation, the record's end indented once.
pugi::xml_node buildVideoRecord(pugi::xml_node record, const std::string& subject,
                                const std::string& title, const std::string& videoid,
                                const std::string& mediaUrl)
{
    record.append_attribute("No") = "-1";
    appendChildText(record, "subject", subject);
    appendChildText(record, "color", {});
    appendChildText(record, "title", title);
    appendChildText(record, "videoid", videoid);
    appendChildText(record, "url", mediaUrl);
    return record;
}

void appendBuffering(pugi::xml_node root, const ListDocuments::BufferingRecord& entry)
{
    appendWhitespace(root, "\n\t");
    auto record = root.append_child("VideoList");
    buildVideoRecord(record, "[缓冲列表]", entry.title, entry.videoid, entry.mediaUrl);
    appendChildText(record, "LocalFileName", entry.dataPath);
    appendChildText(record, "LengthFinished", std::to_string(entry.lengthFinished));
    appendChildText(record, "LengthTotal", std::to_string(entry.lengthTotal));
    appendChildText(record, "Status", entry.statusLabel);
    appendChildText(record, "DownloadSpeed", std::to_string(entry.downloadSpeed));
    appendChildText(record, "Percent", std::to_string(entry.percent));
    appendWhitespace(record, "\n\t");
    appendWhitespace(root, "\n");
}

// The texts of every element named `name`, wherever it is.
std::unordered_set<std::string> elementTexts(const pugi::xml_document& document, const char* name)
{
    std::unordered_set<std::string> texts;
    for (const auto& selected : document.select_nodes("//*")) {
        if (std::strcmp(selected.node().name(), name) == 0)
            texts.insert(ListFile::innerText(selected.node()));
    }
    return texts;
}

pugi::xml_node elementChildAt(const pugi::xml_node& parent, int position)
{
    int index = 0;
    for (auto child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (index++ == position)
            return child;
    }
    return {};
}

} // namespace

ListDocuments::ListDocuments(std::string programFolder, RecentText& recent)
    : m_programFolder(std::move(programFolder)), m_recent(recent)
{
}

bool ListDocuments::createListDocument(const std::string& comment, const std::string& relativeName,
                                       const std::string& root) const
{
    return ListFile::create(pathOf(relativeName), comment, root);
}

bool ListDocuments::loadOrCreate(const std::string& relativeName, const std::string& comment,
                                 const std::string& root, pugi::xml_document& document) const
{
    return ListFile::loadOrCreate(pathOf(relativeName), comment, root, document);
}

ListDocuments::Insertion ListDocuments::insertVideo(const std::string& relativeName, const std::string& comment,
                                                    const std::string& mediaUrl, const std::string& title,
                                                    const std::string& videoid, const std::string& subject) const
{
    if (mediaUrl.empty() || videoid.empty())
        return Insertion::Skipped;
    const std::optional<std::size_t> added =
        prependVideoRecords(relativeName, comment, {{mediaUrl, title, videoid, subject}});
    if (!added)
        return Insertion::Failed;
    return *added == 1 ? Insertion::Added : Insertion::Listed;
}

std::size_t ListDocuments::insertVideoRecords(const std::string& relativeName, const std::string& comment,
                                              const std::vector<VideoRecord>& records) const
{
    return prependVideoRecords(relativeName, comment, records).value_or(0);
}

// One read and one write of the list however many records there are; nothing
// (no value) when the list cannot be read or written.
std::optional<std::size_t> ListDocuments::prependVideoRecords(const std::string& relativeName,
                                                              const std::string& comment,
                                                              const std::vector<VideoRecord>& records) const
{
    const auto complete = [](const VideoRecord& record) {
        return !record.mediaUrl.empty() && !record.videoid.empty();
    };
    if (std::none_of(records.begin(), records.end(), complete))
        return 0;
    pugi::xml_document document;
    if (!loadOrCreate(relativeName, comment, VideoRoot, document))
        return std::nullopt;
    std::unordered_set<std::string> listed = elementTexts(document, "videoid");
    auto root = document.document_element();
    std::size_t added = 0;
    for (const VideoRecord& each : records) {
        if (!complete(each) || !listed.insert(listText(each.videoid)).second)
            continue;
        auto record = root.prepend_child("VideoList");
        buildVideoRecord(record, each.subject, each.title, each.videoid, each.mediaUrl);
        appendWhitespace(record, "\n\t");
        ++added;
    }
    if (added == 0)
        return 0;
    appendWhitespace(root, "\n\t");
    appendWhitespace(root, "\n");
    if (!ListFile::save(document, pathOf(relativeName)))
        return std::nullopt;
    if (relativeName == RecentList)
        m_recent.replace(ListFile::serialize(document));
    return added;
}

void ListDocuments::appendBufferingRecord(const BufferingRecord& entry) const
{
    if (entry.mediaUrl.empty() || entry.videoid.empty())
        return;
    pugi::xml_document document;
    if (!loadOrCreate(BufferingList, BufferingComment, VideoRoot, document))
        return;
    appendBuffering(document.document_element(), entry);
    ListFile::save(document, pathOf(BufferingList));
}

bool ListDocuments::writeBufferingList(const std::vector<BufferingRecord>& records) const
{
    pugi::xml_document document;
    ListFile::createEmpty(document, BufferingComment, VideoRoot);
    for (const BufferingRecord& entry : records) {
        if (!entry.mediaUrl.empty() && !entry.videoid.empty())
            appendBuffering(document.document_element(), entry);
    }
    return ListFile::save(document, pathOf(BufferingList));
}

ListDocuments::RecentIndex ListDocuments::recentIndex() const
{
    RecentIndex index;
    pugi::xml_document document;
    if (!ListFile::parse(m_recent.text(), document))
        return index;
    for (const auto& selected : document.select_nodes("//url")) {
        const auto record = selected.node().parent();
        index.try_emplace(ListFile::innerText(selected.node()),
                          RecentMatch{ListFile::innerText(elementChildAt(record, 2)),
                                      ListFile::innerText(elementChildAt(record, 3)), 0});
    }
    return index;
}

ListDocuments::RecentMatch ListDocuments::lookupRecent(const std::string& mediaUrl) const
{
    RecentMatch match;
    pugi::xml_document document;
    if (!ListFile::parse(m_recent.text(), document))
        return match;
    bool found = false;
    for (const auto& selected : document.select_nodes("//url")) {
        ++match.urlCount;
        if (found || ListFile::innerText(selected.node()) != mediaUrl)
            continue;
        const auto record = selected.node().parent();
        match.title = ListFile::innerText(elementChildAt(record, 2));
        match.videoid = ListFile::innerText(elementChildAt(record, 3));
        found = true;
    }
    return match;
}

bool ListDocuments::listContains(const std::string& path, const std::string& element,
                                 const std::string& text)
{
    pugi::xml_document document;
    if (!ListFile::load(path, document))
        return false;
    for (const auto& selected : document.select_nodes("//*")) {
        const auto node = selected.node();
        if (element == node.name() && ListFile::innerText(node) == text)
            return true;
    }
    return false;
}

std::string ListDocuments::urlParameter(const std::string& url, const std::string& key)
{
    const std::size_t start = CommandUrl::parametersStart(url);
    if (key.empty())
        return start != std::string::npos && start > 1 && url.compare(start, 4, "?id=") == 0 ? url.substr(0, start)
                                                                                            : url;
    if (start == std::string::npos)
        return {};
    // Only whole names after our boundary count: the media URL's own query
    // and "videoid=" or "transaction=" never stand for "id=" or "action=".
    const std::string name = key.front() == '?' || key.front() == '&' ? key.substr(1) : key;
    for (std::size_t piece = start + 1; piece <= url.size();)
    {
        const std::size_t end = std::min(url.find('&', piece), url.size());
        if (url.compare(piece, name.size(), name) == 0 && piece + name.size() < end && url[piece + name.size()] == '=')
            return url.substr(piece + name.size() + 1, end - piece - name.size() - 1);
        piece = end + 1;
    }
    return {};
}

std::string ListDocuments::listText(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 || c == '\t' || c == '\n')
            kept += c;
    }
    return kept;
}

std::string ListDocuments::formatPlayTime(long long milliseconds)
{
    const long long seconds = milliseconds / 1000;
    const long long hours = milliseconds / 3600000;
    char text[64];
    if (hours == 0)
        std::snprintf(text, sizeof text, "%02lld:%02lld", (seconds % 3600) / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, (seconds % 3600) / 60,
                      seconds % 60);
    return text;
}

} // namespace kembo::client
