#pragma once

#include "service/EndpointTable.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace kembo::client {

/// The user's short messages without the dialogs: fetching new messages,
/// merging them into the local store "XML/MessageList.xml", deleting from the
/// store, and sending a message within the 512-byte limit of the codec.
///
/// The portal marks the messages it sends as delivered, so a fetched batch
/// is the only copy: it is written to "XML/temp.xml" before anything else
/// happens and that file is removed only once the store that holds its
/// messages is on the disk. When the batch cannot be written (a full disk) it
/// is kept in memory for the program folder until a merge takes it. While a
/// batch waits, nothing new is fetched: the portal keeps those messages. A
/// store that does not parse is kept aside as "MessageList.xml.broken"
/// (ListFile::setAside) and one that cannot be read at all is never replaced.
///
/// Holds a reference to the endpoint table, which must outlive it. Fetches
/// run one at a time in the process (a second waits for the first) and may
/// run on any thread; `merge`, the deletions and the dialogs' redraws belong
/// to one thread, the user-interface thread in the program. Nothing throws.
class MessageStore
{
public:
    static constexpr const char* StoreList = "XML/MessageList.xml";
    static constexpr const char* BatchList = "XML/temp.xml";
    static constexpr std::uint64_t MaxMessageBytes = 512;
    static constexpr const char* TooLongText = "最多只能发送512字节的信息";
    static constexpr const char* TooLongCaption = "提示";

    MessageStore(const EndpointTable& endpoints, std::string programFolder);

    /// `fetchBatch`, then `merge`: the number of messages added to the store.
    int fetchNewMessages(const std::string& kmid) const;

    /// Fetches the new messages of user `kmid` into the waiting batch; no
    /// request while an earlier batch waits. Blocks on the network; meant
    /// for a worker thread.
    void fetchBatch(const std::string& kmid) const;

    /// Appends every message of the waiting batches to the store (the first
    /// becomes the store when there is none), skipping a message whose
    /// MessageId the store already holds; the number appended. A batch is
    /// dropped only after the store that holds it was saved; on any failure
    /// the store and the batches stay as they were and the result is 0.
    int merge() const;

    /// True when a fetched batch has not reached the store yet.
    bool batchWaiting() const;

    /// Removes every message whose "MessageId" is `messageId`.
    void deleteMessage(const std::string& messageId) const;

    /// Deletes the store file.
    void deleteAll() const;

    /// True when the text takes at most 512 bytes in the codec, each line
    /// break counted as CR LF (the form in which it is sent).
    static bool fits(const std::string& text);

    /// Sends a message; the portal's answer (empty when the request failed),
    /// or nullopt without a request when the text does not fit.
    std::optional<std::string> sendMessage(const std::string& senderKmid,
                                           const std::string& receiverKmid,
                                           const std::string& text) const;

private:
    /// The store as it is, or an empty one when it is missing or was damaged
    /// (then kept aside); false when it cannot be read. `ids` gets the
    /// MessageIds it holds.
    bool openStore(pugi::xml_document& store, std::set<std::string>& ids) const;
    std::string pathOf(const char* relativeName) const { return m_programFolder + relativeName; }

    const EndpointTable& m_endpoints;
    std::string m_programFolder;
};

} // namespace kembo::client
