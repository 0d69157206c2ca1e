#pragma once

#include "com/Bstr.h"
#include "com/HResult.h"

#include <cstdint>

namespace kembo::com {

struct IUnknown;
struct IDispatch;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Standard type tags of the subset this layer carries.
inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I1 = 16;
inline constexpr VARTYPE VT_UI1 = 17;
inline constexpr VARTYPE VT_UI2 = 18;
inline constexpr VARTYPE VT_UI4 = 19;
inline constexpr VARTYPE VT_I8 = 20;
inline constexpr VARTYPE VT_UI8 = 21;
inline constexpr VARTYPE VT_INT = 22;
inline constexpr VARTYPE VT_UINT = 23;
inline constexpr VARTYPE VT_BYREF = 0x4000;
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

/// A tagged value passed through IDispatch::Invoke. VT_BSTR owns its text,
/// VT_UNKNOWN and VT_DISPATCH hold a reference; VT_BYREF points at a value
/// owned by the caller.
struct VARIANT
{
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union
    {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        std::int32_t* plVal;
        std::uint32_t* pulVal;
        BSTR* pbstrVal;
        VARIANT* pvarVal;
        void* byref;
    };
};

using VARIANTARG = VARIANT;

inline constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01;
inline constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;

void VariantInit(VARIANT* v);

/// Frees what the value owns and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);

/// A deep copy (texts duplicated, references added) into a cleared `dest`.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

/// Converts `src` to type `vt` into `dest` (which may be `src`):
/// - integers among each other and from VT_R8 (rounded half to even) and
///   VT_BOOL (-1/0), with DISP_E_OVERFLOW when the value does not fit;
/// - text to a number: optional blanks and sign, decimal digits, an optional
///   fraction and exponent; anything else is DISP_E_TYPEMISMATCH;
/// - a number to text in decimal, VT_BOOL to "True"/"False";
/// - VT_EMPTY to 0 or the empty text; VT_NULL to anything but itself and
///   objects to values give DISP_E_TYPEMISMATCH;
/// - a VT_BYREF source is read through its pointer.
/// `dest` is left unchanged on failure.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

} // namespace kembo::com
