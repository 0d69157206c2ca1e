#pragma once

#include "AccountPages.h"
#include "PortalAnswer.h"
#include "PortalContext.h"
#include "PortalRequest.h"
#include "SitePages.h"
#include "SocialPages.h"
#include "VideoPages.h"

#include <functional>
#include <map>
#include <string>

namespace kembo::portal {

// The table of the portal's pages: request path (without the leading "/",
// compared without regard to case, as the original server did) to the page
// that answers it.
//
// Built once; answer() is thread-safe. answer() gives a 404 page for an
// unknown path and lets database errors propagate.
class PortalRoutes
{
public:
	explicit PortalRoutes(PortalContext& context);

	bool knows(const std::string& path) const;
	PortalAnswer answer(const std::string& path, const PortalRequest& request) const;

private:
	using Page = std::function<PortalAnswer(const PortalRequest&)>;

	PortalContext& _context;
	AccountPages _accounts;
	SocialPages _social;
	VideoPages _videos;
	SitePages _site;
	std::map<std::string, Page> _pages;
};

} // namespace kembo::portal
