#pragma once

#include "TempFolder.h"
#include "service/AtomicFile.h"
#include "service/ListFile.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <string>

namespace kembo::client::test {

/// A temporary program folder and the reads and writes the list tests make
/// on files under it (names relative to the folder, e.g. "XML/Video.xml").
class ListFileFixture : public ::testing::Test
{
protected:
    std::string read(const std::string& relativeName) const
    {
        std::string bytes;
        AtomicFile::read(m_folder.path() + relativeName, bytes);
        return bytes;
    }
    bool exists(const std::string& relativeName) const
    {
        return std::filesystem::exists(m_folder.path() + relativeName);
    }
    void write(const std::string& relativeName, const std::string& bytes) const
    {
        ASSERT_TRUE(AtomicFile::write(m_folder.path() + relativeName, bytes));
    }
    // The values of one element name in document order, e.g. "3,2,1".
    std::string column(const std::string& relativeName, const char* element) const
    {
        pugi::xml_document document;
        if (!ListFile::load(m_folder.path() + relativeName, document))
            return "unloadable";
        std::string values;
        for (const auto& node : document.select_nodes((std::string("//") + element).c_str()))
            values += (values.empty() ? "" : ",") + ListFile::innerText(node.node());
        return values;
    }

    TempFolder m_folder;
};

} // namespace kembo::client::test
