#include "service/DataFolder.h"

#include "DataFolderFiles.h"

namespace kembo::client {

DataFolder::Contents DataFolder::contents(const std::string& folder)
{
    const std::string withSlash = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    Contents contents;
    for (const shared::DataFolderFiles::Entry& entry : shared::DataFolderFiles::list(withSlash))
    {
        contents.bytes += entry.size;
        if (!entry.stateFile)
            ++contents.videos;
    }
    return contents;
}

std::uint64_t DataFolder::size(const std::string& folder)
{
    return contents(folder).bytes;
}

bool DataFolder::overLimit(std::uint64_t bytes, int limitMegabytes)
{
    // The limit is a signed setting; taken as unsigned 64-bit as the check
    // always did, a negative value becomes huge and clears nothing.
    const std::uint64_t limit = static_cast<std::uint64_t>(static_cast<std::int64_t>(limitMegabytes)) * 1048576ULL;
    return bytes > limit;
}

} // namespace kembo::client
