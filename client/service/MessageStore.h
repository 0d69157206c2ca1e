#pragma once

#include "service/EndpointTable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::client {

/// The user's short messages without the dialogs: fetching new messages into
/// the batch "XML/temp.xml" and merging them into the local store
/// "XML/MessageList.xml", deleting from the store, and sending a message
/// within the 512-byte limit of the codec.
///
/// Holds a reference to the endpoint table, which must outlive it. Each call
/// works on the two files only and may run on any thread (the main window
/// fetches on a worker); two calls at once are not coordinated and the later
/// save wins. Nothing throws.
class MessageStore
{
public:
    static constexpr const char* StoreList = "XML/MessageList.xml";
    static constexpr const char* BatchList = "XML/temp.xml";
    static constexpr std::uint64_t MaxMessageBytes = 512;
    static constexpr const char* TooLongText = "最多只能发送512字节的信息";
    static constexpr const char* TooLongCaption = "提示";

    MessageStore(const EndpointTable& endpoints, std::string programFolder);

    /// Fetches the new messages of user `kmid` and merges them; the number of
    /// messages added to the store.
    int fetchNewMessages(const std::string& kmid) const;

    /// Appends every message of the batch to the store (the batch becomes the
    /// store when the store does not load); the number appended, 0 when the
    /// batch does not load.
    int merge() const;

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
    std::string pathOf(const char* relativeName) const { return m_programFolder + relativeName; }

    const EndpointTable& m_endpoints;
    std::string m_programFolder;
};

} // namespace kembo::client
