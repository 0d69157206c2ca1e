#include "browse/DisplayLayout.h"

namespace kembo::client {

namespace {

struct Placement
{
    int id;
    DisplayLayout::Box complete;
    DisplayLayout::Box compact;
};

// Transport, seek bar, volume, status and time move 3 pixels right in the
// compact mode; the caption buttons gather at the compact strip's right end;
// the browsers move out of the visible part.
constexpr Placement Placements[] = {
    {1004, {514, 7, 0, 0}, {359, 7, 0, 0}},
    {1006, {530, 7, 0, 0}, {375, 7, 0, 0}},
    {1009, {546, 7, 0, 0}, {391, 7, 0, 0}},
    {1012, {489, 7, 0, 0}, {334, 7, 0, 0}},
    {1065, {22, 383, 0, 0}, {25, 383, 0, 0}},
    {1067, {58, 386, 0, 0}, {61, 386, 0, 0}},
    {1073, {86, 386, 0, 0}, {89, 386, 0, 0}},
    {1072, {112, 386, 0, 0}, {115, 386, 0, 0}},
    {1068, {162, 386, 0, 0}, {165, 386, 0, 0}},
    {1069, {364, 386, 0, 0}, {367, 386, 0, 0}},
    {1116, {190, 385, 75, 24}, {193, 385, 75, 24}},
    {1117, {58, 365, 299, 11}, {61, 365, 299, 11}},
    {1070, {32, 344, 268, 14}, {35, 344, 268, 14}},
    {1071, {300, 344, 81, 14}, {303, 344, 81, 14}},
    {1074, {277, 34, 109, 22}, {277, 34, 109, 22}},
    {1038, {17, 58, 376, 280}, {20, 58, 376, 280}},
    {1082, {17, 58, 376, 280}, {20, 58, 376, 280}},
    {DisplayLayout::FlashId, {15, 56, 381, 361}, {18, 56, 381, 361}},
    {1018, {402, 88, 154, 422}, {502, 88, 154, 422}},
    {1052, {23, 423, 364, 46}, {23, 523, 364, 46}},
};

} // namespace

DisplayLayout::Region DisplayLayout::mainWindowRegion(Mode mode, int compactWidth, int compactHeight)
{
    if (mode == Mode::Complete)
        return {{0, 0, MainWidth, MainHeight}, 0};
    return {{PanelLeft, 0, compactWidth, compactHeight}, 12};
}

std::optional<DisplayLayout::Box> DisplayLayout::place(Mode mode, int controlId)
{
    for (const Placement& placement : Placements)
    {
        if (placement.id == controlId)
            return mode == Mode::Complete ? placement.complete : placement.compact;
    }
    return std::nullopt;
}

} // namespace kembo::client
