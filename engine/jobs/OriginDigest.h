#pragma once

#include <Poco/Net/HTTPResponse.h>

#include <cstdint>
#include <string>

namespace kembo::engine {

/// A digest of the whole file that the origin gave with its answer:
/// "Repr-Digest" with a "sha-256" member (any answer with the file's bytes:
/// it describes the whole representation, also on a part), else
/// "Content-MD5" (only on a 200 answer: on a part it would describe the part).
/// It lets a job find even one changed byte in a file put together from
/// several sources.
///
/// A plain value; `matchesFile` reads the file, everything else is cheap.
/// Nothing throws except `matchesFile` (Poco::FileException kinds).
class OriginDigest
{
public:
    enum class Algorithm
    {
        None,
        Sha256,
        Md5
    };

    OriginDigest() = default;
    OriginDigest(Algorithm algorithm, std::string bytes);

    /// The digest the answer carries; empty when it carries none that is
    /// well-formed (a value that is not base64 of the algorithm's size).
    static OriginDigest of(const Poco::Net::HTTPResponse& response);

    bool empty() const { return _algorithm == Algorithm::None; }
    Algorithm algorithm() const { return _algorithm; }

    /// "sha-256" or "md5" ("" when empty).
    std::string name() const;

    /// The raw digest bytes.
    const std::string& bytes() const { return _bytes; }

    /// The first `length` bytes of the file at `path` have this digest (a
    /// file shorter than `length` does not match).
    bool matchesFile(const std::string& path, std::uint64_t length) const;

    bool operator==(const OriginDigest& other) const = default;

private:
    Algorithm _algorithm = Algorithm::None;
    std::string _bytes;
};

} // namespace kembo::engine
