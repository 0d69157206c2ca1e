#include "EngineLoader.h"

#include "EngineStart.h"
#include "com/Com.h"
#include "registry/Registry.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kembo::tools {

namespace fs = std::filesystem;
using namespace com;

namespace {

std::string hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The engine's program folder: the folder of the module file as loaded
// (a link in the home folder counts as there).
std::string folderOf(const std::string& module)
{
    const std::string absolute = fs::absolute(fs::path(module)).string();
    return absolute.substr(0, absolute.rfind('/') + 1);
}

} // namespace

std::string EngineLoader::registeredModule()
{
    return platform::Registry::load()
        .value("CLSID\\" + shared::CLSID_Cdownload.toString() + "\\InprocServer32")
        .value_or(std::string{});
}

std::string EngineLoader::linkInto(const std::string& home, const std::string& module, std::string& error)
{
    std::error_code ec;
    fs::create_directories(home, ec);
    const fs::path link = fs::absolute(fs::path(home), ec) / std::string(shared::ModuleFileName);
    const fs::path target = fs::absolute(fs::path(module), ec);
    if (fs::exists(link, ec) && fs::equivalent(link, target, ec))
        return link.string();
    if (fs::exists(fs::symlink_status(link, ec)) && !fs::is_symlink(fs::symlink_status(link, ec)))
    {
        error = link.string() + " exists and is not a link to " + target.string();
        return {};
    }
    // Replace an old link in one step, so that a reader never finds none.
    const fs::path temporary = link.string() + ".new";
    fs::remove(temporary, ec);
    fs::create_symlink(target, temporary, ec);
    if (!ec)
        fs::rename(temporary, link, ec);
    if (ec)
    {
        error = "cannot link " + target.string() + " into " + home + ": " + ec.message();
        return {};
    }
    return link.string();
}

ComPtr<shared::Idownload> EngineLoader::load(const std::string& home, const std::string& module, std::string& error)
{
    ComPtr<shared::Idownload> download;
    std::string path = module;
    if (!home.empty())
    {
        if (path.empty())
            path = registeredModule();
        if (path.empty())
        {
            error = "the engine class is not registered (kembo-regsvr MODULE) and no --module was given";
            return download;
        }
        path = linkInto(home, path, error);
        if (path.empty())
            return download;
    }
    const HRESULT hr = path.empty()
        ? CoCreateInstance(shared::CLSID_Cdownload, nullptr, CLSCTX_INPROC_SERVER, shared::IID_Idownload, download.receive())
        : CoCreateInstanceFromModule(path, shared::CLSID_Cdownload, shared::IID_Idownload, download.receive());
    if (hr == shared::EngineStart::DataFolderInUse)
    {
        const std::string module = path.empty() ? registeredModule() : path;
        error = shared::EngineStart::dataFolderInUseText(shared::EngineStart::dataFolderOf(folderOf(module)));
        return {};
    }
    if (FAILED(hr))
    {
        error = "cannot create the engine (" + hex(hr) + ")"
            + (hr == REGDB_E_CLASSNOTREG ? ": the class is not registered; run kembo-regsvr MODULE or give --module" : "");
        return {};
    }
    std::uint32_t answer = 0;
    if (FAILED(download->Echo(100, &answer)) || answer != 100)
    {
        error = "the engine does not answer";
        return {};
    }
    return download;
}

} // namespace kembo::tools
