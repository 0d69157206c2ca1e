#include "ui/ButtonPicture.h"

namespace kembo::client {

ButtonPicture ButtonPicture::choose(const State& state, const std::array<bool, SlotCount>& available)
{
    if (state.pressed && available[Pressed])
        return {Pressed, TextColour::Normal};
    if (state.focused && state.hover && available[HoverFocused])
        return {HoverFocused, TextColour::Hover};
    if (state.focused && available[Focused])
        return {Focused, TextColour::Normal};
    if (state.disabled && available[Disabled])
        return {Disabled, TextColour::Disabled};
    if (state.hover && available[Hover])
        return {Hover, TextColour::Hover};
    return {Normal, TextColour::Normal};
}

} // namespace kembo::client
