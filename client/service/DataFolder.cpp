#include "service/DataFolder.h"

#include <filesystem>
#include <system_error>

namespace kembo::client {

namespace fs = std::filesystem;

std::uint64_t DataFolder::size(const std::string& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError))
        {
            const std::uintmax_t size = it->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return total;
}

bool DataFolder::overLimit(std::uint64_t bytes, int limitMegabytes)
{
    // The limit is a signed setting; taken as unsigned 64-bit as the check
    // always did, a negative value becomes huge and clears nothing.
    const std::uint64_t limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(limitMegabytes)) * 1048576ULL;
    return bytes > limit;
}

} // namespace kembo::client
