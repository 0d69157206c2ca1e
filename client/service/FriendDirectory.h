#pragma once

#include "service/EndpointTable.h"

#include <string>

namespace kembo::client {

/// The portal's user lists and the friend actions without the window: the
/// addresses of the four lists (own friends, all users, online users, the
/// nickname search), fetching a list into "XML/FriendList.xml" (root
/// "FriendLists"), adding and deleting a friend.
///
/// Holds a reference to the endpoint table, which must outlive it. Each call
/// blocks on one web fetch and touches only the list file, so it may run on
/// any thread (the window runs them on workers). Nothing throws.
class FriendDirectory
{
public:
    static constexpr const char* FriendList = "XML/FriendList.xml";
    static constexpr const char* FriendListRoot = "FriendLists";
    static constexpr const char* FriendPage = "XML/Fr_List.htm";
    /// The nickname edit's first text; it is searched for like any other.
    static constexpr const char* SearchInitialText = "输入昵称";

    enum class List
    {
        OwnFriends,  ///< "我的好友" (one page)
        AllUsers,    ///< "全部用户"
        OnlineUsers, ///< "在线用户"
        Search       ///< "查找": users whose nickname holds the typed text
    };

    FriendDirectory(const EndpointTable& endpoints, std::string programFolder);

    /// The first page's address of a list. `value` is the own user number
    /// for OwnFriends and the typed nickname for Search (form-encoded here,
    /// so no typed text can change the request); the others ignore it.
    std::string listAddress(List list, const std::string& value) const;

    /// Fetches a list page and saves it when it parses; its page count, 0
    /// when the fetch failed or the answer did not parse (the file is then
    /// left as it was).
    int fetchList(const std::string& address) const;

    /// The portal's answers, as they came (empty when the request failed).
    std::string addFriend(const std::string& ownKmid, const std::string& friendKmid) const;
    std::string deleteFriend(const std::string& ownKmid, const std::string& friendKmid) const;

private:
    std::string answerOf(EndpointTable::Key key, const std::string& ownKmid, const std::string& friendKmid) const;

    const EndpointTable& m_endpoints;
    std::string m_programFolder;
};

} // namespace kembo::client
