#include "shell/desktop/HotKeyTable.h"

#include <array>

namespace kembo::client {

namespace {

/// A run of consecutive keys that map one to one: virtual-key codes
/// [virtualKey, virtualKey + count), their X11 key symbols and Qt key codes.
struct KeyRun
{
    std::uint16_t virtualKey;
    std::uint16_t count;
    std::uint32_t keySymbol;
    int qtKey;
};

// Qt key codes are spelled out (no widget header in this library).
constexpr std::array<KeyRun, 22> Keys{{
    {0x41, 26, 0x0061, 0x41},        // A..Z -> XK_a..XK_z, Qt::Key_A..Key_Z
    {0x30, 10, 0x0030, 0x30},        // 0..9
    {0x70, 12, 0xffbe, 0x01000030},  // F1..F12
    {0x60, 10, 0xffb0, 0x30},        // numeric pad 0..9 (Qt reports them as digits with a keypad flag)
    {0x08, 1, 0xff08, 0x01000003},   // Backspace
    {0x09, 1, 0xff09, 0x01000001},   // Tab
    {0x0D, 1, 0xff0d, 0x01000004},   // Enter
    {0x13, 1, 0xff13, 0x01000008},   // Pause
    {0x1B, 1, 0xff1b, 0x01000000},   // Escape
    {0x20, 1, 0x0020, 0x20},         // Space
    {0x21, 1, 0xff55, 0x01000016},   // Page Up
    {0x22, 1, 0xff56, 0x01000017},   // Page Down
    {0x23, 1, 0xff57, 0x01000011},   // End
    {0x24, 1, 0xff50, 0x01000010},   // Home
    {0x25, 1, 0xff51, 0x01000012},   // Left
    {0x26, 1, 0xff52, 0x01000013},   // Up
    {0x27, 1, 0xff53, 0x01000014},   // Right
    {0x28, 1, 0xff54, 0x01000015},   // Down
    {0x2D, 1, 0xff63, 0x01000006},   // Insert
    {0x2E, 1, 0xffff, 0x01000007},   // Delete
    {0xBC, 1, 0x002c, 0x2c},         // , (OEM comma)
    {0xBE, 1, 0x002e, 0x2e},         // . (OEM period)
}};

/// Registration flag and X11 mask, side by side.
constexpr std::array<std::pair<std::uint16_t, std::uint32_t>, 4> Masks{{
    {HotKeyTable::Alt, 1u << 3},     // Mod1Mask
    {HotKeyTable::Control, 1u << 2}, // ControlMask
    {HotKeyTable::Shift, 1u << 0},   // ShiftMask
    {HotKeyTable::Windows, 1u << 6}, // Mod4Mask
}};

std::uint16_t swapShiftAndAlt(std::uint16_t flags)
{
    const std::uint16_t kept = flags & ~(HotKeyTable::Alt | HotKeyTable::Shift);
    const std::uint16_t alt = (flags & HotKeyTable::Alt) ? HotKeyTable::Shift : 0;
    const std::uint16_t shift = (flags & HotKeyTable::Shift) ? HotKeyTable::Alt : 0;
    return kept | alt | shift;
}

} // namespace

std::uint16_t HotKeyTable::settingsToEdit(std::uint16_t flags)
{
    return swapShiftAndAlt(flags);
}

std::uint16_t HotKeyTable::editToSettings(std::uint16_t flags)
{
    return swapShiftAndAlt(flags);
}

bool HotKeyTable::isHotKey(std::uint16_t flags, std::uint16_t virtualKey)
{
    return (flags & (Control | Alt | Windows)) != 0 && keySymbol(virtualKey).has_value();
}

std::optional<std::uint32_t> HotKeyTable::keySymbol(std::uint16_t virtualKey)
{
    for (const KeyRun& run : Keys)
    {
        if (virtualKey >= run.virtualKey && virtualKey < run.virtualKey + run.count)
            return run.keySymbol + (virtualKey - run.virtualKey);
    }
    return std::nullopt;
}

std::uint32_t HotKeyTable::x11Mask(std::uint16_t flags)
{
    std::uint32_t mask = 0;
    for (const auto& [flag, x11] : Masks)
    {
        if (flags & flag)
            mask |= x11;
    }
    return mask;
}

std::optional<std::uint16_t> HotKeyTable::virtualKeyOfQtKey(int qtKey)
{
    for (const KeyRun& run : Keys)
    {
        // The numeric pad shares Qt's digit codes; the digit row wins.
        if (run.virtualKey == 0x60)
            continue;
        if (qtKey >= run.qtKey && qtKey < run.qtKey + run.count)
            return static_cast<std::uint16_t>(run.virtualKey + (qtKey - run.qtKey));
    }
    return std::nullopt;
}

std::optional<int> HotKeyTable::qtKeyOfVirtualKey(std::uint16_t virtualKey)
{
    for (const KeyRun& run : Keys)
    {
        if (virtualKey >= run.virtualKey && virtualKey < run.virtualKey + run.count)
            return run.qtKey + (virtualKey - run.virtualKey);
    }
    return std::nullopt;
}

} // namespace kembo::client
