/*
 * Provides a small in-process component runtime on top of dlopen. A thread enters an apartment,
 * then asks for a class; the class identifier leads through the registry to a module path, the
 * module is loaded or found in the shared table, and its exported function hands out the class
 * factory. Object creation uses that factory once and releases it. Apartment state belongs to each
 * thread, while the table of loaded modules is shared by the process and guarded by a mutex.
 */
#include "com/Com.h"

#include "com/IClassFactory.h"
#include "com/Utf16.h"
#include "registry/Registry.h"

#include <map>
#include <mutex>

#include <dlfcn.h>

namespace kembo::com {

namespace {

// The mode has meaning only while entries is above zero; the next first entry overwrites it.
struct Apartment
{
    int entries = 0;
    DWORD mode = COINIT_APARTMENTTHREADED;
};

thread_local Apartment apartment;

/// Modules loaded by path; they stay loaded until CoFreeUnusedLibraries
/// finds them unused, because objects and factories point into their code.
class LoadedModules
{
public:
    static LoadedModules& instance()
    {
        static LoadedModules modules;
        return modules;
    }

    /// The module's handle; null when it cannot be loaded.
    void* load(const std::string& path)
    {
        // Held across the lookup and dlopen, so two threads asking for one path end up with a
        // single table entry and a single dlopen reference.
        std::lock_guard<std::mutex> guard(_mutex);
        if (const auto it = _handles.find(path); it != _handles.end())
            return it->second;
        // Local symbols: two modules may link the same static libraries.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Failures are not remembered, so a later call tries the path again.
        if (handle != nullptr)
            _handles[path] = handle;
        return handle;
    }

    void freeUnused()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        for (auto it = _handles.begin(); it != _handles.end();)
        {
            // A module without this export is kept loaded, since it cannot say whether it is still
            // in use.
            auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(it->second, "DllCanUnloadNow"));
            if (canUnload != nullptr && canUnload() == S_OK)
            {
                ::dlclose(it->second);
                // Dropping the entry makes the next load open the module again instead of
                // returning a closed handle.
                it = _handles.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }

private:
    std::mutex _mutex;
    std::map<std::string, void*> _handles;
};

HRESULT classObjectFromModule(const std::string& path, REFCLSID clsid, REFIID iid, void** object)
{
    void* handle = LoadedModules::instance().load(path);
    if (handle == nullptr)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    if (getClassObject == nullptr)
        return CO_E_ERRORINDLL;
    return getClassObject(clsid, iid, object);
}

// Takes over the factory reference: it is released whether or not CreateInstance succeeds. With a
// failed hr the factory is not touched, as it may be null.
HRESULT createFromFactory(HRESULT hr, IClassFactory* factory, IUnknown* outer, REFIID iid, void** object)
{
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

} // namespace

HRESULT CoInitializeEx(void*, DWORD mode)
{
    if (apartment.entries > 0 && apartment.mode != mode)
        return RPC_E_CHANGED_MODE;
    apartment.mode = mode;
    // The count rises on both outcomes: the first entry returns S_OK, a second S_FALSE, and two
    // CoUninitialize calls bring it back to zero.
    return apartment.entries++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved)
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize()
{
    // Surplus calls are ignored; a negative count would get past the checks for zero.
    if (apartment.entries > 0)
        --apartment.entries;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // The count is per thread, so an apartment entered on another thread does not help here.
    if (apartment.entries == 0)
        return CO_E_NOTINITIALIZED;
    // The context is a bit mask: other bits may be set, but without the in-process one there is
    // nothing to look up.
    if ((context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    const auto path = platform::Registry::load().value("CLSID\\" + clsid.toString() + "\\InprocServer32");
    if (!path || path->empty())
        return REGDB_E_CLASSNOTREG;
    return classObjectFromModule(*path, clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    return createFromFactory(hr, factory, outer, iid, object);
}

HRESULT CoCreateInstanceFromModule(const std::string& modulePath, REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Checked here as well because this path goes straight to the module and bypasses
    // CoGetClassObject.
    if (apartment.entries == 0)
        return CO_E_NOTINITIALIZED;
    IClassFactory* factory = nullptr;
    const HRESULT hr = classObjectFromModule(modulePath, clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    return createFromFactory(hr, factory, nullptr, iid, object);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (text == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    const auto parsed = GUID::parse(Utf16::toUtf8(text));
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (progId == nullptr || clsid == nullptr)
        return E_INVALIDARG;
    const std::string name = Utf16::toUtf8(progId);
    // A programmatic identifier is one key name, never a path.
    if (name.empty() || name.find('\\') != std::string::npos)
        return CO_E_CLASSSTRING;
    const auto text = platform::Registry::load().value(name + "\\CLSID");
    // A missing registry value and a malformed identifier both leave parsed empty and so give the
    // same error.
    const auto parsed = text ? GUID::parse(*text) : std::nullopt;
    if (!parsed)
        return CO_E_CLASSSTRING;
    *clsid = *parsed;
    return S_OK;
}

void CoFreeUnusedLibraries()
{
    LoadedModules::instance().freeUnused();
}

} // namespace kembo::com
