#pragma once

#include <optional>

namespace kembo::client {

/// Where the player panel's controls sit in its two display modes, and the
/// part of the main window that stays visible. Plain numbers, no display;
/// positions are in the panel, the region in the main window.
class DisplayLayout
{
public:
    enum class Mode
    {
        Complete,
        Compact
    };

    struct Box
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool operator==(const Box&) const = default;
    };

    struct Region
    {
        Box box;
        int cornerEllipse = 0; ///< 0: square corners
        bool operator==(const Region&) const = default;
    };

    static constexpr int CompleteBackground = 130;
    static constexpr int CompactBackground = 300;
    /// Where the panel starts in the main window.
    static constexpr int PanelLeft = 446;
    static constexpr int MainWidth = 1024;
    static constexpr int MainHeight = 738;
    /// The Flash control's place (it has no entry of its own in the table).
    static constexpr int FlashId = 1081;

    static int background(Mode mode) { return mode == Mode::Complete ? CompleteBackground : CompactBackground; }

    /// The visible part of the main window; the compact one is the compact
    /// background's size at the panel's place, with rounded corners.
    static Region mainWindowRegion(Mode mode, int compactWidth, int compactHeight);

    /// A control's box in `mode`; nothing for a control that does not move
    /// or is not the panel's. Sizes of picture buttons are 0 (their picture's).
    static std::optional<Box> place(Mode mode, int controlId);

    /// Whether the title 1074 shows.
    static bool showsTitle(Mode mode) { return mode == Mode::Compact; }
};

} // namespace kembo::client
