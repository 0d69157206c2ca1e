#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kembo::engine {

/// The lengths that holders of a job's data announce in their answers to a
/// LAN query, and which of them the job may use. Copies of different lengths
/// are never mixed: once the job knows its length (from the origin, or from
/// this vote when the origin cannot be reached) a holder that announced
/// another one is not a source.
///
/// Holders found through the tracker announce nothing; the length check of
/// their range answers keeps them apart instead.
///
/// A plain value; the owner guards it (Peers does so under its list lock).
class HolderLengthVote
{
public:
    /// Records the length `url` announced (a later announcement replaces it).
    void announce(const std::string& url, std::uint64_t length);

    /// The length most holders announced; of equally many, the longest (a
    /// copy cut short is the usual way of being wrong). Nothing when no
    /// holder announced a length.
    std::optional<std::uint64_t> majority() const;

    /// The length `url` announced, if it did.
    std::optional<std::uint64_t> announced(const std::string& url) const;

    /// True unless `url` announced a length other than `length`.
    bool agrees(const std::string& url, std::uint64_t length) const;

private:
    std::map<std::string, std::uint64_t> _lengths;
};

} // namespace kembo::engine
