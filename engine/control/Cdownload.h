#pragma once

#include "Idownload.h"
#include "com/IObjectSafety.h"
#include "com/IProvideClassInfo.h"
#include "com/ISupportErrorInfo.h"
#include "jobs/Boss.h"

#include <atomic>
#include <string>

namespace kembo::control {

/// The engine's control object: Idownload over one job manager. Every method
/// converts its texts (UTF-16 to the engine's UTF-8 and back), runs one Boss
/// operation and turns the outcome into the method's HRESULT; no exception
/// leaves a method (std::bad_alloc gives E_OUTOFMEMORY, anything else E_FAIL).
///
/// Besides Idownload (and IDispatch, IUnknown) the object answers
/// ISupportErrorInfo, IObjectSafety and IProvideClassInfo; every other
/// interface, such as those of in-place activation, persistence and drawing,
/// gives E_NOINTERFACE because no container exists to use them.
///
/// Lifetime: made by the class factory with one reference; the last Release
/// destroys the job manager (every job stopped, its threads joined) and then
/// the object. Each live object holds one lock on the module.
///
/// Threads: apartment-threaded; methods are called on the creating thread.
/// Reference counting is thread-safe.
class Cdownload final : public shared::Idownload,
                        public com::ISupportErrorInfo,
                        public com::IObjectSafety,
                        public com::IProvideClassInfo
{
public:
    /// Constructs the job manager with the program folder `programFolder`
    /// (ending with '/'); throws what the job manager throws.
    explicit Cdownload(const std::string& programFolder);

    Cdownload(const Cdownload&) = delete;
    Cdownload& operator=(const Cdownload&) = delete;

    // IUnknown
    com::HRESULT QueryInterface(com::REFIID iid, void** object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    // IDispatch
    com::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    com::HRESULT GetTypeInfo(std::uint32_t index, com::LCID lcid, com::ITypeInfo** info) override;
    com::HRESULT GetIDsOfNames(com::REFIID iid, com::LPOLESTR* names, std::uint32_t count, com::LCID lcid,
                               com::DISPID* ids) override;
    com::HRESULT Invoke(com::DISPID member, com::REFIID iid, com::LCID lcid, std::uint16_t flags,
                        com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* exception,
                        std::uint32_t* argError) override;

    // Idownload
    com::HRESULT Echo(std::uint32_t x, std::uint32_t* ret) override;
    com::HRESULT Add(com::BSTR url) override;
    com::HRESULT Remove(com::BSTR url) override;
    com::HRESULT GetList(com::BSTR* list) override;
    com::HRESULT GetInfo(com::BSTR url, com::BSTR* info) override;
    com::HRESULT Start(com::BSTR url) override;
    com::HRESULT Stop(com::BSTR url) override;
    com::HRESULT Wait(com::BSTR url) override;
    com::HRESULT StopAll() override;
    com::HRESULT StartAll() override;
    com::HRESULT GetLocalUrl(com::BSTR url, com::BSTR* localUrl) override;
    com::HRESULT Play(com::BSTR url) override;
    com::HRESULT ClearAll() override;

    // ISupportErrorInfo
    com::HRESULT InterfaceSupportsErrorInfo(com::REFIID iid) override;

    // IObjectSafety: no option is supported, none can be enabled.
    com::HRESULT GetInterfaceSafetyOptions(com::REFIID iid, com::DWORD* supported, com::DWORD* enabled) override;
    com::HRESULT SetInterfaceSafetyOptions(com::REFIID iid, com::DWORD mask, com::DWORD enabled) override;

    // IProvideClassInfo
    com::HRESULT GetClassInfo(com::ITypeInfo** info) override;

private:
    ~Cdownload();

    /// Whether QueryInterface answers `iid`.
    static bool answers(com::REFIID iid);

    /// Runs one argument-converted call of Invoke.
    com::HRESULT call(com::DISPID member, const com::VARIANT& argument, com::VARIANT& result);

    std::atomic<com::ULONG> _references{0};
    engine::Boss _boss;
};

} // namespace kembo::control
