#pragma once

#include <string>

namespace kembo::client {

/// The list view's paging: current page, page count and the layout of the
/// last started load. Both numbers are 1 until a list has loaded; a local
/// view (download list, favourites) sets them back to 1, which turns every
/// paging button into a no-op until the next fetched list.
/// Plain value; user-interface thread.
class PagingState
{
public:
    enum class Button
    {
        First,    ///< 1120 "首页"
        Previous, ///< 1121 "上一页"
        Next,     ///< 1122 "下一页"
        Last      ///< 1123 "尾页"
    };

    int currentPage() const { return m_current; }
    int pageCount() const { return m_count; }
    bool bookLayout() const { return m_book; }

    /// "%d/%d " of the page label: current page, page count, a space.
    std::string label() const;

    /// A new list starts on page 1 in the given layout.
    void startList(bool book);
    /// A fetched answer's page count (only counts above 0 arrive here).
    void setPageCount(int count) { m_count = count; }
    /// The download list and favourites views.
    void resetToSinglePage();

    /// Moves as the button says; false (and nothing changed) when the
    /// button has nowhere to go, in which case no request is made.
    bool turn(Button button);

private:
    int m_current = 1;
    int m_count = 1;
    bool m_book = false;
};

} // namespace kembo::client
