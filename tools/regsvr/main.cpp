// kembo-regsvr [-u] MODULE: registers a component module (or, with -u,
// unregisters it) by calling its DllRegisterServer or DllUnregisterServer.

#include "com/Com.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>

using namespace kembo::com;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kembo-regsvr [-u] MODULE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    std::string module;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-u") == 0 && !unregister)
            unregister = true;
        else if (module.empty() && argv[i][0] != '-')
            module = argv[i];
        else
            return usage();
    }
    if (module.empty())
        return usage();
    // A bare file name would make the loader search the library path.
    if (module.find('/') == std::string::npos)
        module = "./" + module;

    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf(stderr, "kembo-regsvr: cannot load %s: %s\n", module.c_str(), ::dlerror());
        return 1;
    }
    const char* name = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, name));
    if (entry == nullptr)
    {
        std::fprintf(stderr, "kembo-regsvr: %s has no %s\n", module.c_str(), name);
        return 1;
    }
    const HRESULT hr = entry();
    if (FAILED(hr))
    {
        std::fprintf(stderr, "kembo-regsvr: %s of %s failed: 0x%08X\n", name, module.c_str(), static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%s of %s succeeded.\n", name, module.c_str());
    return 0;
}
