#pragma once

#include "com/ITypeInfo.h"

namespace kembo::com {

/// Hands out the type information of the object's class.
struct IProvideClassInfo : IUnknown
{
    virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

} // namespace kembo::com
