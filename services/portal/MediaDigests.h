#pragma once

#include <Poco/Timestamp.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kembo::portal {

// The SHA-256 of every file of the media folder, computed once when the
// portal starts (after the sample media are made), so that each media answer
// can carry "Repr-Digest: sha-256=:…:" and a download put together from
// several places can be checked whole. A file whose size or modification time
// differs from when it was hashed has no digest (better none than a wrong one).
//
// Filled by one thread before the server starts; then only read, from any
// server thread. Nothing throws except std::bad_alloc (unreadable files get
// no digest).
class MediaDigests
{
public:
	// Hashes every regular file directly in `folder`.
	void compute(const std::string& folder);

	// The "Repr-Digest" value for the file `name` of the folder
	// ("sha-256=:BASE64:"), when it is known and still current.
	std::optional<std::string> reprDigest(const std::string& folder, const std::string& name) const;

	// The base64 SHA-256 of a file; nothing when it cannot be read.
	static std::optional<std::string> sha256Of(const std::string& path);

private:
	struct Entry
	{
		std::uint64_t size = 0;
		Poco::Timestamp modified;
		std::string sha256;
	};

	std::map<std::string, Entry> _entries;
};

} // namespace kembo::portal
