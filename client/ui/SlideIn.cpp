#include "ui/SlideIn.h"

namespace kembo::client {

QRect SlideIn::restingPlace(const QRect& workArea, QSize popup)
{
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    return QRect(right - popup.width() - 3, bottom - 113, popup.width(), popup.height());
}

SlideIn::SlideIn(const QRect& workArea, const QRect& restingPlace)
    : m_x(restingPlace.x() - 8)
    , m_bottom(workArea.y() + workArea.height() - 8)
    , m_width(restingPlace.width())
    , m_fullHeight(restingPlace.height())
{
}

QRect SlideIn::frame(int n) const
{
    const int height = StepPixels * n;
    return QRect(m_x, m_bottom - height, m_width, height);
}

} // namespace kembo::client
