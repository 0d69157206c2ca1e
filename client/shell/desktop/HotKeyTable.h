#pragma once

#include <cstdint>
#include <optional>

namespace kembo::client {

/// The one mapping between the hot keys of the settings and the keys of this
/// desktop. The settings keep a virtual-key code and registration flags
/// (Alt 1, Control 2, Shift 4, Windows 8); the setup dialog's hot-key edit
/// reports its flags as Shift 1, Control 2, Alt 4, Super 8 (the two
/// conversions swap Shift and Alt and keep the rest); X11 grabs take a key
/// symbol and a modifier mask; the setup dialog's key edit speaks Qt key
/// codes.
///
/// A hot key takes its key from every program on the desktop, so only a
/// known key held with Control, Alt or Super can be one: a bare key or one
/// with Shift alone (Backspace, a letter) would be lost to everyone else.
///
/// Plain functions over constant tables; any thread. Nothing throws.
class HotKeyTable
{
public:
    // Registration flags (the settings' form).
    static constexpr std::uint16_t Alt = 1;
    static constexpr std::uint16_t Control = 2;
    static constexpr std::uint16_t Shift = 4;
    static constexpr std::uint16_t Windows = 8;
    // The hot-key edit's flags.
    static constexpr std::uint16_t EditShift = 1;
    static constexpr std::uint16_t EditControl = 2;
    static constexpr std::uint16_t EditAlt = 4;
    static constexpr std::uint16_t EditSuper = 8;

    /// The hot-key edit's flags from the settings' flags (and back: the same
    /// swap of Shift and Alt).
    static std::uint16_t settingsToEdit(std::uint16_t flags);
    static std::uint16_t editToSettings(std::uint16_t flags);

    /// Whether `virtualKey` with registration flags `flags` may be grabbed
    /// for the whole desktop: a known key with Control, Alt or Windows.
    static bool isHotKey(std::uint16_t flags, std::uint16_t virtualKey);

    /// The X11 key symbol of a virtual-key code; none for codes the table
    /// does not know.
    static std::optional<std::uint32_t> keySymbol(std::uint16_t virtualKey);

    /// The X11 modifier mask (ShiftMask 1, ControlMask 4, Mod1Mask 8 for
    /// Alt, Mod4Mask 64 for Windows) of registration flags.
    static std::uint32_t x11Mask(std::uint16_t flags);

    /// The virtual-key code of a Qt key code (Qt::Key); none for keys the
    /// table does not know.
    static std::optional<std::uint16_t> virtualKeyOfQtKey(int qtKey);
    /// The Qt key code of a virtual-key code; none for unknown codes.
    static std::optional<int> qtKeyOfVirtualKey(std::uint16_t virtualKey);
};

} // namespace kembo::client
