#pragma once

#include "net/TargetRule.h"

#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kembo::engine {

/// The per-piece digest list an origin publishes beside a media file, at the
/// media URL with ".sha256pieces" added to its path (query unchanged):
///
///   sha256-pieces 1
///   piece-size 1048576
///   length 3000000
///   <64 hex digits: SHA-256 of bytes [0, piece-size)>
///   <... one line per piece; the last piece may be shorter>
///
/// Lines end with LF (a CR before it is allowed). The number of digest lines
/// is exactly ceil(length / piece-size). A piece size is 16 KiB .. 64 MiB.
///
/// A plain value. `parse` never throws (a malformed list is none);
/// `fetch` and `pieceMatches` throw nothing either: a list that cannot be
/// had is none, a piece that cannot be read does not match.
class PieceDigests
{
public:
    static constexpr std::uint64_t MinPieceSize = 16 * 1024;
    static constexpr std::uint64_t MaxPieceSize = 64 * 1024 * 1024;
    static constexpr std::size_t MaxListBytes = 4 * 1024 * 1024;

    /// Where the list of the media at `media` lives.
    static Poco::URI listUri(const Poco::URI& media);

    /// The list in `text`; nothing when it is malformed.
    static std::optional<PieceDigests> parse(const std::string& text);

    /// Asks the origin for the list of the media at `media` (one GET over
    /// the media's own scheme); nothing on any failure, a status other than
    /// 200, or a malformed list. Waits at most `timeout` per step; `stop`
    /// ends the wait. The origin's address must pass `targets`, as for the
    /// media itself.
    static std::optional<PieceDigests> fetch(const Poco::URI& media, Poco::Timespan timeout, const std::string& caFile,
                                             const std::atomic<bool>& stop, const platform::TargetRule& targets);

    std::uint64_t pieceSize() const { return _pieceSize; }
    std::uint64_t length() const { return _length; }
    std::size_t count() const { return _digests.size(); }

    /// The pieces [first, last) that overlap the bytes [start, end).
    std::pair<std::size_t, std::size_t> piecesOver(std::uint64_t start, std::uint64_t end) const;

    /// The bytes [start, end) of piece `index`.
    std::pair<std::uint64_t, std::uint64_t> bytesOf(std::size_t index) const;

    /// The stored bytes of piece `index` in the file at `path` have its digest.
    bool pieceMatches(std::size_t index, const std::string& path) const;

private:
    std::uint64_t _pieceSize = 0;
    std::uint64_t _length = 0;
    std::vector<std::string> _digests; // raw 32-byte SHA-256 values
};

} // namespace kembo::engine
