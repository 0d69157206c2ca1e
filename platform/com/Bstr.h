#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kembo::com {

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

/// A length-prefixed UTF-16 text: the pointer is to the first character; the
/// four bytes before it hold the length in bytes, and a zero character follows
/// the text (which may itself contain zeros). A null BSTR is the empty text.
using BSTR = OLECHAR*;

/// A copy of the zero-terminated `text`; null for a null `text`.
/// Returns null when memory runs out.
BSTR SysAllocString(LPCOLESTR text);

/// A text of `length` characters copied from `text`, or left zero when `text`
/// is null. Returns null when memory runs out.
BSTR SysAllocStringLen(LPCOLESTR text, unsigned int length);

/// The length in characters; 0 for null.
unsigned int SysStringLen(BSTR text);

/// Frees a text made by the functions above; null is allowed.
void SysFreeString(BSTR text);

/// Owns one BSTR and converts to and from UTF-8. Not thread-safe; moves only.
class Bstr
{
public:
    Bstr() = default;
    /// Takes ownership of `text`.
    explicit Bstr(BSTR text) : _text(text) {}
    ~Bstr() { SysFreeString(_text); }

    Bstr(Bstr&& other) noexcept : _text(other.release()) {}
    Bstr& operator=(Bstr&& other) noexcept;
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    /// A new BSTR holding `text` converted to UTF-16 (never null); throws
    /// std::bad_alloc when memory runs out.
    static BSTR allocate(std::string_view utf8);
    static Bstr fromUtf8(std::string_view utf8) { return Bstr(allocate(utf8)); }

    /// UTF-8 of any BSTR; null gives the empty text.
    static std::string toUtf8(BSTR text);

    BSTR get() const { return _text; }
    /// The address to receive an [out] BSTR; frees the current one first.
    BSTR* receive();
    BSTR release();
    std::string utf8() const { return toUtf8(_text); }
    bool isNull() const { return _text == nullptr; }

private:
    BSTR _text = nullptr;
};

} // namespace kembo::com
