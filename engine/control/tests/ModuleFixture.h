#pragma once

#include "Idownload.h"
#include "com/Com.h"
#include "com/ComPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace kembo::control::test {

/// Every test gets its own program folder holding a link to the built module
/// (so the engine's "Kembo.ini" and "data/" land there), its own registry
/// file, and an apartment on the test thread.
class ModuleFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A new engine object loaded from the program folder's link.
    com::ComPtr<shared::Idownload> create();

    /// A module export, looked up in the module loaded through the link.
    void* exportOf(const char* name);

    std::string _folder;     ///< the program folder, ending with '/'
    std::string _modulePath; ///< the link inside it
};

/// The text of a BSTR result; fails the test when the BSTR is null.
std::string textOf(com::Bstr& text);

} // namespace kembo::control::test
