#pragma once

#include <QDialog>

#include <functional>

class QStackedWidget;

namespace kembo::client {

class CMorlenBitmapButton;

/// The wizard sheet of the registration wizard: caption-less, rounded, drawn
/// on background picture 190 of the resource file, with four skinned buttons
/// "上一步", "下一步", "取消" and "完成". Pages are plain widgets shown one at
/// a time; "上一步" and "下一步" move between them, "完成" accepts, "取消"
/// rejects. Pages set the buttons' state through `setButtonState`.
/// User-interface thread only.
class CMorlenPropertySheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 190;
    enum ButtonId
    {
        Cancel = 2,
        Back = 12323,
        Next = 12324,
        Finish = 12325
    };

    CMorlenPropertySheet(const QString& caption, QWidget* parent = nullptr, int selectPage = 0);

    void addPage(QWidget* page);
    int currentPage() const;

    /// Asked before "下一步" leaves page `index`; false keeps the page (the
    /// handler may move on later with `goNext`). Without a handler the
    /// sheet always moves on.
    void setNextHandler(std::function<bool(int index)> handler) { m_nextHandler = std::move(handler); }
    /// Moves to the next page without asking.
    void goNext() { go(+1); }
    CMorlenBitmapButton* button(ButtonId id) const;

public slots:
    /// 0: hide back and finish; 1: show back (enabled) and next, hide
    /// finish; 2: hide back, next and cancel, show finish; 3: `argument` 1
    /// enables next with black text, anything else disables it with grey
    /// text. Other codes change nothing.
    void setButtonState(int code, int argument = 0);

signals:
    void pageChanged(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    CMorlenBitmapButton* makeButton(ButtonId id, const QString& caption, const QRect& rect);
    void go(int step);

    QStackedWidget* m_pages;
    CMorlenBitmapButton* m_cancel;
    CMorlenBitmapButton* m_back;
    CMorlenBitmapButton* m_next;
    CMorlenBitmapButton* m_finish;
    int m_selectPage;
    std::function<bool(int)> m_nextHandler;
};

} // namespace kembo::client
