/*
 * Defines the signed 32-bit result code of component calls and the named values used for it.
 * makeHResult turns the unsigned hexadecimal form of a failure into the signed type, so its top
 * bit becomes the sign. SUCCEEDED and FAILED then need no more than a sign test, and all of it can
 * be evaluated at compile time.
 */
#pragma once

#include <cstdint>

namespace kembo::com {

/// Result of every component call: bit 31 set means failure. The values are
/// the standard ones, so results read the same as anywhere else.
using HRESULT = std::int32_t;

// The failure codes do not fit a positive int32_t, so the explicit cast wraps them: 0x80004001 is
// 2147500033 unsigned and becomes -2147467263.
constexpr HRESULT makeHResult(std::uint32_t value)
{
    return static_cast<HRESULT>(value);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = makeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = makeHResult(0x80004002);
// TypeInfo and TypeDescription return this for a required pointer that is null, while the Variant
// functions answer E_INVALIDARG in that case.
inline constexpr HRESULT E_POINTER = makeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = makeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = makeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = makeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = makeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = makeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = makeHResult(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = makeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = makeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = makeHResult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = makeHResult(0x80040151);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = makeHResult(0x80040154);
inline constexpr HRESULT SELFREG_E_TYPELIB = makeHResult(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = makeHResult(0x80040201);
inline constexpr HRESULT CO_E_NOTINITIALIZED = makeHResult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = makeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = makeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = makeHResult(0x800401F9);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = makeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = makeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = makeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = makeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = makeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = makeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = makeHResult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = makeHResult(0x80020009);
// Variant conversion keeps this apart from DISP_E_TYPEMISMATCH: here the source was a number, but
// the target type cannot hold it.
inline constexpr HRESULT DISP_E_OVERFLOW = makeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = makeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = makeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = makeHResult(0x8002000F);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = makeHResult(0x8002802B);

// Tests the sign, not equality with S_OK, so S_FALSE counts as success too; a caller that needs
// the difference must compare the value itself.
constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}

constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

} // namespace kembo::com
