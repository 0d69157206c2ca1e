#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kembo::client::test {

/// A fresh folder under the system's temporary folder, removed with its
/// content at the end of the test. `path()` ends with '/', like the program
/// folder; "XML/" is created inside, as an installation has it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kembo-client-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern + "/";
        std::filesystem::create_directories(m_path + "XML");
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace kembo::client::test
