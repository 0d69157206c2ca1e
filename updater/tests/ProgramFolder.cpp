/*
 * Makes a temporary installation, gives the test access to its files and profile, and runs the
 * copied updater in it. The constructor makes the folders and copies the program; the destructor
 * removes them. A run goes through start(), which sets the environment and log files, while run()
 * also waits for the end and returns stderr. The folder paths do not change after construction,
 * and the only state that runs share is a counter for log names.
 */
#include "ProgramFolder.h"

#include "profile/Profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kembo::updater::test {

namespace fs = std::filesystem;

namespace {

std::string makeRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in this buffer, so the pattern
    // becomes the path of the new folder.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/renewo-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

} // namespace

// The other paths are built from m_root, so it must stay the first member declared. The log folder
// is "<root>-log/", beside the root and not below it, which keeps the logs out of tree().
ProgramFolder::ProgramFolder()
    : m_root(makeRoot())
    , m_path(m_root + "/prog/")
    , m_lockFolder(m_root + "/lock")
    , m_logFolder(m_root + "-log/")
{
    fs::create_directories(m_logFolder);
    fs::create_directories(m_path);
    fs::create_directories(m_lockFolder);
    fs::copy_file(RENEWO_BINARY, m_path + fs::path(RENEWO_BINARY).filename().string());
}

ProgramFolder::~ProgramFolder()
{
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
    fs::remove_all(m_logFolder, ignored);
}

void ProgramFolder::write(const std::string& relative, const std::string& content) const
{
    const fs::path file = m_path + relative;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the content is handed over
    // before a program is started. An existing file is replaced.
    std::ofstream(file, std::ios::binary) << content;
}

std::string ProgramFolder::read(const std::string& relative) const
{
    // A file that cannot be opened reads as an empty string; exists() tells the two apart.
    std::ifstream in(m_path + relative, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool ProgramFolder::exists(const std::string& relative) const
{
    return fs::exists(m_path + relative);
}

std::vector<std::string> ProgramFolder::tree() const
{
    std::vector<std::string> paths;
    // The iterator does not follow links to folders: a link is listed, what lies behind it is not.
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        paths.push_back(fs::relative(entry.path(), m_root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void ProgramFolder::setProfile(const std::string& key, const std::string& value) const
{
    platform::Profile::writeString(m_path + "Update.ini", "UpdateWeb", key, value);
}

std::optional<std::string> ProgramFolder::profile(const std::string& key) const
{
    std::string value;
    if (!platform::Profile::find(m_path + "Update.ini", "UpdateWeb", key, value))
        return std::nullopt;
    return value;
}

std::unique_ptr<kembo::test::ChildProcess> ProgramFolder::start(const std::string& lockFolder,
                                                                const std::vector<std::string>& environment) const
{
    // Shared by all ProgramFolder objects and atomic, so starts from several threads get different
    // log names, "run1", "run2" and so on.
    static std::atomic<int> runs{0};
    // Whatever proxy the test's environment names, the program talks to the
    // loopback origin directly.
    std::vector<std::string> arguments = {"env", "RENEWO_LOCK_DIR=" + (lockFolder.empty() ? m_lockFolder : lockFolder),
                                          "no_proxy=*", "NO_PROXY=*"};
    // env takes NAME=value words up to the first other word, which is the program, so these must
    // come before it. A later assignment wins, so a caller can override the defaults above.
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    arguments.push_back(m_path + fs::path(RENEWO_BINARY).filename().string());
    const std::string log = m_logFolder + "run" + std::to_string(++runs);
    return std::make_unique<kembo::test::ChildProcess>(arguments, kembo::test::ChildProcess::Output::files(log));
}

std::string ProgramFolder::run(const std::string& lockFolder, const std::vector<std::string>& environment,
                               std::chrono::seconds limit) const
{
    const auto program = start(lockFolder, environment);
    // ADD_FAILURE does not return, unlike a fatal assertion, so the late program is still killed
    // and its stderr still handed to the caller.
    if (!program->waitExit(limit))
        ADD_FAILURE() << "Renewo still runs after " << limit.count() << " s";
    program->kill();
    return program->errors();
}

} // namespace kembo::updater::test
