#pragma once

#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/IUnknown.h"

#include <string>

namespace kembo::com {

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr HRESULT RPC_E_CHANGED_MODE = makeHResult(0x80010106);

/// The exports an in-process server module provides, by these names.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

/// Enters the calling thread into the component runtime (an apartment). S_OK
/// the first time on a thread, S_FALSE when it already was, counted; each
/// success needs one CoUninitialize. Asking for another threading mode than
/// the thread already has gives RPC_E_CHANGED_MODE. Objects are not marshalled
/// between threads: an apartment-threaded object is called on the thread that
/// created it, which is the caller's duty.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD mode);
void CoUninitialize();

/// The class factory (or another interface of the class object) of `clsid`:
/// the module named by the default value of "CLSID\{clsid}\InprocServer32" in
/// the registry is loaded (once per process) and its DllGetClassObject asked.
/// CO_E_NOTINITIALIZED outside an apartment, REGDB_E_CLASSNOTREG when the class
/// is not registered, CO_E_DLLNOTFOUND when the module does not load,
/// CO_E_ERRORINDLL when it lacks the export.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);

/// A new object of `clsid` through its class factory (see CoGetClassObject).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

/// A new object of `clsid` from the module file `modulePath`, without asking
/// the registry (for tools that are told which module to use).
HRESULT CoCreateInstanceFromModule(const std::string& modulePath, REFCLSID clsid, REFIID iid, void** object);

/// The class identifier under "<progId>\CLSID"; CO_E_CLASSSTRING when the
/// programmatic identifier is not registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

/// Parses the brace form; CO_E_CLASSSTRING when it is malformed.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

/// Unloads every loaded module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

} // namespace kembo::com
