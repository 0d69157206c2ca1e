#include "MediaDigests.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/SHA2Engine.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace kembo::portal {

void MediaDigests::compute(const std::string& folder)
{
	try
	{
		for (Poco::DirectoryIterator it(folder), end; it != end; ++it)
		{
			if (!it->isFile()) continue;
			const auto digest = sha256Of(it->path());
			const auto pieces = pieceListOf(it->path(), it->getSize());
			if (digest && pieces) _entries[it.name()] = Entry{it->getSize(), it->getLastModified(), *digest, *pieces};
		}
	}
	catch (const Poco::Exception&)
	{
		// No folder (media off): no digests.
	}
}

const MediaDigests::Entry* MediaDigests::current(const std::string& folder, const std::string& name) const
{
	const auto it = _entries.find(name);
	if (it == _entries.end()) return nullptr;
	try
	{
		const Poco::File file(Poco::Path(folder, name));
		if (file.getSize() != it->second.size || file.getLastModified() != it->second.modified) return nullptr;
	}
	catch (const Poco::Exception&)
	{
		return nullptr;
	}
	return &it->second;
}

std::optional<std::string> MediaDigests::reprDigest(const std::string& folder, const std::string& name) const
{
	const Entry* entry = current(folder, name);
	if (!entry) return std::nullopt;
	return "sha-256=:" + entry->sha256 + ":";
}

std::optional<std::string> MediaDigests::pieceList(const std::string& folder, const std::string& name) const
{
	const Entry* entry = current(folder, name);
	if (!entry) return std::nullopt;
	return entry->pieceList;
}

std::optional<std::string> MediaDigests::pieceListOf(const std::string& path, std::uint64_t size)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) return std::nullopt;
	std::string list = "sha256-pieces 1\npiece-size " + std::to_string(PieceSize) + "\nlength " + std::to_string(size) + "\n";
	std::vector<char> piece(PieceSize);
	for (std::uint64_t left = size; left > 0;)
	{
		const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(left, PieceSize));
		if (!in.read(piece.data(), wanted)) return std::nullopt;
		Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
		engine.update(piece.data(), static_cast<unsigned>(wanted));
		list += Poco::DigestEngine::digestToHex(engine.digest()) + "\n";
		left -= static_cast<std::uint64_t>(wanted);
	}
	return list;
}

std::optional<std::string> MediaDigests::sha256Of(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) return std::nullopt;
	Poco::SHA2Engine engine(Poco::SHA2Engine::SHA_256);
	std::vector<char> block(1 << 16);
	while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
		engine.update(block.data(), static_cast<unsigned>(in.gcount()));
	if (in.bad()) return std::nullopt;
	const auto& bytes = engine.digest();
	std::ostringstream text;
	Poco::Base64Encoder encoder(text);
	encoder.rdbuf()->setLineLength(0);
	encoder.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
	encoder.close();
	return text.str();
}

} // namespace kembo::portal
