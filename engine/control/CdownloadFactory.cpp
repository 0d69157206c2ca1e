#include "CdownloadFactory.h"

#include "Cdownload.h"
#include "CkemboplusModule.h"
#include "EngineStart.h"
#include "jobs/DataFolderLock.h"

#include <Poco/Logger.h>

#include <new>

namespace kembo::control {

using namespace com;

CdownloadFactory& CdownloadFactory::instance()
{
    static CdownloadFactory factory;
    return factory;
}

HRESULT CdownloadFactory::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory)
    {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CdownloadFactory::AddRef()
{
    CkemboplusModule::instance().lock();
    return 2; // lives as long as the module; the count is not meaningful
}

ULONG CdownloadFactory::Release()
{
    CkemboplusModule::instance().unlock();
    return 1;
}

HRESULT CdownloadFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    Cdownload* download = nullptr;
    try
    {
        download = new Cdownload(CkemboplusModule::instance().folder());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (const engine::DataFolderInUseException& error)
    {
        Poco::Logger::get("Boss.init").error(error.message());
        return shared::EngineStart::DataFolderInUse;
    }
    catch (...)
    {
        return E_FAIL;
    }
    download->AddRef();
    const HRESULT hr = download->QueryInterface(iid, object);
    download->Release();
    return hr;
}

HRESULT CdownloadFactory::LockServer(int lock)
{
    if (lock != 0)
        CkemboplusModule::instance().lock();
    else
        CkemboplusModule::instance().unlock();
    return S_OK;
}

} // namespace kembo::control
