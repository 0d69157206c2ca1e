#include "browse/RecentText.h"

namespace kembo::client {

std::string RecentText::text() const
{
    std::lock_guard lock(m_mutex);
    return m_text;
}

void RecentText::replace(std::string text)
{
    std::lock_guard lock(m_mutex);
    m_text = std::move(text);
}

} // namespace kembo::client
