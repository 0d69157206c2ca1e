#pragma once

#include "AccountPages.h"
#include "PortalAnswer.h"
#include "PortalContext.h"
#include "PortalRequest.h"

namespace kembo::portal {

// The catalogue and comment pages: today's focus, category lists, search,
// subscription search, a video's introduction page, sending and listing
// comments.
//
// A comment is accepted from a guest (user number 0) or from a user with a
// session at the client's address.
//
// Thread-safe (all state is in the context). Database errors propagate.
class VideoPages
{
public:
	VideoPages(PortalContext& context, AccountPages& accounts);

	PortalAnswer focus(const PortalRequest& request);
	PortalAnswer byType(const PortalRequest& request);
	PortalAnswer search(const PortalRequest& request);
	PortalAnswer subscriptionSearch(const PortalRequest& request);
	PortalAnswer introduce(const PortalRequest& request);
	PortalAnswer sendComment(const PortalRequest& request);
	PortalAnswer commentList(const PortalRequest& request);

	// Words of a keyword text (split at white space), at most ten.
	static std::vector<std::string> words(const std::string& keyword);

private:
	PortalAnswer videoList(const PortalDatabase::Page<PortalDatabase::Video>& page);
	PortalAnswer searchAnswer(const PortalRequest& request, bool allWords);

	PortalContext& _context;
	AccountPages& _accounts;
};

} // namespace kembo::portal
