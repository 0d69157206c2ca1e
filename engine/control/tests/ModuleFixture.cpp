#include "ModuleFixture.h"

#include "profile/Profile.h"
#include "support/LoopbackHosts.h"

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>

namespace kembo::control::test {

void ModuleFixture::SetUp()
{
    char pattern[] = "/tmp/kembo-control-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    _folder = std::string(pattern) + "/";
    _modulePath = _folder + "libkemboplus.so";
    std::filesystem::create_symlink(KEMBO_MODULE_PATH, _modulePath);
    ::setenv("KEMBO_REGISTRY", (_folder + "registry").c_str(), 1);
    // Nothing of this engine reaches for peers.
    platform::Profile::writeString(_folder + "Kembo.ini", "Download", "P2P", "0");
    kembo::test::LoopbackHosts::allowIn(_folder + "Kembo.ini");
    ASSERT_EQ(com::CoInitialize(nullptr), com::S_OK);
}

void ModuleFixture::TearDown()
{
    com::CoUninitialize();
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
}

com::ComPtr<shared::Idownload> ModuleFixture::create()
{
    com::ComPtr<shared::Idownload> download;
    EXPECT_EQ(com::CoCreateInstanceFromModule(_modulePath, shared::CLSID_Cdownload, shared::IID_Idownload,
                                              download.receive()),
              com::S_OK);
    return download;
}

void* ModuleFixture::exportOf(const char* name)
{
    // The component layer has loaded (or now loads) the module by this path;
    // asking again gives the same handle.
    void* handle = ::dlopen(_modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

std::string textOf(com::Bstr& text)
{
    EXPECT_FALSE(text.isNull());
    return text.utf8();
}

} // namespace kembo::control::test
