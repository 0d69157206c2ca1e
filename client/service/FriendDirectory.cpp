#include "service/FriendDirectory.h"

#include "service/ListFile.h"
#include "service/FormEncoder.h"
#include "service/WebFetch.h"

namespace kembo::client {

FriendDirectory::FriendDirectory(const EndpointTable& endpoints, std::string programFolder)
    : m_endpoints(endpoints), m_programFolder(std::move(programFolder))
{
}

std::string FriendDirectory::listAddress(List list, const std::string& value) const
{
    switch (list) {
    case List::OwnFriends:
        return m_endpoints.requestAddress(EndpointTable::ListFriendUrl, {value});
    case List::AllUsers:
        return m_endpoints.requestAddress(EndpointTable::AllUsersUrl, {"1"});
    case List::OnlineUsers:
        return m_endpoints.requestAddress(EndpointTable::UsersOnline, {"1"});
    case List::Search:
        return m_endpoints.requestAddress(EndpointTable::UserSearchTemplate, {FormEncoder::encode(value), "1"});
    }
    return {};
}

int FriendDirectory::fetchList(const std::string& address) const
{
    std::string body;
    WebFetch::fetch(address, body);
    return ListFile::saveFetchedList(body, m_programFolder + FriendList, FriendListRoot);
}

std::string FriendDirectory::addFriend(const std::string& ownKmid, const std::string& friendKmid) const
{
    return answerOf(EndpointTable::AddFriendUrl, ownKmid, friendKmid);
}

std::string FriendDirectory::deleteFriend(const std::string& ownKmid, const std::string& friendKmid) const
{
    return answerOf(EndpointTable::DeleteFriendUrl, ownKmid, friendKmid);
}

std::string FriendDirectory::answerOf(EndpointTable::Key key, const std::string& ownKmid,
                                      const std::string& friendKmid) const
{
    std::string answer;
    // The friend's number comes from a page: encoded, it can only ever be a value.
    WebFetch::fetch(m_endpoints.requestAddress(key, {ownKmid, FormEncoder::encode(friendKmid)}), answer);
    return answer;
}

} // namespace kembo::client
