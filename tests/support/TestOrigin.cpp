#include "support/TestOrigin.h"

#include <net/BoundedHTTPServer.h>

#include <Poco/Base64Encoder.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/MD5Engine.h>
#include <Poco/SHA2Engine.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/URI.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>

namespace kembo::test {

using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

namespace {

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

struct ByteRange
{
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
};

// "bytes=S-" or "bytes=S-E" (the end clamped to the resource); anything
// else is treated as no range. `size` is above 0.
std::optional<ByteRange> parseRange(const std::string& value, std::uint64_t size)
{
    static const std::regex form(R"(bytes=(\d{1,19})-(\d{0,19}))");
    std::smatch m;
    if (!std::regex_match(value, m, form))
        return std::nullopt;
    ByteRange range;
    range.first = std::stoull(m[1].str());
    range.last = m[2].length() ? std::min<std::uint64_t>(std::stoull(m[2].str()), size - 1) : size - 1;
    if (range.last < range.first && range.first < size)
        return std::nullopt;
    return range;
}

// A request's "If-Range" names the version served when it equals either
// validator the origin gives; with none given it names nothing.
bool ifRangeMatches(const std::string& value, const OriginResource& resource)
{
    const std::string tag = TestOrigin::entityTagOf(resource);
    const std::string date = TestOrigin::lastModifiedOf(resource);
    const bool strongTag = resource.entityTag == OriginResource::EntityTag::Strong;
    return (strongTag && value == tag) || (!date.empty() && value == date);
}

} // namespace

struct TestOrigin::State
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::uint16_t port = 0;
    OriginResource fallback;
    std::map<std::string, OriginResource> resources;
    std::size_t requests = 0;
    std::map<std::string, std::size_t> requestsByPath;
    std::vector<std::string> ranges;
    Poco::Net::NameValueCollection lastHeaders;

    OriginResource lookup(const std::string& path) const
    {
        auto it = resources.find(path);
        return it == resources.end() ? fallback : it->second;
    }

    // The options for this request and its ordinal among the path's requests.
    std::pair<OriginResource, std::size_t> record(const HTTPServerRequest& request, const std::string& path)
    {
        std::lock_guard lock(mutex);
        ++requests;
        const std::size_t ordinal = ++requestsByPath[path];
        if (request.has("Range"))
            ranges.push_back(request.get("Range"));
        lastHeaders.clear();
        for (const auto& [name, value] : request)
            lastHeaders.add(name, value);
        return {lookup(path), ordinal};
    }

