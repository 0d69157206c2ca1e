#include "Cdownload.h"

#include "CkemboplusModule.h"
#include "IdownloadDescription.h"
#include "com/TypeInfo.h"
#include "jobs/EngineSettings.h"

#include <exception>
#include <new>

namespace kembo::control {

using namespace com;
using shared::IdownloadDescription;

namespace {

/// Runs a method body; an exception becomes the HRESULT the caller sees.
template <typename Body>
HRESULT guarded(Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (...)
    {
        return E_FAIL;
    }
}

std::string text(BSTR value)
{
    return Bstr::toUtf8(value);
}

HRESULT returnText(BSTR* out, const std::string& value)
{
    if (out == nullptr)
        return E_POINTER;
    *out = Bstr::allocate(value);
    return S_OK;
}

} // namespace

// The engine's composition point: the module's one job manager works on the
// process's settings.
Cdownload::Cdownload(const std::string& programFolder) : _boss(programFolder, engine::EngineSettings::instance())
{
    CkemboplusModule::instance().lock();
}

Cdownload::~Cdownload()
{
    CkemboplusModule::instance().unlock();
}

bool Cdownload::answers(REFIID iid)
{
    return iid == IID_IUnknown || iid == IID_IDispatch || iid == shared::IID_Idownload
        || iid == IID_ISupportErrorInfo || iid == IID_IObjectSafety || iid == IID_IProvideClassInfo;
}

HRESULT Cdownload::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == shared::IID_Idownload)
        *object = static_cast<Idownload*>(this);
    else if (iid == IID_ISupportErrorInfo)
        *object = static_cast<ISupportErrorInfo*>(this);
    else if (iid == IID_IObjectSafety)
        *object = static_cast<IObjectSafety*>(this);
    else if (iid == IID_IProvideClassInfo)
        *object = static_cast<IProvideClassInfo*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Cdownload::AddRef()
{
    return ++_references;
}

ULONG Cdownload::Release()
{
    const ULONG left = --_references;
    if (left == 0)
        delete this; // the job manager's destructor never throws
    return left;
}

HRESULT Cdownload::GetTypeInfoCount(std::uint32_t* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT Cdownload::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info)
{
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    return guarded([&] {
        *info = TypeInfo::create(IdownloadDescription::interfaceType(), static_cast<Idownload*>(this));
        return S_OK;
    });
}

HRESULT Cdownload::GetIDsOfNames(REFIID iid, LPOLESTR* names, std::uint32_t count, LCID, DISPID* ids)
{
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    return IdownloadDescription::interfaceType().idsOfNames(names, count, ids);
}

