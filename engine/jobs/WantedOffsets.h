#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace kembo::engine {

/// The offsets that responses of the stream server wait for, so that a job
/// fetches them first instead of in file order. Each waiting response holds
/// one entry, moved as its position moves, removed when it stops waiting.
///
/// Order of urgency: this machine's own player (loopback) before anyone on
/// the network, so that a peer cannot steer the download away from what is
/// watched; then the lowest offset, the one a reader in file order needs
/// first.
///
/// Threads: every member may be called from any thread. Nothing throws but
/// std::bad_alloc.
class WantedOffsets
{
public:
    struct Want
    {
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        bool local = false;
    };

    /// A new entry; its id for `move` and `remove`.
    std::uint64_t add(std::uint64_t offset, bool local);
    void move(std::uint64_t id, std::uint64_t offset);
    void remove(std::uint64_t id);

    /// Every entry, most urgent first.
    std::vector<Want> inOrder() const;
    bool empty() const;

private:
    mutable std::mutex _mutex;
    std::vector<Want> _wants;
    std::uint64_t _lastId = 0;
};

} // namespace kembo::engine