    // Waits until `goOn` holds for the path's current options or the origin
    // stops; gives the current options, or nullopt when stopping.
    template <typename Predicate>
    std::optional<OriginResource> waitUntil(const std::string& path, Predicate goOn)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || goOn(lookup(path)); });
        if (stopping)
            return std::nullopt;
        return lookup(path);
    }

    // False when the origin stops before `deadline`.
    bool sleepUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return !changed.wait_until(lock, deadline, [&] { return stopping; });
    }

    std::uint64_t rateOf(const std::string& path) const
    {
        std::lock_guard lock(mutex);
        return lookup(path).bytesPerSecond;
    }

    bool isStopping() const
    {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

namespace {

class OriginHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit OriginHandler(std::shared_ptr<TestOrigin::State> state) : _state(std::move(state)) {}

    void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override
    {
        const std::string path = Poco::URI(request.getURI()).getPath();
        auto [options, ordinal] = _state->record(request, path);
        response.setKeepAlive(options.keepAlive && request.getKeepAlive());
        const bool ranged = request.has("Range");
        const auto stallsHead = [ranged](const OriginResource& r) {
            return r.stallBeforeHeaders || (r.stallRangeHeads && ranged);
        };
        if (stallsHead(options)) {
            auto current = _state->waitUntil(path, [&](const OriginResource& r) { return !stallsHead(r); });
            if (!current)
                return;
            options = *current;
        }
        if (const auto list = pieceListFor(path))
            return list->empty() ? fail(response, HTTPResponse::HTTP_NOT_FOUND) : sendText(response, *list);
        if (!options.redirectTo.empty())
            return redirect(response, options);
        if (options.status != HTTPResponse::HTTP_OK)
            return fail(response, options.status);
        if (options.failEvery > 0 && ordinal % options.failEvery == 0)
            return fail(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
        if (!options.body.empty())
            return sendText(response, options.body);
        sendData(request, response, path, options);
    }

private:
    // For a piece-list path: the list of its media, or "" when the media
    // publishes none.
    std::optional<std::string> pieceListFor(const std::string& path) const
    {
        const std::string suffix = ".sha256pieces";
        if (path.size() <= suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
            return std::nullopt;
        OriginResource media;
        {
            std::lock_guard lock(_state->mutex);
            media = _state->lookup(path.substr(0, path.size() - suffix.size()));
        }
        if (media.pieceListSize == 0)
            return std::string();
        return TestOrigin::pieceListOf(media.size, media.pieceListSize, media.version);
    }

    void redirect(HTTPServerResponse& response, const OriginResource& options)
    {
        response.setStatus(static_cast<HTTPResponse::HTTPStatus>(options.redirectStatus));
        const bool absolute = options.redirectTo.rfind("http", 0) == 0;
        response.set("Location", absolute ? options.redirectTo
                                          : "http://127.0.0.1:" + std::to_string(_state->port) + options.redirectTo);
        response.setContentLength(0);
        response.send();
    }

    void fail(HTTPServerResponse& response, int status)
    {
        response.setStatus(static_cast<HTTPResponse::HTTPStatus>(status));
        sendText(response, "status " + std::to_string(status) + "\n");
    }

    static void sendText(HTTPServerResponse& response, const std::string& body)
    {
        response.setContentType("text/plain");
        response.setContentLength(static_cast<std::streamsize>(body.size()));
        response.send() << body;
    }

    void sendData(HTTPServerRequest& request, HTTPServerResponse& response, const std::string& path,
                  OriginResource options)
    {
        ByteRange range{0, options.size - 1};
        std::optional<ByteRange> asked;
        if (options.honourRanges && request.has("Range") && options.size > 0)
            asked = parseRange(request.get("Range"), options.size);
        if (asked && options.honourIfRange && request.has("If-Range") &&
            !ifRangeMatches(request.get("If-Range"), options))
            asked.reset();
        if (asked && asked->first >= options.size) {
            response.setStatus(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
            response.set("Content-Range", "bytes */" + std::to_string(options.size));
            response.setContentLength(0);
            response.send();
            return;
        }
        if (asked) {
            range = *asked;
            response.setStatus(HTTPResponse::HTTP_PARTIAL_CONTENT);
            const std::int64_t shownFirst = static_cast<std::int64_t>(range.first) + options.contentRangeShift;
            response.set("Content-Range", "bytes " + std::to_string(shownFirst) + "-" + std::to_string(range.last) +
                                              "/" + (options.sendLength ? std::to_string(options.size) : "*"));
        }
        const std::uint64_t length = options.size == 0 ? 0 : range.last - range.first + 1;
        setHeaders(response, options, length);
        std::ostream& out = response.send();
        if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD)
            return;
        stream(request, out, path, options, range.first, length);
    }

    void setHeaders(HTTPServerResponse& response, const OriginResource& options, std::uint64_t length)
    {
        if (!options.contentType.empty())
            response.setContentType(options.contentType);
        if (options.acceptRanges == OriginResource::AcceptRanges::Bytes)
            response.set("Accept-Ranges", "bytes");
        if (options.acceptRanges == OriginResource::AcceptRanges::Capitalised)
            response.set("Accept-Ranges", "Bytes");
        if (const std::string tag = TestOrigin::entityTagOf(options); !tag.empty())
            response.set("ETag", tag);
        if (const std::string date = TestOrigin::lastModifiedOf(options); !date.empty())
            response.set("Last-Modified", date);
        if (!options.contentEncoding.empty())
            response.set("Content-Encoding", options.contentEncoding);
        if (options.reprDigest)
            response.set("Repr-Digest", "sha-256=:" + TestOrigin::sha256Of(options.size, options.version) + ":");
        if (options.contentMd5 && response.getStatus() == HTTPResponse::HTTP_OK)
            response.set("Content-MD5", TestOrigin::md5Of(options.size, options.version));
        response.setChunkedTransferEncoding(options.chunked);
        if (options.sendLength && !options.chunked)
            response.setContentLength64(static_cast<Poco::Int64>(length));
    }

    // The rate is read again for every chunk, so that a test can speed a
    // response up (or slow it down) while it runs.
    void stream(HTTPServerRequest& request, std::ostream& out, const std::string& path, OriginResource options,
                std::uint64_t offset, std::uint64_t length)
    {
        auto paceStart = std::chrono::steady_clock::now();
        std::uint64_t paceBase = 0;
        std::uint64_t sent = 0;
        while (sent < length && out.good()) {
            if (_state->isStopping())
                return;
            if (sent == options.dropAfter)
                return drop(request, out);
            if (sent == options.stallAfter) {
                out.flush();
                const std::uint64_t at = sent;
                auto current = _state->waitUntil(path, [at](const OriginResource& r) { return r.stallAfter > at; });
                if (!current)
                    return;
                options.stallAfter = current->stallAfter;
            }
            const std::uint64_t position = offset + sent;
            const bool lagging = position >= options.slowFrom && position < options.slowTo;
            const std::uint64_t rate = lagging ? options.slowRate : _state->rateOf(path);
            if (rate != options.bytesPerSecond) {
                options.bytesPerSecond = rate;
                paceStart = std::chrono::steady_clock::now();
                paceBase = sent;
            }
            std::uint64_t chunk = std::min<std::uint64_t>(length - sent, 65536);
            if (rate)
                chunk = std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(rate / 20, 1));
            if (position < options.slowFrom)
                chunk = std::min(chunk, options.slowFrom - position);
            if (lagging)
                chunk = std::min(chunk, options.slowTo - position);
            chunk = std::min(chunk, options.dropAfter - sent);
            chunk = std::min(chunk, options.stallAfter - sent);
            std::string bytes = TestOrigin::content(position, static_cast<std::size_t>(chunk), options.version);
            if (options.corruptAt >= position && options.corruptAt < position + chunk)
                bytes[options.corruptAt - position] = static_cast<char>(~bytes[options.corruptAt - position]);
            for (std::uint64_t i = 0; options.alterEvery > 0 && i < chunk; ++i) {
                if ((position + i) % options.alterEvery < options.alterSpan)
                    bytes[i] = static_cast<char>(~bytes[i]);
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            sent += chunk;
            if (rate) {
                out.flush();
                const auto due = paceStart + std::chrono::microseconds((sent - paceBase) * 1000000 / rate);
                if (!_state->sleepUntil(due))
                    return;
            }
        }
        if (sent == options.dropAfter)
            drop(request, out);
    }

    // The client sees the stream end before the announced length.
    static void drop(HTTPServerRequest& request, std::ostream& out)
    {
        out.flush();
        try {
            static_cast<Poco::Net::HTTPServerRequestImpl&>(request).socket().shutdown();
        } catch (const Poco::Exception&) {
            // Already gone: the client sees the same early end.
        }
    }

    std::shared_ptr<TestOrigin::State> _state;
};

class OriginHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    explicit OriginHandlerFactory(std::shared_ptr<TestOrigin::State> state) : _state(std::move(state)) {}

    Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override
    {
        return new OriginHandler(_state);
    }

private:

    std::shared_ptr<TestOrigin::State> _state;
};

} // namespace

struct TestOrigin::Server
{
    std::unique_ptr<kembo::platform::BoundedHTTPServer> http;
};

TestOrigin::TestOrigin() : TestOrigin("127.0.0.1", 0)
{
}

TestOrigin::TestOrigin(const std::string& address, std::uint16_t port)
    : _state(std::make_shared<State>()), _server(std::make_unique<Server>())
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(address, port), 128);
    _state->port = socket.address().port();
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(120);
    params->setMaxQueued(256);
    params->setKeepAlive(true);
    params->setTimeout(Poco::Timespan(30, 0));
    // The origin's clients are the engines under test, also from other
    // namespaces' addresses: none is held to a stranger's bounds.
    kembo::platform::ConnectionBounds bounds;
    bounds.connectionsPerAddress = 1024;
    bounds.remoteSendStall = Poco::Timespan(600, 0);
    _server->http = std::make_unique<kembo::platform::BoundedHTTPServer>(new OriginHandlerFactory(_state), socket,
                                                                          params, bounds);
    // Wakes stalled and throttled responses once the server has cut their sockets.
    _server->http->onStopping([state = _state] {
        {
            std::lock_guard lock(state->mutex);
            state->stopping = true;
        }
        state->changed.notify_all();
    });
    _server->http->start();
}

