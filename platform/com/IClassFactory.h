#pragma once

#include "com/IUnknown.h"

namespace kembo::com {

/// Makes objects of one class; LockServer keeps the module loaded.
struct IClassFactory : IUnknown
{
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

} // namespace kembo::com
