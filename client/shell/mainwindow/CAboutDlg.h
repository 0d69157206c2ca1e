#pragma once

#include <QDialog>
#include <QPixmap>

#include "ui/WindowDragger.h"

namespace kembo::client {

/// "Kembo Version 1.0": background picture 192 of the resource file, the
/// program icon, an OK button and a close button; a press in the top 30
/// pixels drags it. User-interface thread only.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 192;
    static constexpr const char* VersionText = "Kembo Version 1.0";

    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap m_background;
    WindowDragger m_dragger;
};

} // namespace kembo::client
