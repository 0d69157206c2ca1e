#pragma once

#include <QWidget>

#include <string>

namespace kembo::client {

class CExplorer;

/// The waiting overlay: a child of the main window over the list view while
/// a list loads, showing "XML/Waiting.htm" (loaded once, when created).
/// A navigation error shows no error page. User-interface thread only.
class CDlgShowWaiting : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Resource = 311;
    static constexpr int Browser = 1086;
    static constexpr const char* Page = "XML/Waiting.htm";

    CDlgShowWaiting(const std::string& programFolder, QWidget* parent);

    CExplorer* browser() const { return m_browser; }

private:
    CExplorer* m_browser;
};

} // namespace kembo::client
