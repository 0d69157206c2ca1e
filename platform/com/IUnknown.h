#pragma once

#include "com/Guid.h"
#include "com/HResult.h"

#include <cstdint>

namespace kembo::com {

using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using LCID = std::uint32_t;

/// The root of every component interface. Interfaces are classes of pure
/// virtual functions without a virtual destructor, so that the table of
/// functions is exactly the declared methods in declaration order, base
/// interface first. An object lives as long as references to it are held;
/// the last `Release` destroys it.
struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

} // namespace kembo::com
