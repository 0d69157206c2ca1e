#pragma once

#include "Idownload.h"
#include "com/Com.h"
#include "com/ComPtr.h"
#include "profile/Profile.h"
#include "support/LoopbackHosts.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kembo::client::test {

/// A real engine created from `module` as a program folder's own: the module
/// linked into `folder`, the registry and settings there, peers off. Enters
/// the component apartment (the caller leaves it).
inline com::HRESULT createFolderEngine(const std::string& folder, const std::string& module,
                                       com::ComPtr<shared::Idownload>& engine)
{
    std::filesystem::create_symlink(module, folder + "libkemboplus.so");
    ::setenv("KEMBO_REGISTRY", (folder + "registry").c_str(), 1);
    platform::Profile::writeString(folder + "Kembo.ini", "Download", "P2P", "0");
    kembo::test::LoopbackHosts::allowIn(folder + "Kembo.ini");
    const com::HRESULT entered = com::CoInitialize(nullptr);
    if (com::FAILED(entered))
        return entered;
    return com::CoCreateInstanceFromModule(folder + "libkemboplus.so", shared::CLSID_Cdownload, shared::IID_Idownload,
                                           engine.receive());
}

} // namespace kembo::client::test
