#include "ProgramFolder.h"

#include "profile/Profile.h"

#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <algorithm>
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
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/renewo-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

} // namespace

ProgramFolder::ProgramFolder()
    : m_root(makeRoot())
    , m_path(m_root + "/prog/")
    , m_lockFolder(m_root + "/lock")
{
    fs::create_directories(m_path);
    fs::create_directories(m_lockFolder);
    fs::copy_file(RENEWO_BINARY, m_path + fs::path(RENEWO_BINARY).filename().string());
}

ProgramFolder::~ProgramFolder()
{
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

void ProgramFolder::write(const std::string& relative, const std::string& content) const
{
    const fs::path file = m_path + relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string ProgramFolder::read(const std::string& relative) const
{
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

std::string ProgramFolder::run(const std::string& lockFolder) const
{
    Poco::Process::Env env;
    env["RENEWO_LOCK_DIR"] = lockFolder.empty() ? m_lockFolder : lockFolder;
    // Whatever proxy the test's environment names, the program talks to the
    // loopback origin directly.
    env["no_proxy"] = "*";
    env["NO_PROXY"] = "*";
    Poco::Pipe errors;
    Poco::ProcessHandle process =
        Poco::Process::launch(m_path + fs::path(RENEWO_BINARY).filename().string(), {}, m_path, nullptr, nullptr, &errors, env);
    Poco::PipeInputStream stream(errors);
    std::string text;
    Poco::StreamCopier::copyToString(stream, text);
    process.wait();
    return text;
}

} // namespace kembo::updater::test
