#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kembo::engine::test {

/// A fresh folder for one test, unique per process and test name (tests run
/// as parallel processes), removed with its content at the end. `path()`
/// ends with '/'.
class TempFolder
{
public:
    explicit TempFolder(const std::string& prefix)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = prefix + "-" + std::to_string(::getpid());
        if (info)
            name += std::string("-") + info->test_suite_name() + "-" + info->name();
        for (char& c : name)
        {
            if (c == '/')
                c = '_';
        }
        _dir = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return _dir.string() + "/"; }
    const std::filesystem::path& dir() const { return _dir; }

private:
    std::filesystem::path _dir;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace kembo::engine::test
