#pragma once

#include "FolderHandle.h"

#include <cstddef>
#include <optional>
#include <string>

namespace kembo::updater {

/// The download folder "Renewo/" of a program folder, where every file of an
/// update goes. Whoever can write into it (another program of the user, an
/// unpacked archive) may have left symbolic links there; the folders below
/// it are therefore reached level by level from the open download folder and
/// never through a link, so that a file lands below "Renewo/" or nowhere.
///
/// Owns the descriptor of the download folder. One thread; nothing throws
/// except std::bad_alloc.
class DownloadFolder
{
public:
    static constexpr const char* Name = "Renewo/";

    /// Opens "Renewo/" in `programFolder` (ending with "/"), creating it
    /// (one level) when missing; see `ok` and `problem`.
    explicit DownloadFolder(const std::string& programFolder);

    bool ok() const { return m_folder.ok(); }

    /// The reason of the last failure.
    const std::string& problem() const { return m_problem; }

    /// The folder `relative` below the download folder (empty, or levels each
    /// ending with "/", as EntryRules::subFolderOf gives it), with missing
    /// levels created. Nullopt when a level is a symbolic link or not a
    /// folder, or cannot be made.
    std::optional<FolderHandle> enter(const std::string& relative);

    /// Removes the staged files that a run killed mid-download left behind,
    /// at every level, without following links. Only the instance that holds
    /// the updater's lock may call this: a staged file of a running instance
    /// would go too. Returns how many were removed.
    std::size_t sweepStagedFiles();

private:
    std::size_t sweep(int folder, int depth);

    std::string m_path;
    FolderHandle m_folder;
    std::string m_problem;
};

} // namespace kembo::updater
