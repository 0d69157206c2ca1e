#include "shell/mainwindow/CAboutDlg.h"

#include <QLabel>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(340, 200);
constexpr int DragHeight = 30;

const ControlSpec AboutControls[] = {
    {1, ControlSpec::Kind::Caption, {266, 163, 60, 22}, {171, 196, 196, 264}, "确定", ""},
    {1009, ControlSpec::Kind::Button, {315, 7, 16, 16}, {136, 136, 136, 217}, "X", "关闭"},
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : BitmapDialog(parent, Qt::Dialog, BackgroundBitmap, FallbackSize, AboutControls, DragHeight)
{
    setWindowTitle(QStringLiteral("关于 Kembo"));
    onClick(1, &QDialog::accept);
    onClick(1009, &QDialog::reject);

    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/bitmaps/icon-48.png")).pixmap(48, 48));
    icon->setGeometry(24, 56, 48, 48);
    auto* version = new QLabel(QString::fromLatin1(VersionText), this);
    QFont font = ControlTable::captionFont();
    font.setPixelSize(14);
    font.setBold(true);
    version->setFont(font);
    version->setStyleSheet(QStringLiteral("color: #1C252C; background: transparent;"));
    version->setGeometry(88, 64, 220, 32);
    centreOnScreen();
}

} // namespace kembo::client
