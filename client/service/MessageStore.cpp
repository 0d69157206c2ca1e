#include "service/MessageStore.h"

#include "service/ListFile.h"
#include "codec/Codec.h"
#include "service/FormEncoder.h"
#include "service/TypedText.h"
#include "service/WebFetch.h"

#include <pugixml.hpp>

#include <cstdio>

namespace kembo::client {

namespace {

constexpr const char* MessagesXPath = "MessageLists/MessageList";

} // namespace

MessageStore::MessageStore(const EndpointTable& endpoints, std::string programFolder)
    : m_endpoints(endpoints), m_programFolder(std::move(programFolder))
{
}

int MessageStore::fetchNewMessages(const std::string& kmid) const
{
    // A batch left from an earlier fetch must not be merged a second time
    // when this fetch brings nothing.
    std::remove(pathOf(BatchList).c_str());
    std::string body;
    WebFetch::fetch(m_endpoints.requestAddress(EndpointTable::GetMessageUrl, {kmid}), body);
    ListFile::saveFetchedList(body, pathOf(BatchList), "MessageLists");
    return merge();
}

int MessageStore::merge() const
{
    pugi::xml_document batch;
    if (!ListFile::load(pathOf(BatchList), batch))
        return 0;
    const auto messages = batch.select_nodes(MessagesXPath);
    pugi::xml_document store;
    if (!ListFile::load(pathOf(StoreList), store)) {
        return ListFile::save(batch, pathOf(StoreList)) ? static_cast<int>(messages.size()) : 0;
    }
    auto root = store.document_element();
    for (const auto& message : messages)
        root.append_copy(message.node());
    return ListFile::save(store, pathOf(StoreList)) ? static_cast<int>(messages.size()) : 0;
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
