#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kembo::shared {

/// The engine's own files in its data folder: the only files the engine
/// deletes (ClearAll, "全部删除下载列表"), the client counts against the disk
/// limit and offers to delete. The folder is the user's choice and may hold
/// anything else; that is never touched.
///
/// An own file is a regular file directly in the folder, by lstat (never a
/// symbolic link, a folder or a device), named by a data name or by a data
/// name followed by ".log" (its state file). The engine's lock file is not
/// one of them.
///
/// Stateless; any thread may call. Nothing throws but std::bad_alloc.
class DataFolderFiles
{
public:
    struct Entry
    {
        std::string path;        ///< folder + name
        std::uint64_t size = 0;
        bool stateFile = false;  ///< "<data name>.log"
    };

    /// 32 lower-case hex digits followed by '.' and at most four more
    /// characters, none of them '.', '/', '\\' or a control byte.
    static bool isDataName(const std::string& name);

    /// A data name, or a data name followed by ".log".
    static bool isOwnName(const std::string& name);

    /// The own files of `folder` (which ends with '/'), in no order; none
    /// when the folder cannot be read.
    static std::vector<Entry> list(const std::string& folder);
};

} // namespace kembo::shared
