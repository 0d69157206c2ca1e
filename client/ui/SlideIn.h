#pragma once

#include <QRect>
#include <QSize>

namespace kembo::client {

/// Where the focus popup rests and how it slides in: it grows upwards from
/// the bottom edge of the work area in steps of 3 pixels, one step every
/// 20 ms, starting 8 pixels above the bottom edge and 8 pixels left of its
/// resting place, until it has its full height.
///
/// A plain value; any thread. The window drives it with a timer.
class SlideIn
{
public:
    static constexpr int StepPixels = 3;
    static constexpr int StepMs = 20;

    /// The popup's place before it slides: right edge 3 pixels inside the
    /// work area, top 113 pixels above its bottom.
    static QRect restingPlace(const QRect& workArea, QSize popup);

    SlideIn(const QRect& workArea, const QRect& restingPlace);

    /// Number of frames: heights 0, 3, 6, ... up to the full height.
    int frames() const { return m_fullHeight / StepPixels + 1; }

    /// Frame `n` (0-based) of the slide.
    QRect frame(int n) const;

private:
    int m_x;
    int m_bottom;
    int m_width;
    int m_fullHeight;
};

} // namespace kembo::client
