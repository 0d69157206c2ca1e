#pragma once

#include "com/HResult.h"

#include <string>

namespace kembo::shared {

/// What the engine and its hosts (the client, kembo-get) agree on when an
/// engine cannot start because another one holds its data folder: each data
/// folder has one engine at a time, which holds the lock file in it.
///
/// The class factory answers CreateInstance with `DataFolderInUse`; an
/// HRESULT carries no text, so the host builds the message from the data
/// folder of the engine's program folder. Stateless; nothing throws but
/// std::bad_alloc.
struct EngineStart
{
    /// The lock file in the data folder; never one of the engine's data files.
    static constexpr const char* LockFileName = ".lock";

    /// CreateInstance's answer when another engine holds the data folder.
    static constexpr com::HRESULT DataFolderInUse = com::makeHResult(0x80040201);

    /// "the data folder <folder> is in use by another Kembo engine".
    static std::string dataFolderInUseText(const std::string& folder);

    /// The data folder of the engine whose program folder is `programFolder`
    /// (ends with '/'): "Data" of section "Download" of its "Kembo.ini",
    /// else "data/" in the program folder; always ends with '/'.
    static std::string dataFolderOf(const std::string& programFolder);
};

} // namespace kembo::shared
