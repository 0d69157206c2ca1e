#pragma once

#include "com/IClassFactory.h"

namespace kembo::control {

/// The class factory of Cdownload: one object for the life of the module.
/// Every reference to it and every LockServer(true) holds a lock on the
/// module, so the module stays loaded while a caller keeps the factory.
/// Aggregation is not offered (CLASS_E_NOAGGREGATION).
///
/// Threads: any; CreateInstance never throws.
class CdownloadFactory final : public com::IClassFactory
{
public:
    static CdownloadFactory& instance();

    com::HRESULT QueryInterface(com::REFIID iid, void** object) override;
    com::ULONG AddRef() override;
    com::ULONG Release() override;

    /// A new Cdownload whose job manager uses the module's folder; E_FAIL when
    /// the job manager cannot start (no usable data folder),
    /// EngineStart::DataFolderInUse when another engine holds the data folder.
    com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) override;
    com::HRESULT LockServer(int lock) override;

private:
    CdownloadFactory() = default;
};

} // namespace kembo::control