TestOrigin::~TestOrigin()
{
    _server->http->stop();
}

std::uint16_t TestOrigin::port() const
{
    return _state->port;
}

std::string TestOrigin::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(_state->port) + path;
}

void TestOrigin::setDefault(const OriginResource& resource)
{
    {
        std::lock_guard lock(_state->mutex);
        _state->fallback = resource;
    }
    _state->changed.notify_all();
}

void TestOrigin::setResource(const std::string& path, const OriginResource& resource)
{
    {
        std::lock_guard lock(_state->mutex);
        _state->resources[path] = resource;
    }
    _state->changed.notify_all();
}

OriginResource TestOrigin::resource(const std::string& path) const
{
    std::lock_guard lock(_state->mutex);
    return _state->lookup(path);
}

std::size_t TestOrigin::requestCount() const
{
    std::lock_guard lock(_state->mutex);
    return _state->requests;
}

std::size_t TestOrigin::requestCount(const std::string& path) const
{
    std::lock_guard lock(_state->mutex);
    auto it = _state->requestsByPath.find(path);
    return it == _state->requestsByPath.end() ? 0 : it->second;
}

std::vector<std::string> TestOrigin::pathsSeen() const
{
    std::lock_guard lock(_state->mutex);
    std::vector<std::string> paths;
    for (const auto& [path, count] : _state->requestsByPath)
        paths.push_back(path);
    return paths;
}

