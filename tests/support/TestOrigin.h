#pragma once

#include <Poco/Net/NameValueCollection.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kembo::test {

/// How the origin answers requests for one path. Every field can be changed
/// while the origin runs (`TestOrigin::setResource`); a request reads the
/// options once when it arrives, except that a running response reads the
/// rate again for every chunk and a stalled one re-reads the stall point to
/// learn when to go on.
struct OriginResource
{
    static constexpr std::uint64_t Never = std::numeric_limits<std::uint64_t>::max();

    enum class AcceptRanges
    {
        None,  ///< no "Accept-Ranges" header
        Bytes, ///< "Accept-Ranges: bytes"
        Capitalised ///< "Accept-Ranges: Bytes"
    };

    enum class EntityTag
    {
        None,   ///< no "ETag"
        Strong, ///< "ETag: "v<version>-<size>""
        Weak    ///< "ETag: W/"v<version>-<size>""
    };

    std::uint64_t size = 65536; ///< length of the pattern served
    std::uint32_t version = 0;  ///< which file is served: each version has a pattern of its own
    EntityTag entityTag = EntityTag::None;
    bool lastModified = false;  ///< "Last-Modified", a date of its own for each version
    bool honourIfRange = true;  ///< an "If-Range" that names another version gets the whole file (200)
    bool sendLength = true;     ///< "Content-Length" (and the total of "Content-Range")
    bool chunked = false;       ///< the body in chunks, without "Content-Length" (a cut ends without the last chunk)
    std::string contentEncoding; ///< non-empty: "Content-Encoding" with this value, whatever was asked (body unchanged)
    AcceptRanges acceptRanges = AcceptRanges::Bytes;
    bool honourRanges = true;   ///< 206 for "Range: bytes=S-[E]"; false answers 200 with everything
    std::int64_t contentRangeShift = 0; ///< added to the start written in "Content-Range" (body unchanged)

    int status = 200;           ///< 404, 500, ...: that status with a short body instead of data
    std::size_t failEvery = 0;  ///< N > 0: every Nth request for this path (counted per path) answers 500
    std::string body;           ///< non-empty: every answer is 200 "text/plain" with this body instead of data
    std::string redirectTo;     ///< non-empty: answer `redirectStatus` with Location = this origin + path (an http(s) URL: as it is)
    int redirectStatus = 302;   ///< 301, 302, 303, 307 or 308
    std::string contentType = "video/x-flv"; ///< empty: no "Content-Type"

    std::uint64_t bytesPerSecond = 0;  ///< per connection; 0 = unlimited (changes apply to running responses)
    std::uint64_t dropAfter = Never;   ///< body bytes sent before the connection is shut down
    std::uint64_t stallAfter = Never;  ///< body bytes sent before the response stalls (until changed or stopped)
    bool stallBeforeHeaders = false;   ///< stall before anything is sent (until changed or stopped)
    bool stallRangeHeads = false;      ///< the same, only for requests with "Range"
    std::uint64_t slowFrom = Never;    ///< the bytes in [slowFrom, slowTo) go out at `slowRate` bytes per
    std::uint64_t slowTo = Never;      ///< second in every answer: a middle range that lags behind the rest
    std::uint64_t slowRate = 1000;
    bool keepAlive = false;            ///< keep the connection open after the answer, as most servers do
    bool reprDigest = false;           ///< "Repr-Digest: sha-256=:…:" of the whole file, on 200 and 206
    bool contentMd5 = false;           ///< "Content-MD5" of the whole file, on 200 answers
    std::uint64_t corruptAt = Never;   ///< the byte at this offset is served changed (a copy with one wrong byte)
    std::uint64_t alterEvery = 0;      ///< N > 0: the first `alterSpan` bytes of every N are served changed
    std::uint64_t alterSpan = 0;
    std::uint64_t pieceListSize = 0;   ///< N > 0: path + ".sha256pieces" is the per-piece list, pieces of N
};

/// A scriptable HTTP origin inside the test process, on 127.0.0.1 (or the
/// address given) and a port chosen by the system (or the port given). Every path that has no resource of its own is served
/// with the default resource. The body of every resource is the deterministic
/// pattern `byteAt`, from offset 0, so tests compare files without keeping
/// copies.
///
/// Threads: every member may be called from any thread while the origin
/// runs. The destructor stops the server (`BoundedHTTPServer::stop`): it
/// aborts open connections, wakes stalled and throttled responses and returns
/// once no response runs; it never throws.
class TestOrigin
{
public:
    TestOrigin();
    /// Listens on `address` and `port` (0: chosen by the system), e.g. a
    /// network namespace's own address for a server other namespaces reach.
    TestOrigin(const std::string& address, std::uint16_t port);
    ~TestOrigin();

    TestOrigin(const TestOrigin&) = delete;
    TestOrigin& operator=(const TestOrigin&) = delete;

    std::uint16_t port() const;

    /// "http://127.0.0.1:" + port + path (path begins with '/').
    std::string url(const std::string& path) const;

    void setDefault(const OriginResource& resource);
    void setResource(const std::string& path, const OriginResource& resource);

    /// The options a request for `path` gets now.
    OriginResource resource(const std::string& path) const;

    /// Requests received (all paths, or one path without query).
    std::size_t requestCount() const;
    std::size_t requestCount(const std::string& path) const;

    /// The paths (without query) requested so far, each once, in no order.
    std::vector<std::string> pathsSeen() const;

    /// Every "Range" header value received, in order of arrival.
    std::vector<std::string> rangesSeen() const;

    /// The headers of the most recent request.
    Poco::Net::NameValueCollection lastHeaders() const;

    /// The pattern byte at `offset` of the file's `version`.
    static std::uint8_t byteAt(std::uint64_t offset, std::uint32_t version = 0);

    /// `length` pattern bytes from `offset`.
    static std::string content(std::uint64_t offset, std::size_t length, std::uint32_t version = 0);

    /// The base64 SHA-256 (or MD5) of the first `size` pattern bytes of
    /// `version`, as the digest headers carry them (computed once for each).
    static std::string sha256Of(std::uint64_t size, std::uint32_t version = 0);
    static std::string md5Of(std::uint64_t size, std::uint32_t version = 0);

    /// The per-piece digest list of the first `size` pattern bytes of
    /// `version` in pieces of `pieceSize`, as the origin publishes it at the
    /// media path + ".sha256pieces" (a path of that form whose media has no
    /// `pieceListSize` answers 404).
    static std::string pieceListOf(std::uint64_t size, std::uint64_t pieceSize, std::uint32_t version = 0);

    /// The validators the origin gives `resource` (empty when it gives none).
    static std::string entityTagOf(const OriginResource& resource);
    static std::string lastModifiedOf(const OriginResource& resource);

    /// Success when the file at `path` is exactly the first `size` pattern
    /// bytes of `version`; otherwise names the first difference.
    static ::testing::AssertionResult fileMatches(const std::string& path, std::uint64_t size,
                                                  std::uint32_t version = 0);

    struct State;

private:
    std::shared_ptr<State> _state;
    struct Server;
    std::unique_ptr<Server> _server;
};

} // namespace kembo::test
