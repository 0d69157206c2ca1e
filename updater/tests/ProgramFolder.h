#pragma once

#include "support/ChildProcess.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kembo::updater::test {

/// A throw-away installation for one test: a unique folder under the
/// temporary folder holding "prog/" (a copy of the updater program, its
/// "Update.ini" and key) and "lock/" (the folder of its instance lock), so
/// that tests can run side by side. What the program writes goes to a
/// folder beside it.
///
/// Owns the folders and removes them in the destructor. `run` and `start`
/// may be called from several threads at once; the file helpers belong to
/// the test's thread.
/// Throws std::runtime_error when the folder cannot be made.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    /// The temporary folder that holds everything, without a trailing "/".
    const std::string& root() const { return m_root; }

    /// The program folder, ending with "/".
    const std::string& path() const { return m_path; }

    /// The folder of this installation's instance lock.
    const std::string& lockFolder() const { return m_lockFolder; }

    /// Writes a file of the program folder, making its folders when missing.
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

    /// Everything below the root, as paths relative to it, sorted.
    std::vector<std::string> tree() const;

    /// A key of section "UpdateWeb" of "Update.ini".
    void setProfile(const std::string& key, const std::string& value) const;
    std::optional<std::string> profile(const std::string& key) const;

    /// Starts the program with its instance lock in `lockFolder` (this
    /// installation's own when empty) and `environment` ("NAME=value") added.
    std::unique_ptr<kembo::test::ChildProcess> start(const std::string& lockFolder = {},
                                                     const std::vector<std::string>& environment = {}) const;

    /// Runs the program to its end as `start` does and returns what it wrote
    /// to stderr. A program still running after `limit` is killed and the
    /// test fails.
    std::string run(const std::string& lockFolder = {}, const std::vector<std::string>& environment = {},
                    std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    std::string m_root;
    std::string m_path;
    std::string m_lockFolder;
    std::string m_logFolder;
};

} // namespace kembo::updater::test
