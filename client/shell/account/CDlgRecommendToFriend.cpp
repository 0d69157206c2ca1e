#include "shell/account/CDlgRecommendToFriend.h"

#include "ui/CMorlenBitmapButton.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(236, 143);

} // namespace

CDlgRecommendToFriend::CDlgRecommendToFriend(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_background(SkinLibrary::bitmap(BackgroundBitmap)),
      m_ok(new CMorlenBitmapButton(this)), m_close(new CMorlenBitmapButton(this))
{
    setWindowTitle(QStringLiteral("推荐给好友"));
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setText(QStringLiteral("确定"));
    m_ok->setFallbackSize({51, 21});
    m_ok->setBitmaps(171, 196, 196, 264);
    m_ok->setTextStyle(Qt::black, Qt::black, QColor(196, 196, 196), ControlTable::captionFont(), 0, 0, true);
    m_ok->attach(151, 112);
    m_close->setObjectName(QStringLiteral("2"));
    m_close->setText(QStringLiteral("X"));
    m_close->setFallbackSize({14, 14});
    m_close->setBitmaps(136, 136, 136, 217);
    m_close->attach(215, 7);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    setFixedSize(m_background.isNull() ? FallbackSize : m_background.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void CDlgRecommendToFriend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_background.isNull())
        painter.fillRect(rect(), QColor(0xF5, 0xF8, 0xFA));
    else
        painter.drawPixmap(0, 0, m_background);
}

void CDlgRecommendToFriend::mousePressEvent(QMouseEvent* event)
{
    m_dragger.press(this, event, QRect(0, 0, width(), 20));
}

void CDlgRecommendToFriend::mouseMoveEvent(QMouseEvent* event)
{
    m_dragger.move(this, event);
}

} // namespace kembo::client
