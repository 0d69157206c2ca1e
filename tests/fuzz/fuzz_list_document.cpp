// Portal answers become list files that every window reads back, and the
// recent text is parsed on every lookup. Input: an XML text, taken as a portal
// answer, as a list file and as the recent text.

#include "FuzzCheck.h"
#include "browse/ListDocuments.h"
#include "service/ListFile.h"
#include "browse/RecentText.h"
#include "service/AtomicFile.h"

#include <pugixml.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using kembo::client::AtomicFile;
using kembo::client::ListDocuments;
using kembo::client::ListFile;
using kembo::client::RecentText;
using kembo::fuzz::require;

namespace {

// The root paths the fetching windows pass, and the key path of the lists
// whose records are deleted by key.
constexpr std::array<const char*, 6> RootPaths = {"VideoLists", "VIDEOLISTS", "Comments", "FriendLists", "MessageLists", "UserInfo"};
constexpr const char* KeyPath = "VideoLists/VideoList/videoid";

// One program folder for the whole run, removed when the process ends. Kept
// on the heap so that it outlives the exit handler that removes it.
const std::string& programFolder()
{
    static const std::string& folder = *[] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kembo-fuzz-XXXXXX";
        require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
        std::filesystem::create_directory(pattern + "/XML");
        return new std::string(pattern + "/");
    }();
    static const int removal = std::atexit([] { std::filesystem::remove_all(programFolder()); });
    (void)removal;
    return folder;
}

std::string firstText(const pugi::xml_document& document, const char* xpath)
{
    const pugi::xpath_node found = document.select_node(xpath);
    return found ? ListFile::innerText(found.node()) : std::string();
}

void checkUnparsable(const std::string& text, const std::string& path)
{
    require(ListFile::saveFetchedList(text, path, RootPaths[text.size() % RootPaths.size()]) == 0,
            "an answer that does not parse has no pages");
    require(!std::filesystem::exists(path), "an answer that does not parse is not written");
    RecentText recent;
    recent.replace(text);
    const ListDocuments::RecentMatch match = ListDocuments(programFolder(), recent).lookupRecent("");
    require(match.urlCount == 0 && match.title.empty() && match.videoid.empty(), "an unparsable recent text finds nothing");
}

// What the lists save reads back, and from then on saving and reading change
// nothing. (pugixml ends a value at a NUL byte, also one written "&#0;", so a
// text node holding one may turn into dropped white space on the first round.)
std::string checkSerialization(pugi::xml_document& document)
{
    const std::string saved = ListFile::serialize(document);
    pugi::xml_document again;
    require(ListFile::parse(saved, again), "what the lists save parses again");
    const std::string resaved = ListFile::serialize(again);
    pugi::xml_document third;
    require(ListFile::parse(resaved, third) && ListFile::serialize(third) == resaved,
            "saving a saved list gives the same text");
    return saved;
}

void checkFetchedList(const std::string& text, const std::string& path, const pugi::xml_document& document,
                      const std::string& saved)
{
    const char* root = RootPaths[text.size() % RootPaths.size()];
    const pugi::xpath_node_set roots = document.select_nodes(root);
    const bool expectWritten = roots.empty() || roots.first().node().first_attribute().next_attribute();
    const int pages = ListFile::saveFetchedList(text, path, root);
    require(std::filesystem::exists(path) == expectWritten,
            "an answer is written unless its first root node has fewer than two attributes");
    require(expectWritten || pages == 0, "an answer that is not written has no pages");
    if (!expectWritten)
        return;
    std::string written;
    require(AtomicFile::read(path, written) && written == saved, "the written answer is the text the lists save");
}

void checkKeyedRecords(const std::string& path)
{
    pugi::xml_document document;
    require(ListFile::load(path, document), "a written answer loads as a list");
    const std::string key = firstText(document, "//videoid");
    if (document.select_node("//videoid"))
        require(ListDocuments::listContains(path, "videoid", key), "a listed videoid is found");
    ListFile::deleteMatching(path, KeyPath, key, true);
    pugi::xml_document after;
    require(ListFile::load(path, after), "a list stays loadable after a deletion");
    for (const pugi::xpath_node& left : after.select_nodes(KeyPath))
        require(ListFile::innerText(left.node()) != key, "every record of the deleted key is gone");
}

void checkRecent(const std::string& text, const pugi::xml_document& document)
{
    RecentText recent;
    recent.replace(text);
    const std::string url = firstText(document, "//url");
    const ListDocuments::RecentMatch match = ListDocuments(programFolder(), recent).lookupRecent(url);
    require(match.urlCount == static_cast<int>(document.select_nodes("//url").size()), "every url element is counted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = programFolder() + "XML/Fetched.xml";
    std::filesystem::remove(path);

    pugi::xml_document document;
    if (!ListFile::parse(text, document))
    {
        checkUnparsable(text, path);
        return 0;
    }
    require(document.document_element(), "a loadable list has a root element");
    ListFile::innerText(document.document_element());
    checkRecent(text, document);
    const std::string saved = checkSerialization(document);
    checkFetchedList(text, path, document, saved);
    if (std::filesystem::exists(path))
        checkKeyedRecords(path);
    return 0;
}
