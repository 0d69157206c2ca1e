#pragma once

#include "shell/ShellContext.h"

#include <QDialog>

class QLineEdit;

namespace kembo::client {

class CExplorer;
class CMorlenBitmapButton;

/// The subscription settings: the keyword edit (1059) with "添加" (1058) and
/// Enter, the keyword page "XML/subscribeKeywords.htm" in browser 1050 whose
/// delete command arrives as a new window (NewWindow3), and "X" (1009).
/// Everything is saved at once in "XML/subscribeKeywords.xml"; after each
/// change the page is drawn again (never the bare keyword document).
/// User-interface thread only.
class CDlgSubscribeSetup : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 249;
    static constexpr const char* KeywordPage = "XML/subscribeKeywords.htm";

    enum Control
    {
        CloseButton = 1009,
        KeywordBrowser = 1050,
        AddButton = 1058,
        KeywordEdit = 1059
    };

    explicit CDlgSubscribeSetup(ShellContext& context, QWidget* parent = nullptr);

    QLineEdit* keywordEdit() const { return m_edit; }
    CMorlenBitmapButton* addButton() const { return m_add; }
    CMorlenBitmapButton* closeButton() const { return m_close; }
    CExplorer* keywordBrowser() const { return m_browser; }

    void addCommand();
    /// A command of the keyword page, decoded once.
    void pageCommand(const std::string& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    ShellContext& m_context;
    QLineEdit* m_edit;
    CMorlenBitmapButton* m_add;
    CMorlenBitmapButton* m_close;
    CExplorer* m_browser;
};

} // namespace kembo::client
