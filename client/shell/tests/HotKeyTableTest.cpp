#include "shell/desktop/HotKeyTable.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

// Settings flags Alt 1, Control 2, Shift 4, Windows 8; edit flags Shift 1,
// Control 2, Alt 4: every combination of the four, each way.
TEST(HotKeyTable, FlagConversionSwapsShiftAndAltForEveryCombination)
{
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0},   {1, 4},   {2, 2},   {3, 6},   {4, 1},   {5, 5},   {6, 3},   {7, 7},
        {8, 8},   {9, 12},  {10, 10}, {11, 14}, {12, 9},  {13, 13}, {14, 11}, {15, 15},
    };
    for (const auto& [settings, edit] : cases)
    {
        EXPECT_EQ(HotKeyTable::settingsToEdit(settings), edit) << settings;
        EXPECT_EQ(HotKeyTable::editToSettings(edit), settings) << edit;
        EXPECT_EQ(HotKeyTable::editToSettings(HotKeyTable::settingsToEdit(settings)), settings) << settings;
    }
}

TEST(HotKeyTable, VirtualKeysToX11AndQt)
{
    struct Case
    {
        std::uint16_t virtualKey;
        std::optional<std::uint32_t> keySymbol;
        std::optional<int> qtKey;
    };
    const Case cases[] = {
        {68, 0x64, 0x44},            // D: XK_d, Qt::Key_D (the display default)
        {70, 0x66, 0x46},            // F (the mode default)
        {0x41, 0x61, 0x41},          // A
        {0x5A, 0x7a, 0x5A},          // Z
        {0x30, 0x30, 0x30},          // 0
        {0x39, 0x39, 0x39},          // 9
        {0x70, 0xffbe, 0x01000030},  // F1
        {0x7B, 0xffc9, 0x0100003b},  // F12
        {0x20, 0x20, 0x20},          // Space
        {0x25, 0xff51, 0x01000012},  // Left
        {0x2E, 0xffff, 0x01000007},  // Delete
        {0x5B, std::nullopt, std::nullopt}, // left Windows key: not a hot key here
        {0x7C, std::nullopt, std::nullopt}, // F13
        {0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HotKeyTable::keySymbol(c.virtualKey), c.keySymbol) << c.virtualKey;
        EXPECT_EQ(HotKeyTable::qtKeyOfVirtualKey(c.virtualKey), c.qtKey) << c.virtualKey;
        if (c.qtKey)
            EXPECT_EQ(HotKeyTable::virtualKeyOfQtKey(*c.qtKey), c.virtualKey) << c.virtualKey;
    }
    EXPECT_EQ(HotKeyTable::virtualKeyOfQtKey(0x01000020), std::nullopt); // Qt::Key_Shift alone
}

TEST(HotKeyTable, RegistrationFlagsToX11Masks)
{
    const std::pair<std::uint16_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 8}, {2, 4}, {4, 1}, {8, 64}, {3, 12}, {6, 5}, {7, 13}, {15, 77},
    };
    for (const auto& [flags, mask] : cases)
        EXPECT_EQ(HotKeyTable::x11Mask(flags), mask) << flags;
}

TEST(HotKeyTable, AHotKeyNeedsControlAltOrSuper)
{
    struct Case
    {
        std::uint16_t flags;
        std::uint16_t virtualKey;
        bool hotKey;
    };
    const Case cases[] = {
        {0, 0x08, false},                                    // Backspace alone
        {0, 0x44, false},                                    // a letter alone
        {HotKeyTable::Shift, 0x44, false},                   // Shift is no owner of a key
        {HotKeyTable::Control, 0x44, true},
        {HotKeyTable::Alt, 0x70, true},                      // Alt+F1
        {HotKeyTable::Windows, 0x4D, true},                  // Super+M
        {HotKeyTable::Control | HotKeyTable::Shift, 0x2E, true},
        {HotKeyTable::Control | HotKeyTable::Alt, 0x5A, true}, // the display default
        {HotKeyTable::Control | HotKeyTable::Alt, 0x5B, false}, // a key the table does not know
        {HotKeyTable::Control | HotKeyTable::Alt, 0, false},    // an emptied box
    };
    for (const Case& c : cases)
        EXPECT_EQ(HotKeyTable::isHotKey(c.flags, c.virtualKey), c.hotKey) << c.flags << " " << c.virtualKey;
    // Super keeps its place in both flag forms.
    EXPECT_EQ(HotKeyTable::editToSettings(HotKeyTable::EditSuper | HotKeyTable::EditAlt),
              HotKeyTable::Windows | HotKeyTable::Alt);
}

} // namespace
} // namespace kembo::client
