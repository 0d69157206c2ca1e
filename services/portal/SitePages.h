#pragma once

#include "PortalAnswer.h"
#include "PortalContext.h"
#include "PortalRequest.h"

namespace kembo::portal {

// The HTML pages: the banner and word advertisements, the index of the
// portal, and the main web site under "site/" (its home, club and help
// pages, the three password pages and the recommendation page "play.asp").
//
// Thread-safe (all state is in the context). Database errors propagate.
class SitePages
{
public:
	explicit SitePages(PortalContext& context);

	PortalAnswer banner(const PortalRequest& request);
	PortalAnswer word(const PortalRequest& request);
	PortalAnswer index(const PortalRequest& request);
	PortalAnswer siteHome(const PortalRequest& request);
	PortalAnswer club(const PortalRequest& request);
	PortalAnswer help(const PortalRequest& request);
	PortalAnswer editPassword(const PortalRequest& request);
	PortalAnswer cryptoGuard(const PortalRequest& request);
	PortalAnswer forgetPassword(const PortalRequest& request);
	PortalAnswer play(const PortalRequest& request);

private:
	PortalAnswer notice(const std::string& title, const std::string& text);

	PortalContext& _context;
};

} // namespace kembo::portal
