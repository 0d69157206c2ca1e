// The exports of libkemboplus.so: the only symbols the module makes visible
// (see kemboplus.map).

#include "CdownloadFactory.h"
#include "CkemboplusModule.h"
#include "ClassRegistration.h"
#include "Idownload.h"

using namespace kembo::com;
using kembo::control::CkemboplusModule;

namespace {

// Remembers where the module was loaded from before any caller can ask for
// the class, as the module's start-up hook elsewhere would.
[[gnu::constructor]] void moduleLoaded()
{
    CkemboplusModule::instance().initialise();
}

} // namespace

extern "C" {

[[gnu::visibility("default")]] HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (!CkemboplusModule::instance().initialised())
        return E_UNEXPECTED;
    if (!(clsid == kembo::shared::CLSID_Cdownload))
        return CLASS_E_CLASSNOTAVAILABLE;
    return kembo::control::CdownloadFactory::instance().QueryInterface(iid, object);
}

[[gnu::visibility("default")]] HRESULT DllCanUnloadNow()
{
    return CkemboplusModule::instance().lockCount() == 0 ? S_OK : S_FALSE;
}

[[gnu::visibility("default")]] HRESULT DllRegisterServer()
{
    const auto& module = CkemboplusModule::instance();
    if (!module.initialised())
        return SELFREG_E_CLASS;
    return kembo::control::ClassRegistration::registerServer(module.path()) ? S_OK : SELFREG_E_CLASS;
}

[[gnu::visibility("default")]] HRESULT DllUnregisterServer()
{
    return kembo::control::ClassRegistration::unregisterServer() ? S_OK : SELFREG_E_CLASS;
}

} // extern "C"
