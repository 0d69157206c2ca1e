#pragma once

#include "com/Bstr.h"
#include "com/Guid.h"
#include "com/IDispatch.h"

#include <cstdint>
#include <string_view>

namespace kembo::shared {

using com::BSTR;
using com::HRESULT;

/// Identity of the engine module's type library, interface and class.
inline constexpr com::GUID LIBID_kemboplus{0x9D768F96, 0xFFEB, 0x4466, {0x99, 0xE4, 0x30, 0x61, 0x44, 0xA9, 0x16, 0x1D}};
inline constexpr com::IID IID_Idownload{0xE1F0F643, 0xDA8F, 0x4036, {0x83, 0xD1, 0x8C, 0xF0, 0x8F, 0xBB, 0x25, 0xCF}};
inline constexpr com::CLSID CLSID_Cdownload{0x8715E353, 0xDBC6, 0x434D, {0xA7, 0x0E, 0x65, 0xC1, 0x43, 0x30, 0x30, 0x9A}};

inline constexpr std::string_view ProgId = "kemboplus.1";
inline constexpr std::string_view VersionIndependentProgId = "kemboplus";
inline constexpr std::string_view FriendlyName = "Cdownload Object";
inline constexpr std::string_view ModuleFileName = "libkemboplus.so";

/// The engine's control interface. Methods follow the IDispatch entries in
/// this order (slots 7 to 19); every one returns an HRESULT: S_OK, except
/// that Start and Play give E_FAIL when the job manager refuses the URL or
/// cannot load the job's state, and any method gives E_FAIL when something
/// unexpected goes wrong inside. Texts are UTF-16; a null BSTR argument is
/// the empty text; an [out] BSTR is allocated by the engine and freed by the
/// caller with SysFreeString.
///
/// Threads: the object is apartment-threaded; call it on the thread that
/// created it. Wait blocks until the job's run ends; Remove, ClearAll and the
/// last Release block until the affected jobs' threads have stopped.
struct Idownload : com::IDispatch
{
    virtual HRESULT Echo(std::uint32_t x, std::uint32_t* ret) = 0;
    virtual HRESULT Add(BSTR url) = 0;
    virtual HRESULT Remove(BSTR url) = 0;
    virtual HRESULT GetList(BSTR* list) = 0;
    virtual HRESULT GetInfo(BSTR url, BSTR* info) = 0;
    virtual HRESULT Start(BSTR url) = 0;
    virtual HRESULT Stop(BSTR url) = 0;
    virtual HRESULT Wait(BSTR url) = 0;
    virtual HRESULT StopAll() = 0;
    virtual HRESULT StartAll() = 0;
    virtual HRESULT GetLocalUrl(BSTR url, BSTR* localUrl) = 0;
    virtual HRESULT Play(BSTR url) = 0;
    virtual HRESULT ClearAll() = 0;

protected:
    ~Idownload() = default;
};

} // namespace kembo::shared
