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
			if (digest) _entries[it.name()] = Entry{it->getSize(), it->getLastModified(), *digest};
		}
	}
	catch (const Poco::Exception&)
	{
		// No folder (media off): no digests.
	}
}

std::optional<std::string> MediaDigests::reprDigest(const std::string& folder, const std::string& name) const
{
	const auto it = _entries.find(name);
	if (it == _entries.end()) return std::nullopt;
	try
	{
		const Poco::File file(Poco::Path(folder, name));
		if (file.getSize() != it->second.size || file.getLastModified() != it->second.modified) return std::nullopt;
	}
	catch (const Poco::Exception&)
	{
		return std::nullopt;
	}
	return "sha-256=:" + it->second.sha256 + ":";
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
