#pragma once

#include "com/TypeDescription.h"

#include <cstdint>
#include <string_view>

namespace kembo::shared {

/// Dispatch identifiers of the Idownload methods.
enum IdownloadDispid : com::DISPID
{
    DispidEcho = 1,
    DispidAdd = 2,
    DispidRemove = 3,
    DispidGetList = 4,
    DispidGetInfo = 5,
    DispidStart = 6,
    DispidStop = 7,
    DispidWait = 8,
    DispidStopAll = 9,
    DispidStartAll = 10,
    DispidGetLocalUrl = 11,
    DispidPlay = 12,
    DispidClearAll = 13,
};

/// The type library of the engine module and what it describes: the
/// Idownload interface (its methods in vtable order, their DISPIDs, names,
/// help texts and parameters with their types) and the class Cdownload.
/// Constant data; any thread.
struct IdownloadDescription
{
    static constexpr std::string_view LibraryName = "kemboplus";
    static constexpr std::string_view LibraryHelpText = "kemboplus 1.0 类型库";
    static constexpr std::uint16_t MajorVersion = 1;
    static constexpr std::uint16_t MinorVersion = 0;
    static constexpr std::uint32_t Locale = 0x409;

    static const com::TypeDescription& interfaceType();
    static const com::TypeDescription& classType();
};

} // namespace kembo::shared
