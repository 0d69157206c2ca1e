#include "jobs/WantedOffsets.h"

#include <algorithm>
#include <tuple>

namespace kembo::engine {

std::uint64_t WantedOffsets::add(std::uint64_t offset, bool local)
{
    std::lock_guard lock(_mutex);
    _wants.push_back({++_lastId, offset, local});
    return _lastId;
}

void WantedOffsets::move(std::uint64_t id, std::uint64_t offset)
{
    std::lock_guard lock(_mutex);
    for (auto& want : _wants)
    {
        if (want.id == id)
            want.offset = offset;
    }
}

void WantedOffsets::remove(std::uint64_t id)
{
    std::lock_guard lock(_mutex);
    std::erase_if(_wants, [id](const Want& want) { return want.id == id; });
}

std::vector<WantedOffsets::Want> WantedOffsets::inOrder() const
{
    std::vector<Want> wants;
    {
        std::lock_guard lock(_mutex);
        wants = _wants;
    }
    std::stable_sort(wants.begin(), wants.end(), [](const Want& a, const Want& b) {
        return std::make_tuple(!a.local, a.offset) < std::make_tuple(!b.local, b.offset);
    });
    return wants;
}

bool WantedOffsets::empty() const
{
    std::lock_guard lock(_mutex);
    return _wants.empty();
}

} // namespace kembo::engine
