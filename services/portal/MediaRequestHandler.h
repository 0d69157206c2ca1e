#pragma once

#include "MediaDigests.h"

#include <Poco/Net/HTTPRequestHandler.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kembo::portal {

// Serves one file of the media folder: "/media/<number>.<ext>" for the
// sample media and thumbnails. Only names of that strict form are looked
// up, so a request can never reach outside the folder. Answers GET and HEAD
// with Accept-Ranges: bytes; one "bytes=" range gives 206 with
// Content-Range, an unsatisfiable range 416; several ranges get the whole
// file (200). Every answer with the file's bytes carries its digest
// ("Repr-Digest: sha-256=:…:", of the whole file, also on a part), and
// "/media/<number>.<ext>.sha256pieces" gives its per-piece digest list
// (text/plain; 404 when the file is missing or changed since the start).
//
// One instance per request, created by the server's factory on a server
// thread; handleRequest catches everything it throws itself.
class MediaRequestHandler: public Poco::Net::HTTPRequestHandler
{
public:
	struct Range
	{
		std::uint64_t first = 0;
		std::uint64_t last = 0; // inclusive
	};

	MediaRequestHandler(std::string folder, std::string name, const MediaDigests& digests);

	void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

	// True when the name is one this handler serves.
	static bool servable(const std::string& name);
	static std::string mediaType(const std::string& name);

	// The range a Range header asks for within a file of the given size:
	// nullopt for the whole file (no header, or a form we do not honour),
	// a range with first > last when it cannot be satisfied.
	static std::optional<Range> parseRange(const std::string& header, std::uint64_t size);

private:
	bool sendPieceList(Poco::Net::HTTPServerResponse& response) const;

	std::string _folder;
	std::string _name;
	const MediaDigests& _digests;
};

} // namespace kembo::portal
