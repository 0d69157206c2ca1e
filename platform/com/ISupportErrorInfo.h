#pragma once

#include "com/IUnknown.h"

namespace kembo::com {

/// Tells whether an interface may report error objects: S_OK or S_FALSE.
struct ISupportErrorInfo : IUnknown
{
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

} // namespace kembo::com
