#include "ui/CMorlenPropertySheet.h"

#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QPainterPath>
#include <QRegion>
#include <QStackedWidget>

namespace kembo::client {

namespace {

const QColor Grey(196, 196, 196);
constexpr QSize FallbackBackground(390, 400);

} // namespace

CMorlenPropertySheet::CMorlenPropertySheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
    , m_pages(new QStackedWidget(this))
    , m_selectPage(selectPage)
{
    setWindowTitle(caption);
    setStyleSheet(QStringLiteral("QLabel { color: rgb(240, 240, 240); background: transparent; }"));
    auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0x1E, 0x2A, 0x33));
    frame->setDragHeight(20);
    const QSize area = frame->sizeOr(FallbackBackground);
    const int w = area.width();
    const int h = area.height();
    setFixedSize(w + 6, h + 6);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(3, 3, w + 2, h), 7.5, 7.5);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_pages->setGeometry(3, 30, w, 330);
    m_cancel = makeButton(Cancel, QStringLiteral("取消"), QRect(329, 369, 51, 21));
    m_back = makeButton(Back, QStringLiteral("上一步"), QRect(206, 369, 51, 21));
    m_next = makeButton(Next, QStringLiteral("下一步"), QRect(267, 369, 51, 21));
    m_finish = makeButton(Finish, QStringLiteral("完成"), QRect(329, 369, 51, 21));
    m_back->setEnabled(false);
    m_finish->hide();
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_finish, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_back, &QAbstractButton::clicked, this, [this] { go(-1); });
    connect(m_next, &QAbstractButton::clicked, this, [this] {
        if (!m_nextHandler || m_nextHandler(m_pages->currentIndex()))
            go(+1);
    });
}

CMorlenBitmapButton* CMorlenPropertySheet::makeButton(ButtonId id, const QString& caption, const QRect& rect)
{
    auto* button = new CMorlenBitmapButton(this);
    button->setObjectName(QString::number(id));
    button->setText(caption);
    button->setFallbackSize(rect.size());
    button->setBitmaps(171, 196, 196, 264);
    QFont font = this->font();
    font.setPixelSize(12);
    button->setTextStyle(Qt::black, Qt::black, Grey, font, 0, 0, true);
    button->attach(rect.x(), rect.y());
    return button;
}

void CMorlenPropertySheet::addPage(QWidget* page)
{
    m_pages->addWidget(page);
}

int CMorlenPropertySheet::currentPage() const
{
    return m_pages->currentIndex();
}

CMorlenBitmapButton* CMorlenPropertySheet::button(ButtonId id) const
{
    switch (id)
    {
    case Cancel:
        return m_cancel;
    case Back:
        return m_back;
    case Next:
        return m_next;
    case Finish:
        return m_finish;
    }
    return nullptr;
}

void CMorlenPropertySheet::go(int step)
{
    const int target = m_pages->currentIndex() + step;
    if (target < 0 || target >= m_pages->count())
        return;
    m_pages->setCurrentIndex(target);
    emit pageChanged(target);
}

void CMorlenPropertySheet::setButtonState(int code, int argument)
{
    update();
    switch (code)
    {
    case 0:
        m_back->hide();
        m_finish->hide();
        break;
    case 1:
        m_back->setEnabled(true);
        m_back->show();
        m_next->show();
        m_finish->hide();
        break;
    case 2:
        m_back->hide();
        m_next->hide();
        m_cancel->hide();
        m_finish->show();
        break;
    case 3:
    {
        // The button draws its disabled colour only with a disabled picture,
        // which these buttons have not: the caption itself turns grey.
        const QColor caption = argument == 1 ? QColor(Qt::black) : Grey;
        QFont font = this->font();
        font.setPixelSize(12);
        m_next->setTextStyle(caption, caption, Grey, font, 0, 0, true);
        m_next->setEnabled(argument == 1);
        m_next->update();
        break;
    }
    default:
        break;
    }
}

void CMorlenPropertySheet::showEvent(QShowEvent* event)
{
    if (m_selectPage >= 0 && m_selectPage < m_pages->count())
        m_pages->setCurrentIndex(m_selectPage);
    QDialog::showEvent(event);
}

} // namespace kembo::client
