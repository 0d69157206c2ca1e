#include "peers/HolderLengthVote.h"

namespace kembo::engine {

void HolderLengthVote::announce(const std::string& url, std::uint64_t length)
{
    _lengths[url] = length;
}

std::optional<std::uint64_t> HolderLengthVote::majority() const
{
    std::map<std::uint64_t, int> votes;
    for (const auto& [url, length] : _lengths)
        ++votes[length];
    std::optional<std::uint64_t> winner;
    int most = 0;
    // Ascending lengths: ">=" lets a longer copy win a tie.
    for (const auto& [length, count] : votes)
    {
        if (count >= most)
        {
            most = count;
            winner = length;
        }
    }
    return winner;
}

std::optional<std::uint64_t> HolderLengthVote::announced(const std::string& url) const
{
    const auto it = _lengths.find(url);
    if (it == _lengths.end())
        return std::nullopt;
    return it->second;
}

bool HolderLengthVote::agrees(const std::string& url, std::uint64_t length) const
{
    const auto own = announced(url);
    return !own || *own == length;
}

} // namespace kembo::engine
