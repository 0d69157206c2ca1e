#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kembo::platform::test {

/// The names in a folder, sorted and joined by commas ("a.ini,b"): what a
/// test compares to see that no temporary file was left behind.
inline std::string folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    std::string joined;
    for (const auto& name : found)
        joined += (joined.empty() ? "" : ",") + name;
    return joined;
}

/// A fresh folder per test under the system's temporary folder, named after
/// the test (`prefix`-pid-test), removed with its content afterwards.
class FolderTest : public ::testing::Test
{
protected:
    explicit FolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path()
            / (m_prefix + "-" + std::to_string(::getpid()) + "-"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static std::string readBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir;

private:
    std::string m_prefix;
};

} // namespace kembo::platform::test
