#include "browse/PagingState.h"

#include <cstdio>

namespace kembo::client {

std::string PagingState::label() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d ", m_current, m_count);
    return text;
}

void PagingState::startList(bool book)
{
    m_current = 1;
    m_book = book;
}

void PagingState::resetToSinglePage()
{
    m_current = 1;
    m_count = 1;
}

bool PagingState::turn(Button button)
{
    int target = m_current;
    switch (button)
    {
    case Button::First:
        target = 1;
        break;
    case Button::Previous:
        target = m_current - 1;
        break;
    case Button::Next:
        target = m_current + 1;
        break;
    case Button::Last:
        target = m_count;
        break;
    }
    // 首页/上一页 do nothing on page 1, 下一页/尾页 on the last page; a page
    // beyond the count (a shorter list finished later) counts as the last.
    const bool atFirst = m_current <= 1;
    const bool atLast = m_current >= m_count;
    if (((button == Button::First || button == Button::Previous) && atFirst) ||
        ((button == Button::Next || button == Button::Last) && atLast))
        return false;
    m_current = target;
    return true;
}

} // namespace kembo::client
