#include "MediaRequestHandler.h"

#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/RegularExpression.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <fstream>
#include <map>

namespace kembo::portal {

namespace {

const std::map<std::string, std::string>& mediaTypes()
{
	static const std::map<std::string, std::string> table = {
		{"flv", "video/x-flv"},
		{"mp4", "video/mp4"},
		{"mp3", "audio/mpeg"},
		{"wma", "audio/x-ms-wma"},
		{"wmv", "video/x-ms-wmv"},
		{"rm", "application/vnd.rn-realmedia"},
		{"jpg", "image/jpeg"},
	};
	return table;
}

std::optional<std::uint64_t> parseOffset(const std::string& text)
{
	Poco::UInt64 value = 0;
	if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
	if (!Poco::NumberParser::tryParseUnsigned64(text, value)) return std::nullopt;
	return value;
}

void copyRange(std::istream& in, std::ostream& out, std::uint64_t length)
{
	char buffer[65536];
	while (length > 0 && in && out)
	{
		const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(length, sizeof(buffer)));
		in.read(buffer, chunk);
		out.write(buffer, in.gcount());
		length -= static_cast<std::uint64_t>(in.gcount());
	}
}

} // namespace

MediaRequestHandler::MediaRequestHandler(std::string folder, std::string name, const MediaDigests& digests):
	_folder(std::move(folder)),
	_name(std::move(name)),
	_digests(digests)
{
}

bool MediaRequestHandler::servable(const std::string& name)
{
	static const Poco::RegularExpression pattern("^[0-9]{1,12}\\.(flv|mp4|mp3|wma|wmv|rm|jpg)$");
	return pattern.match(name);
}

std::string MediaRequestHandler::mediaType(const std::string& name)
{
	const auto dot = name.rfind('.');
	const auto it = mediaTypes().find(dot == std::string::npos ? "" : name.substr(dot + 1));
	return it == mediaTypes().end() ? "application/octet-stream" : it->second;
}

std::optional<MediaRequestHandler::Range> MediaRequestHandler::parseRange(const std::string& header, std::uint64_t size)
{
	const std::string spec = Poco::trim(header);
	if (spec.compare(0, 6, "bytes=") != 0 || spec.find(',') != std::string::npos) return std::nullopt;
	const std::string value = Poco::trim(spec.substr(6));
	const auto dash = value.find('-');
	if (dash == std::string::npos) return std::nullopt;
	const auto first = parseOffset(Poco::trim(value.substr(0, dash)));
	const auto last = parseOffset(Poco::trim(value.substr(dash + 1)));
	if (!first && !last) return std::nullopt;
	if (!first)
	{
		// A suffix range: the last N bytes.
		if (*last == 0 || size == 0) return Range{1, 0};
		return Range{size - std::min(*last, size), size - 1};
	}
	if (*first >= size || (last && *last < *first)) return Range{1, 0};
	return Range{*first, last ? std::min(*last, size - 1) : size - 1};
}

// "<media>.sha256pieces": the per-piece list of a media file, or 404.
bool MediaRequestHandler::sendPieceList(Poco::Net::HTTPServerResponse& response) const
{
	const std::string suffix = ".sha256pieces";
	if (_name.size() <= suffix.size() || _name.compare(_name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
	const std::string media = _name.substr(0, _name.size() - suffix.size());
	const auto list = servable(media) ? _digests.pieceList(_folder, media) : std::nullopt;
	response.setContentType("text/plain");
	if (!list)
	{
		response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
		response.send() << "not found";
		return true;
	}
	response.setContentLength64(list->size());
	response.send() << *list;
	return true;
}

void MediaRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
	try
	{
		if (sendPieceList(response)) return;
		const Poco::File file(Poco::Path(_folder, _name));
		if (!servable(_name) || !file.exists() || !file.isFile())
		{
			response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
			response.setContentType("text/plain");
			response.send() << "not found";
			return;
		}
		const std::uint64_t size = file.getSize();
		response.set("Accept-Ranges", "bytes");
		response.setContentType(mediaType(_name));
		if (const auto digest = _digests.reprDigest(_folder, _name)) response.set("Repr-Digest", *digest);
		std::optional<Range> range;
		if (request.has("Range")) range = parseRange(request.get("Range"), size);
		if (range && range->first > range->last)
		{
			response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
			response.set("Content-Range", "bytes */" + std::to_string(size));
			response.setContentLength64(0);
			response.send();
			return;
		}
		const Range sent = range.value_or(Range{0, size == 0 ? 0 : size - 1});
		const std::uint64_t length = size == 0 ? 0 : sent.last - sent.first + 1;
		if (range)
		{
			response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
			response.set("Content-Range", "bytes " + std::to_string(sent.first) + "-" + std::to_string(sent.last) + "/" + std::to_string(size));
		}
		response.setContentLength64(length);
		std::ostream& out = response.send();
		if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD) return;
		std::ifstream in(file.path(), std::ios::binary);
		in.seekg(static_cast<std::streamoff>(sent.first));
		copyRange(in, out, length);
	}
	catch (const std::exception&)
	{
		// The client went away or the file vanished mid-answer; nothing more to send.
	}
}

} // namespace kembo::portal
