#pragma once

#include <Poco/Timestamp.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kembo::portal {

// The SHA-256 of every file of the media folder, and of each of its pieces
// of PieceSize bytes, computed once when the portal starts (after the sample
// media are made), so that each media answer can carry
// "Repr-Digest: sha-256=:…:" and "<media>.sha256pieces" can give the
// per-piece list (docs/peer-exchange.md): a download put together from
// several places can be checked whole and piece by piece. A file whose size or modification time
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

	// The per-piece list of the file `name` of the folder, when it is known
	// and still current.
	std::optional<std::string> pieceList(const std::string& folder, const std::string& name) const;

	// The base64 SHA-256 of a file; nothing when it cannot be read.
	static std::optional<std::string> sha256Of(const std::string& path);

	static constexpr std::uint64_t PieceSize = 1024 * 1024;

private:
	struct Entry
	{
		std::uint64_t size = 0;
		Poco::Timestamp modified;
		std::string sha256;
		std::string pieceList;
	};

	// The entry of `name` when its file has not changed since it was hashed.
	const Entry* current(const std::string& folder, const std::string& name) const;

	// The list of pieces of PieceSize of the file at `path`.
	static std::optional<std::string> pieceListOf(const std::string& path, std::uint64_t size);

	std::map<std::string, Entry> _entries;
};

} // namespace kembo::portal
