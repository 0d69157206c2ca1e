#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace kembo::tracker {

/// Open connections per source address, so that one address cannot take
/// every connection the tracker can hold.
///
/// One thread at a time. Nothing throws except std::bad_alloc.
class ConnectionQuota
{
public:
    explicit ConnectionQuota(std::size_t perAddress);

    /// Counts one more connection from `address`; false (and nothing counted)
    /// when that address has its bound already.
    bool take(const std::string& address);

    /// One connection from `address` less.
    void release(const std::string& address);

    std::size_t openFrom(const std::string& address) const;

private:
    const std::size_t _perAddress;
    std::unordered_map<std::string, std::size_t> _open;
};

} // namespace kembo::tracker
