#include "shell/mainwindow/CAboutDlg.h"

#include "ui/ControlTable.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(340, 200);

const ControlSpec AboutControls[] = {
    {1, ControlSpec::Kind::Caption, {266, 163, 60, 22}, {171, 196, 196, 264}, "确定", ""},
    {1009, ControlSpec::Kind::Button, {315, 7, 16, 16}, {136, 136, 136, 217}, "X", "关闭"},
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , m_background(SkinLibrary::bitmap(BackgroundBitmap))
{
    setWindowTitle(QStringLiteral("关于 Kembo"));
    setFixedSize(m_background.isNull() ? FallbackSize : m_background.size());
    const auto controls = ControlTable::place(this, AboutControls);
    connect(static_cast<QAbstractButton*>(controls.value(1)), &QAbstractButton::clicked, this, &QDialog::accept);
    connect(static_cast<QAbstractButton*>(controls.value(1009)), &QAbstractButton::clicked, this, &QDialog::reject);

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

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0x1E, 0x2A, 0x33));
    else
        painter.drawPixmap(0, 0, m_background);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    m_dragger.press(this, event, QRect(0, 0, width(), 30));
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.move(this, event);
}

} // namespace kembo::client
