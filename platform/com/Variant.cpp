/*
 * Manages the lifetime of tagged VARIANT values and converts them between types. A conversion
 * reads the source into a Scalar, turns that into text, a double or a range-checked integer, and
 * stores it in a local result. The destination is cleared and overwritten only once everything has
 * succeeded. This order keeps it unchanged on failure and lets source and destination be the same
 * variant.
 */
#include "com/Variant.h"

#include "com/IUnknown.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <variant>

namespace kembo::com {

namespace {

/// A scalar read out of a variant: a signed or unsigned integer, a double or
/// a text, so that every conversion goes through one path.
using Scalar = std::variant<std::int64_t, std::uint64_t, double, std::string>;

// On failure `value` is a mere placeholder zero, so `hr` must be checked first.
struct Read
{
    HRESULT hr = S_OK;
    Scalar value;
};

// Expects a non-null pointer, which readScalar checks beforehand. The mask drops the VT_BYREF bit:
// 0x4003 becomes 3, VT_I4.
Read readByRef(const VARIANT& v)
{
    const VARTYPE base = v.vt & VT_TYPEMASK;
    switch (base)
    {
    case VT_I4:
    case VT_INT:
        return {S_OK, std::int64_t{*v.plVal}};
    case VT_UI4:
    case VT_UINT:
        return {S_OK, std::uint64_t{*v.pulVal}};
    case VT_BSTR:
        return {S_OK, Bstr::toUtf8(*v.pbstrVal)};
    default:
        return {DISP_E_TYPEMISMATCH, std::int64_t{0}};
    }
}

Read readScalar(const VARIANT& v)
{
    // Must come before the general VT_BYREF test, because readByRef has no case for VT_VARIANT and
    // would report a type mismatch.
    if (v.vt == (VT_BYREF | VT_VARIANT))
        return v.pvarVal == nullptr ? Read{E_INVALIDARG, std::int64_t{0}} : readScalar(*v.pvarVal);
    if ((v.vt & VT_BYREF) != 0)
        return v.byref == nullptr ? Read{E_INVALIDARG, std::int64_t{0}} : readByRef(v);
    switch (v.vt)
    {
    case VT_EMPTY:
        return {S_OK, std::int64_t{0}};
    case VT_I1:
        return {S_OK, std::int64_t{v.cVal}};
    case VT_UI1:
        return {S_OK, std::uint64_t{v.bVal}};
    case VT_I2:
        return {S_OK, std::int64_t{v.iVal}};
    case VT_UI2:
        return {S_OK, std::uint64_t{v.uiVal}};
    case VT_I4:
    case VT_INT:
        return {S_OK, std::int64_t{v.lVal}};
    case VT_UI4:
    case VT_UINT:
        return {S_OK, std::uint64_t{v.ulVal}};
    case VT_I8:
        return {S_OK, v.llVal};
    case VT_UI8:
        return {S_OK, v.ullVal};
    case VT_R8:
        return {S_OK, v.dblVal};
    case VT_BOOL:
        return {S_OK, std::int64_t{v.boolVal != 0 ? -1 : 0}};
    case VT_BSTR:
        return {S_OK, Bstr::toUtf8(v.bstrVal)};
    default:
        return {DISP_E_TYPEMISMATCH, std::int64_t{0}};
    }
}

std::string trimBlanks(const std::string& s)
{
    // Text made up of blanks alone must return early, since substr would throw on a start of npos.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

/// A number written in text, as an integer when it has no fraction or
/// exponent, else as a double.
std::optional<Scalar> parseNumber(const std::string& text)
{
    std::string s = trimBlanks(text);
    // from_chars accepts a leading minus but no plus, so the plus is removed here.
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.empty())
        return std::nullopt;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    std::int64_t i = 0;
    auto [ip, iec] = std::from_chars(first, last, i);
    // Each attempt must consume the whole text, so "12abc" fails them all. "1.5" stops at the
    // point and falls through to double, while 9223372036854775808 is one too large for int64_t
    // and is caught by the unsigned attempt.
    if (iec == std::errc() && ip == last)
        return Scalar{i};
    std::uint64_t u = 0;
    auto [up, uec] = std::from_chars(first, last, u);
    if (uec == std::errc() && up == last)
        return Scalar{u};
    double d = 0;
    auto [dp, dec] = std::from_chars(first, last, d);
    // from_chars also accepts words such as "inf" and "nan"; the finite test keeps them from
    // counting as numbers.
    if (dec == std::errc() && dp == last && std::isfinite(d))
        return Scalar{d};
    // Out-of-range integers still are numbers; they fail as overflow later.
    if ((iec == std::errc::result_out_of_range && ip == last) || (dec == std::errc::result_out_of_range && dp == last))
        return Scalar{std::numeric_limits<double>::infinity()};
    return std::nullopt;
}

/// The value as an integer in [lo, hi], or the HRESULT that prevents it.
HRESULT toInteger(const Scalar& value, std::int64_t lo, std::uint64_t hi, std::int64_t& sOut, std::uint64_t& uOut, bool& negative)
{
    if (const auto* text = std::get_if<std::string>(&value))
    {
        const auto number = parseNumber(*text);
        if (!number)
            return DISP_E_TYPEMISMATCH;
        // parseNumber yields no text, so this recursion cannot come back to this branch.
        return toInteger(*number, lo, hi, sOut, uOut, negative);
    }
    if (const auto* d = std::get_if<double>(&value))
    {
        const double r = std::nearbyint(*d); // the default rounding: half to even
        constexpr double TwoTo64 = 18446744073709551616.0;
        // These limits keep the casts below defined, as converting an out-of-range double is
        // undefined. The upper one is 2^64, exclusive, because a double cannot hold UINT64_MAX
        // exactly. The tighter `hi` is applied after the recursion on exact integers: 300.0 for
        // VT_UI1 passes here and then fails against 255.
        if (!std::isfinite(r) || r < static_cast<double>(lo) || r >= TwoTo64)
            return DISP_E_OVERFLOW;
        Scalar integer;
        if (r < 0)
            integer = static_cast<std::int64_t>(r);
        else
            integer = static_cast<std::uint64_t>(r);
        return toInteger(integer, lo, hi, sOut, uOut, negative);
    }
    // Negative values are settled here, so what remains can be compared with `hi` as unsigned.
    // `negative` tells the caller whether `sOut` or `uOut` was set.
    if (const auto* s = std::get_if<std::int64_t>(&value); s != nullptr && *s < 0)
    {
        if (*s < lo)
            return DISP_E_OVERFLOW;
        negative = true;
        sOut = *s;
        return S_OK;
    }
    const std::uint64_t u = std::holds_alternative<std::int64_t>(value)
        ? static_cast<std::uint64_t>(std::get<std::int64_t>(value))
        : std::get<std::uint64_t>(value);
    if (u > hi)
        return DISP_E_OVERFLOW;
    negative = false;
    uOut = u;
    return S_OK;
}

// The source tag is needed because readScalar turns VT_EMPTY and VT_BOOL into integers, which
// would otherwise print as "0" and "-1".
std::string toText(const Scalar& value, VARTYPE sourceType)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (sourceType == VT_EMPTY)
        return {};
    if (sourceType == VT_BOOL)
        return std::get<std::int64_t>(value) != 0 ? "True" : "False";
    if (const auto* s = std::get_if<std::int64_t>(&value))
        return std::to_string(*s);
    if (const auto* u = std::get_if<std::uint64_t>(&value))
        return std::to_string(*u);
    char buffer[32];
    // Without a format or precision, to_chars writes the shortest text that reads back as the same
    // double, which fits in 32 characters.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), std::get<double>(value));
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// Only text that is not a number gives nullopt. Integers beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992.
std::optional<double> asDouble(const Scalar& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
    {
        const auto number = parseNumber(*text);
        return number ? asDouble(*number) : std::nullopt;
    }
    if (const auto* s = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*s);
    if (const auto* u = std::get_if<std::uint64_t>(&value))
        return static_cast<double>(*u);
    return std::get<double>(value);
}

// A signed low end and an unsigned high end let one pair span INT64_MIN to UINT64_MAX.
struct IntegerRange
{
    std::int64_t lo;
    std::uint64_t hi;
};

std::optional<IntegerRange> rangeOf(VARTYPE vt)
{
    switch (vt)
    {
    case VT_I1: return IntegerRange{INT8_MIN, INT8_MAX};
    case VT_UI1: return IntegerRange{0, UINT8_MAX};
    case VT_I2: return IntegerRange{INT16_MIN, INT16_MAX};
    case VT_UI2: return IntegerRange{0, UINT16_MAX};
    case VT_I4:
    case VT_INT: return IntegerRange{INT32_MIN, INT32_MAX};
    case VT_UI4:
    case VT_UINT: return IntegerRange{0, UINT32_MAX};
    case VT_I8: return IntegerRange{INT64_MIN, INT64_MAX};
    case VT_UI8: return IntegerRange{0, UINT64_MAX};
    // A boolean only asks whether the value is zero, so no integer is out of range.
    case VT_BOOL: return IntegerRange{INT64_MIN, UINT64_MAX};
    default: return std::nullopt;
    }
}

// The narrowing casts lose nothing because toInteger has already checked the range; -1 becomes all
// one bits and is -1 again in a narrower signed field.
void storeInteger(VARIANT& out, VARTYPE vt, bool negative, std::int64_t s, std::uint64_t u)
{
    const std::uint64_t bits = negative ? static_cast<std::uint64_t>(s) : u;
    out.vt = vt;
    switch (vt)
    {
    case VT_I1: out.cVal = static_cast<std::int8_t>(bits); break;
    case VT_UI1: out.bVal = static_cast<std::uint8_t>(bits); break;
    case VT_I2: out.iVal = static_cast<std::int16_t>(bits); break;
    case VT_UI2: out.uiVal = static_cast<std::uint16_t>(bits); break;
    case VT_I4:
    case VT_INT: out.lVal = static_cast<std::int32_t>(bits); break;
    case VT_UI4:
    case VT_UINT: out.ulVal = static_cast<std::uint32_t>(bits); break;
    case VT_I8: out.llVal = static_cast<std::int64_t>(bits); break;
    case VT_UI8: out.ullVal = bits; break;
    case VT_BOOL: out.boolVal = bits != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    default: break;
    }
}

} // namespace

// Overwrites without freeing, so it suits fresh memory; a variant that owns something needs
// VariantClear.
void VariantInit(VARIANT* v)
{
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (v == nullptr)
        return E_INVALIDARG;
    // A VT_BYREF tag matches none of these cases, so the value it points at stays with its owner.
    switch (v->vt)
    {
    case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (v->punkVal != nullptr)
            v->punkVal->Release();
        break;
    default:
        break;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal != nullptr)
    {
        // Copying by stored length keeps text with embedded nulls whole.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (copy.bstrVal == nullptr)
            return E_OUTOFMEMORY;
    }
    if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal != nullptr)
        src->punkVal->AddRef();
    // Comes after the allocation and the AddRef: a failed allocation leaves `dest` intact, and an
    // object whose last reference is in `dest` survives. `dest` must be initialized, since its tag
    // is read here.
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

// The unnamed flags argument has no effect on the result.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t, VARTYPE vt)
{
    if (dest == nullptr || src == nullptr)
        return E_INVALIDARG;
    // Must precede the VT_NULL test so that VT_NULL to VT_NULL succeeds; objects also get through
    // here when the tag is the same.
    if (src->vt == vt)
        return VariantCopy(dest, src);
    if (src->vt == VT_NULL || vt == VT_NULL || vt == VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    // The scalar holds its own copy of any text, so clearing `dest` later cannot damage it even
    // when `dest` is `src`.
    const Read read = readScalar(*src);
    if (FAILED(read.hr))
        return read.hr;
    VARIANT out;
    VariantInit(&out);
    if (vt == VT_BSTR)
    {
        try
        {
            out.vt = VT_BSTR;
            out.bstrVal = Bstr::allocate(toText(read.value, src->vt));
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
    else if (vt == VT_R8)
    {
        const auto d = asDouble(read.value);
        if (!d)
            return DISP_E_TYPEMISMATCH;
        if (!std::isfinite(*d))
            return DISP_E_OVERFLOW;
        out.vt = VT_R8;
        out.dblVal = *d;
    }
    else if (const auto range = rangeOf(vt))
    {
        std::int64_t s = 0;
        std::uint64_t u = 0;
        bool negative = false;
        const HRESULT hr = toInteger(read.value, range->lo, range->hi, s, u, negative);
        if (FAILED(hr))
            return hr;
        storeInteger(out, vt, negative, s, u);
    }
    else
    {
        return DISP_E_TYPEMISMATCH;
    }
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

} // namespace kembo::com
