#pragma once

#include "ui/WindowDragger.h"

#include <QDialog>
#include <QPixmap>

namespace kembo::client {

class CMorlenBitmapButton;

/// The confirmation after a recommendation went to the clipboard: picture
/// 247 carries the message, "确定" (1) ends with OK and "X" (2) with cancel;
/// the caller does not look at the result. Drags by its top 20 pixels.
/// User-interface thread only.
class CDlgRecommendToFriend : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 247;

    explicit CDlgRecommendToFriend(QWidget* parent = nullptr);

    CMorlenBitmapButton* okButton() const { return m_ok; }
    CMorlenBitmapButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap m_background;
    CMorlenBitmapButton* m_ok;
    CMorlenBitmapButton* m_close;
    WindowDragger m_dragger;
};

} // namespace kembo::client
