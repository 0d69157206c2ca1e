#pragma once

#include "com/IUnknown.h"

#include <utility>

namespace kembo::com {

/// Holds one reference to an interface and releases it on destruction.
/// Not thread-safe; the held object's own threading rules apply.
template <typename T>
class ComPtr
{
public:
    ComPtr() = default;
    /// Adopts a reference the caller already owns.
    explicit ComPtr(T* adopted) : _p(adopted) {}
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr& other) : _p(other._p)
    {
        if (_p != nullptr)
            _p->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : _p(std::exchange(other._p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(_p, other._p);
        return *this;
    }

    T* get() const { return _p; }
    T* operator->() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

    /// Releases the held reference and gives the address for a new one, as
    /// `void**` for QueryInterface-style calls.
    void** receive()
    {
        reset();
        return reinterpret_cast<void**>(&_p);
    }

    void reset()
    {
        if (_p != nullptr)
            std::exchange(_p, nullptr)->Release();
    }

    /// Asks the held object for another interface.
    template <typename U>
    HRESULT query(REFIID iid, ComPtr<U>& out) const
    {
        return _p == nullptr ? E_POINTER : _p->QueryInterface(iid, out.receive());
    }

private:
    T* _p = nullptr;
};

} // namespace kembo::com
