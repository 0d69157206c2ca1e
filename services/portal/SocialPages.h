#pragma once

#include "AccountPages.h"
#include "PortalAnswer.h"
#include "PortalContext.h"
#include "PortalRequest.h"

namespace kembo::portal {

// Friends, user lists and short messages.
//
// Adding and deleting friends, the own friend list, sending and fetching
// messages act for the user number in the request and require that user's
// session at the client's address (AccountPages::actsFor). Message sends are
// rate-limited per address. A fetch of new messages marks them delivered.
//
// Thread-safe (all state is in the context). Database errors propagate.
class SocialPages
{
public:
	SocialPages(PortalContext& context, AccountPages& accounts);

	PortalAnswer addFriend(const PortalRequest& request);
	PortalAnswer deleteFriend(const PortalRequest& request);
	PortalAnswer friendList(const PortalRequest& request);
	PortalAnswer allUsers(const PortalRequest& request);
	PortalAnswer onlineUsers(const PortalRequest& request);
	PortalAnswer searchUsers(const PortalRequest& request);
	PortalAnswer sendMessage(const PortalRequest& request);
	PortalAnswer newMessages(const PortalRequest& request);

private:
	PortalAnswer userList(const PortalDatabase::Page<PortalDatabase::User>& page);

	PortalContext& _context;
	AccountPages& _accounts;
};

} // namespace kembo::portal
