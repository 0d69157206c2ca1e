#pragma once

#include <array>

namespace kembo::client {

/// Which of a skinned button's pictures shows, and in which text colour, for
/// a state of the button. First match wins:
/// 1. pressed with a pressed picture; 2. focused, hovered, with a
/// hover-and-focused picture (hover colour); 3. focused with a focused
/// picture; 4. disabled with a disabled picture (disabled colour); 5. the
/// normal picture, or the hover picture (hover colour) while hovered.
/// Pure; nothing throws.
struct ButtonPicture
{
    enum Slot
    {
        Normal,
        Pressed,
        Focused,
        Hover,
        HoverFocused,
        Disabled,
        SlotCount
    };
    enum class TextColour
    {
        Normal,
        Hover,
        Disabled
    };
    struct State
    {
        bool pressed = false;
        bool focused = false;
        bool disabled = false;
        bool hover = false;
    };

    Slot slot = Normal;
    TextColour colour = TextColour::Normal;

    /// `available[slot]` tells whether that picture exists.
    static ButtonPicture choose(const State& state, const std::array<bool, SlotCount>& available);
};

} // namespace kembo::client
