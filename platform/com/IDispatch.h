#pragma once

#include "com/DispParams.h"
#include "com/ITypeInfo.h"
#include "com/IUnknown.h"

#include <cstdint>

namespace kembo::com {

/// Late-bound calls by member identifier (DISPID).
struct IDispatch : IUnknown
{
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, std::uint32_t count, LCID lcid,
                                  DISPID* ids) = 0;
    /// `result` and `argError` may be null. `argError` receives the index in
    /// `params->rgvarg` of an argument that did not convert.
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           std::uint32_t* argError) = 0;

protected:
    ~IDispatch() = default;
};

} // namespace kembo::com
