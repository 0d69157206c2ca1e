/*
 * Allocates, measures and frees length-prefixed UTF-16 texts, and implements the owning wrapper
 * around them. Callers hold a pointer just past the prefix, so length and release step back to the
 * start of the malloc block. The wrapper converts through Utf16 and frees its text before taking
 * another.
 */
#include "com/Bstr.h"

#include "com/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kembo::com {

namespace {

constexpr std::size_t PrefixBytes = sizeof(std::uint32_t);

std::uint32_t* prefixOf(BSTR text)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - PrefixBytes);
}

} // namespace

BSTR SysAllocStringLen(LPCOLESTR text, unsigned int length)
{
    // The byte length must fit the 32-bit prefix.
    if (length > (std::numeric_limits<std::uint32_t>::max() - PrefixBytes) / sizeof(OLECHAR) - 1)
        return nullptr;
    const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
    // Room for prefix, text and terminator: three characters take 4 + 6 + 2 = 12 bytes, and the
    // prefix stores 6.
    void* block = std::malloc(PrefixBytes + bytes + sizeof(OLECHAR));
    if (block == nullptr)
        return nullptr;
    *static_cast<std::uint32_t*>(block) = static_cast<std::uint32_t>(bytes);
    auto* chars = reinterpret_cast<BSTR>(static_cast<char*>(block) + PrefixBytes);
    if (text != nullptr)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(LPCOLESTR text)
{
    if (text == nullptr)
        return nullptr;
    return SysAllocStringLen(text, static_cast<unsigned int>(std::char_traits<OLECHAR>::length(text)));
}

unsigned int SysStringLen(BSTR text)
{
    return text == nullptr ? 0 : *prefixOf(text) / sizeof(OLECHAR);
}

void SysFreeString(BSTR text)
{
    if (text != nullptr)
        std::free(prefixOf(text));
}

Bstr& Bstr::operator=(Bstr&& other) noexcept
{
    if (this != &other)
    {
        // Without the self check, this would free the text and then keep the dangling pointer.
        SysFreeString(_text);
        _text = other.release();
    }
    return *this;
}

BSTR Bstr::allocate(std::string_view utf8)
{
    const std::u16string wide = Utf16::fromUtf8(utf8);
    BSTR text = SysAllocStringLen(wide.data(), static_cast<unsigned int>(wide.size()));
    // Null also comes back for a length the prefix cannot hold, so that case throws too.
    if (text == nullptr)
        throw std::bad_alloc();
    return text;
}

std::string Bstr::toUtf8(BSTR text)
{
    // The length comes from the prefix, so zeros inside the text are kept. A null text is swapped
    // for an empty literal to give the view a valid pointer.
    return Utf16::toUtf8(std::u16string_view(text == nullptr ? u"" : text, SysStringLen(text)));
}

BSTR* Bstr::receive()
{
    SysFreeString(_text);
    _text = nullptr;
    return &_text;
}

BSTR Bstr::release()
{
    BSTR text = _text;
    _text = nullptr;
    return text;
}

} // namespace kembo::com
