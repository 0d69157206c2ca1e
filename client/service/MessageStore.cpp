#include "service/MessageStore.h"

#include "service/ListFile.h"
#include "file/DurableFile.h"
#include "codec/Codec.h"
#include "service/FormEncoder.h"
#include "service/TypedText.h"
#include "service/WebFetch.h"

#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace kembo::client {

namespace {

constexpr const char* MessagesXPath = "MessageLists/MessageList";

// Fetches run one at a time; the batches that could not be written wait here,
// per program folder, for the next merge.
struct Waiting
{
    std::mutex fetch;
    std::mutex kept;
    std::map<std::string, std::vector<std::string>> inMemory;
};

Waiting& waiting()
{
    static Waiting state;
    return state;
}

std::vector<std::string> takeKept(const std::string& folder)
{
    auto& state = waiting();
    std::lock_guard lock(state.kept);
    auto found = state.inMemory.find(folder);
    if (found == state.inMemory.end())
        return {};
    auto batches = std::move(found->second);
    state.inMemory.erase(found);
    return batches;
}

void keep(const std::string& folder, std::vector<std::string> batches)
{
    if (batches.empty())
        return;
    auto& state = waiting();
    std::lock_guard lock(state.kept);
    auto& kept = state.inMemory[folder];
    kept.insert(kept.begin(), std::make_move_iterator(batches.begin()), std::make_move_iterator(batches.end()));
}

bool keptInMemory(const std::string& folder)
{
    auto& state = waiting();
    std::lock_guard lock(state.kept);
    return state.inMemory.count(folder) != 0;
}

std::string messageId(const pugi::xml_node& message)
{
    return ListFile::innerText(message.child("MessageId"));
}

// Appends the batch's messages that the store does not hold yet; an empty
// store takes the batch as it is, root and all.
int appendNew(pugi::xml_document& store, const std::string& text, std::set<std::string>& ids)
{
    pugi::xml_document batch;
    if (!ListFile::parse(text, batch))
        return 0;
    if (!store.document_element()) {
        store.reset(batch);
        for (const auto& selected : store.select_nodes(MessagesXPath))
            selected.node().parent().remove_child(selected.node());
    }
    int appended = 0;
    auto root = store.document_element();
    for (const auto& selected : batch.select_nodes(MessagesXPath)) {
        const auto message = selected.node();
        const std::string id = messageId(message);
        if (!id.empty() && !ids.insert(id).second)
            continue;
        root.append_copy(message);
        ++appended;
    }
    return appended;
}

} // namespace

MessageStore::MessageStore(const EndpointTable& endpoints, std::string programFolder)
    : m_endpoints(endpoints), m_programFolder(std::move(programFolder))
{
}

int MessageStore::fetchNewMessages(const std::string& kmid) const
{
    fetchBatch(kmid);
    return merge();
}

bool MessageStore::batchWaiting() const
{
    struct stat info {};
    return ::lstat(pathOf(BatchList).c_str(), &info) == 0 || keptInMemory(m_programFolder);
}

void MessageStore::fetchBatch(const std::string& kmid) const
{
    std::lock_guard lock(waiting().fetch);
    if (batchWaiting())
        return;
    std::string body;
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::GetMessageUrl, {kmid}), body);
    pugi::xml_document batch;
    if (!ListFile::parse(body, batch) || batch.select_nodes(MessagesXPath).empty())
        return;
    if (!ListFile::save(batch, pathOf(BatchList)))
        keep(m_programFolder, {ListFile::serialize(batch)});
}

int MessageStore::merge() const
{
    std::vector<std::string> batches;
    pugi::xml_document fileBatch;
    const ListFile::Loaded batchLoaded = ListFile::examine(pathOf(BatchList), fileBatch);
    if (batchLoaded == ListFile::Loaded::Damaged)
        ListFile::setAside(pathOf(BatchList));
    const bool fromFile = batchLoaded == ListFile::Loaded::Ok;
    if (fromFile)
        batches.push_back(ListFile::serialize(fileBatch));
    std::vector<std::string> kept = takeKept(m_programFolder);
    batches.insert(batches.end(), kept.begin(), kept.end());
    if (batches.empty())
        return 0;

    pugi::xml_document store;
    std::set<std::string> ids;
    if (!openStore(store, ids)) {
        keep(m_programFolder, std::move(kept));
        return 0;
    }
    int appended = 0;
    for (const std::string& text : batches)
        appended += appendNew(store, text, ids);
    if (!ListFile::save(store, pathOf(StoreList))) {
        keep(m_programFolder, std::move(kept));
        return 0;
    }
    if (fromFile) {
        std::remove(pathOf(BatchList).c_str());
        platform::DurableFile::syncFolderOf(pathOf(BatchList));
    }
    return appended;
}

bool MessageStore::openStore(pugi::xml_document& store, std::set<std::string>& ids) const
{
    switch (ListFile::examine(pathOf(StoreList), store)) {
    case ListFile::Loaded::Ok:
        for (const auto& selected : store.select_nodes(MessagesXPath))
            ids.insert(messageId(selected.node()));
        return true;
    case ListFile::Loaded::Unreadable:
        return false;
    case ListFile::Loaded::Damaged:
        if (!ListFile::setAside(pathOf(StoreList)))
            return false;
        break;
    case ListFile::Loaded::Missing:
        break;
    }
    store.reset();
    return true;
}

void MessageStore::deleteMessage(const std::string& messageId) const
{
    ListFile::deleteMatching(pathOf(StoreList), "MessageLists/MessageList/MessageId", messageId, true);
}

void MessageStore::deleteAll() const
{
    std::remove(pathOf(StoreList).c_str());
}

bool MessageStore::fits(const std::string& text)
{
    return platform::Codec::ansi().byteLength(TypedText::withCrLf(text)) <= MaxMessageBytes;
}

std::optional<std::string> MessageStore::sendMessage(const std::string& senderKmid,
                                                     const std::string& receiverKmid,
                                                     const std::string& text) const
{
    if (!fits(text))
        return std::nullopt;
    std::string answer;
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::SendMessageUrl,
                                               {senderKmid, FormEncoder::encode(TypedText::withCrLf(text)),
                                                FormEncoder::encode(receiverKmid)}),
                    answer);
    return answer;
}

} // namespace kembo::client
