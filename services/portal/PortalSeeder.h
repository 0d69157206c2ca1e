#pragma once

#include "MediaGenerator.h"
#include "PortalDatabase.h"

#include <string>
#include <vector>

namespace kembo::portal {

// The content a new portal starts with: the categories of the client's tabs
// and subject pages with their second-level categories, a catalogue of
// videos with Chinese and Latin titles in every media format, a few accounts
// with friends and messages, and comments.
//
// Stateless; seed() runs on the caller's thread and throws what the
// database throws.
class PortalSeeder
{
public:
	struct Category
	{
		std::string name;
		std::vector<std::string> subcategories;
	};

	struct Account
	{
		std::string email;
		std::string nickname;
		std::string password;
		int sex;
		int age;
		std::string province;
		std::string city;
	};

	static const std::vector<Category>& categories();

	// The seeded accounts, in the order of their numbers from PortalDatabase::firstKmid.
	static const std::vector<Account>& accounts();

	// Fills an unseeded database; returns false when it was seeded already.
	static bool seed(PortalDatabase& database, int passwordIterations);

	// One clip per video of the catalogue.
	static std::vector<MediaGenerator::Clip> clips(PortalDatabase& database);
};

} // namespace kembo::portal