HRESULT Cdownload::Invoke(DISPID member, REFIID iid, LCID, std::uint16_t flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO*, std::uint32_t* argError)
{
    if (!(iid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    const MemberDescription* method = IdownloadDescription::interfaceType().find(member);
    if (method == nullptr || (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0)
        return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr)
        return E_INVALIDARG;
    if (params->cNamedArgs > 0)
        return DISP_E_NONAMEDARGS;
    if (params->cArgs != method->inputCount())
        return DISP_E_BADPARAMCOUNT;

    VARIANT argument;
    VariantInit(&argument);
    if (params->cArgs == 1)
    {
        // Every method takes at most one argument, declared first.
        const HRESULT hr = VariantChangeType(&argument, &params->rgvarg[0], 0, method->parameters[0].type);
        if (hr == E_OUTOFMEMORY)
            return hr;
        if (FAILED(hr))
        {
            if (argError != nullptr)
                *argError = 0;
            return DISP_E_TYPEMISMATCH;
        }
    }
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = call(member, argument, value);
    VariantClear(&argument);
    if (result != nullptr)
    {
        VariantClear(result);
        *result = value;
    }
    else
    {
        VariantClear(&value);
    }
    return hr;
}

HRESULT Cdownload::call(DISPID member, const VARIANT& argument, VARIANT& result)
{
    switch (member)
    {
    case shared::DispidEcho:
        result.vt = VT_UI4;
        return Echo(argument.ulVal, &result.ulVal);
    case shared::DispidAdd: return Add(argument.bstrVal);
    case shared::DispidRemove: return Remove(argument.bstrVal);
    case shared::DispidGetList:
        result.vt = VT_BSTR;
        return GetList(&result.bstrVal);
    case shared::DispidGetInfo:
        result.vt = VT_BSTR;
        return GetInfo(argument.bstrVal, &result.bstrVal);
    case shared::DispidStart: return Start(argument.bstrVal);
    case shared::DispidStop: return Stop(argument.bstrVal);
    case shared::DispidWait: return Wait(argument.bstrVal);
    case shared::DispidStopAll: return StopAll();
    case shared::DispidStartAll: return StartAll();
    case shared::DispidGetLocalUrl:
        result.vt = VT_BSTR;
        return GetLocalUrl(argument.bstrVal, &result.bstrVal);
    case shared::DispidPlay: return Play(argument.bstrVal);
    case shared::DispidClearAll: return ClearAll();
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT Cdownload::Echo(std::uint32_t x, std::uint32_t* ret)
{
    if (ret == nullptr)
        return E_POINTER;
    *ret = x;
    return S_OK;
}

HRESULT Cdownload::Add(BSTR url)
{
    // A refused URL is not the caller's failure: it just names no job.
    return guarded([&] {
        _boss.add(text(url));
        return S_OK;
    });
}

HRESULT Cdownload::Remove(BSTR url)
{
    return guarded([&] {
        _boss.remove(text(url));
        return S_OK;
    });
}

HRESULT Cdownload::GetList(BSTR* list)
{
    return guarded([&] { return returnText(list, _boss.list()); });
}

HRESULT Cdownload::GetInfo(BSTR url, BSTR* info)
{
    return guarded([&] { return returnText(info, _boss.info(text(url))); });
}

HRESULT Cdownload::Start(BSTR url)
{
    return guarded([&] { return _boss.start(text(url)) ? S_OK : E_FAIL; });
}

HRESULT Cdownload::Stop(BSTR url)
{
    return guarded([&] {
        _boss.stop(text(url));
        return S_OK;
    });
}

HRESULT Cdownload::Wait(BSTR url)
{
    return guarded([&] {
        _boss.wait(text(url));
        return S_OK;
    });
}

HRESULT Cdownload::StopAll()
{
    return guarded([&] {
        _boss.stopAll();
        return S_OK;
    });
}

HRESULT Cdownload::StartAll()
{
    return guarded([&] {
        _boss.startAll();
        return S_OK;
    });
}

HRESULT Cdownload::GetLocalUrl(BSTR url, BSTR* localUrl)
{
    return guarded([&] { return returnText(localUrl, _boss.localUrl(text(url))); });
}

HRESULT Cdownload::Play(BSTR url)
{
    return guarded([&] { return _boss.play(text(url)) ? S_OK : E_FAIL; });
}

HRESULT Cdownload::ClearAll()
{
    try
    {
        _boss.clearAll();
    }
    catch (...)
    {
        // Clearing is best effort: whatever could not go stays.
    }
    return S_OK;
}

HRESULT Cdownload::InterfaceSupportsErrorInfo(REFIID iid)
{
    return iid == shared::IID_Idownload ? S_OK : S_FALSE;
}

HRESULT Cdownload::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled)
{
    if (supported == nullptr || enabled == nullptr)
        return E_POINTER;
    *supported = 0;
    *enabled = 0;
    return answers(iid) ? S_OK : E_NOINTERFACE;
}

HRESULT Cdownload::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled)
{
    // Not safe for scripting nor for untrusted data: ClearAll deletes the data
    // folder and every URL given is fetched.
    if (!answers(iid))
        return E_NOINTERFACE;
    return (mask & enabled) == 0 ? S_OK : E_FAIL;
}

HRESULT Cdownload::GetClassInfo(ITypeInfo** info)
{
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    return guarded([&] {
        *info = TypeInfo::create(IdownloadDescription::classType(), static_cast<Idownload*>(this));
        return S_OK;
    });
}

} // namespace kembo::control
