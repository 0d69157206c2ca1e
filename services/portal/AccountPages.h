#pragma once

#include "PortalAnswer.h"
#include "PortalContext.h"
#include "PortalRequest.h"

namespace kembo::portal {

// The account pages: login, logout, registration, user information and its
// modification.
//
// A login or registration opens a session for the user at the client's
// address; pages that act for a user (here: modify) require that session,
// because the request itself carries only the user number. Login failures
// and registrations are rate-limited per address.
//
// Thread-safe (all state is in the context). Database errors propagate.
class AccountPages
{
public:
	explicit AccountPages(PortalContext& context);

	PortalAnswer login(const PortalRequest& request);
	PortalAnswer logout(const PortalRequest& request);
	PortalAnswer registerUser(const PortalRequest& request);
	PortalAnswer info(const PortalRequest& request);
	PortalAnswer modify(const PortalRequest& request);

	// The refusal of a page that acts for a user without a session.
	static PortalAnswer notLoggedIn();

	// Whether the user number names a user with a session at the address.
	bool actsFor(Poco::Int64 kmid, const std::string& address);

private:
	std::optional<PortalDatabase::User> findAccount(const std::string& account);
	std::string registrationError(const std::string& email, const std::string& nickname, const std::string& password,
	                              const std::string& province, const std::string& city);

	PortalContext& _context;
};

} // namespace kembo::portal