std::vector<std::string> TestOrigin::rangesSeen() const
{
    std::lock_guard lock(_state->mutex);
    return _state->ranges;
}

Poco::Net::NameValueCollection TestOrigin::lastHeaders() const
{
    std::lock_guard lock(_state->mutex);
    return _state->lastHeaders;
}

std::uint8_t TestOrigin::byteAt(std::uint64_t offset, std::uint32_t version)
{
    return static_cast<std::uint8_t>(mix((offset >> 3) ^ (std::uint64_t{version} << 48)) >> (8 * (offset & 7)));
}

std::string TestOrigin::content(std::uint64_t offset, std::size_t length, std::uint32_t version)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(byteAt(offset + i, version));
    return bytes;
}

namespace {

template <class Engine>
std::string patternDigest(std::uint64_t size, std::uint32_t version)
{
    static std::mutex mutex;
    static std::map<std::pair<std::uint64_t, std::uint32_t>, std::string> known;
    std::lock_guard lock(mutex);
    auto& digest = known[{size, version}];
    if (!digest.empty())
        return digest;
    Engine engine;
    for (std::uint64_t offset = 0; offset < size; offset += 1 << 20) {
        const std::string block = TestOrigin::content(offset, static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, 1 << 20)), version);
        engine.update(block.data(), static_cast<unsigned>(block.size()));
    }
    const auto& bytes = engine.digest();
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    encoder.rdbuf()->setLineLength(0);
    encoder.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    encoder.close();
    digest = text.str();
    return digest;
}

struct Sha256 : Poco::SHA2Engine
{
    Sha256() : Poco::SHA2Engine(Poco::SHA2Engine::SHA_256) {}
};

} // namespace

std::string TestOrigin::sha256Of(std::uint64_t size, std::uint32_t version)
{
    return patternDigest<Sha256>(size, version);
}

std::string TestOrigin::md5Of(std::uint64_t size, std::uint32_t version)
{
    return patternDigest<Poco::MD5Engine>(size, version);
}

std::string TestOrigin::pieceListOf(std::uint64_t size, std::uint64_t pieceSize, std::uint32_t version)
{
    std::string list = "sha256-pieces 1\npiece-size " + std::to_string(pieceSize) + "\nlength " + std::to_string(size) +
                       "\n";
    for (std::uint64_t start = 0; start < size; start += pieceSize) {
        Sha256 engine;
        const std::string bytes = content(start, static_cast<std::size_t>(std::min(pieceSize, size - start)), version);
        engine.update(bytes.data(), static_cast<unsigned>(bytes.size()));
        list += Poco::DigestEngine::digestToHex(engine.digest()) + "\n";
    }
    return list;
}

std::string TestOrigin::entityTagOf(const OriginResource& resource)
{
    const std::string tag = "\"v" + std::to_string(resource.version) + "-" + std::to_string(resource.size) + "\"";
    switch (resource.entityTag) {
    case OriginResource::EntityTag::Strong:
        return tag;
    case OriginResource::EntityTag::Weak:
        return "W/" + tag;
    case OriginResource::EntityTag::None:
        break;
    }
    return {};
}

std::string TestOrigin::lastModifiedOf(const OriginResource& resource)
{
    if (!resource.lastModified)
        return {};
    // 2026-01-01 00:00 UTC, one hour later for every version.
    const std::time_t at = 1767225600 + static_cast<std::time_t>(resource.version) * 3600;
    return Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(at), Poco::DateTimeFormat::HTTP_FORMAT);
}

::testing::AssertionResult TestOrigin::fileMatches(const std::string& path, std::uint64_t size, std::uint32_t version)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return ::testing::AssertionFailure() << path << " cannot be opened";
    std::uint64_t offset = 0;
    std::string block(1 << 20, '\0');
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0) {
        const auto got = static_cast<std::size_t>(file.gcount());
        const std::string expected = content(offset, got, version);
        auto [mine, theirs] = std::mismatch(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got),
                                            expected.begin());
        if (mine != block.begin() + static_cast<std::ptrdiff_t>(got))
            return ::testing::AssertionFailure()
                   << path << " differs at offset " << offset + static_cast<std::uint64_t>(theirs - expected.begin());
        offset += got;
    }
    if (offset != size)
        return ::testing::AssertionFailure() << path << " has " << offset << " bytes, expected " << size;
    return ::testing::AssertionSuccess();
}

} // namespace kembo::test
