#include "shell/account/AccountDialog.h"

#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinnedFrame.h"

#include <QPainter>

namespace kembo::client {

namespace {

// The skin's tokens for the inputs of a light body.
const char* const BodyStyle = R"(
QLabel { color: #1C252C; background: transparent; }
QLineEdit, QPlainTextEdit {
  color: #1C252C; background: #FFFFFF; border: 1px solid #CBDBE1; border-radius: 4px;
  padding: 2px 6px; selection-background-color: #FFE0F2; selection-color: #1C252C;
}
QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid #FF0099; }
QCheckBox { color: #1C252C; background: transparent; spacing: 6px; }
QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #5B6B75; border-radius: 3px; background: #FFFFFF; }
QCheckBox::indicator:checked { border: 1px solid #FF0099; background: #FF0099; }
)";

} // namespace

AccountDialog::AccountDialog(const QString& title, QSize size, int dragHeight, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // No picture: the chrome is drawn below, the frame only drags.
    auto* frame = new SkinnedFrame(this, {}, QColor());
    frame->setDragHeight(dragHeight);
    setWindowTitle(title);
    setFixedSize(size);
    setFont(ControlTable::captionFont());
    setStyleSheet(QString::fromUtf8(BodyStyle));
}

void AccountDialog::placeControls(std::span<const ControlSpec> table)
{
    m_controls = ControlTable::place(this, table);
    const ControlSpec close{CloseButton, ControlSpec::Kind::Button, {width() - 22, 7, 14, 14}, {136, 136, 136, 217},
                            "X", "关闭"};
    m_controls.insert(ControlTable::place(this, std::span(&close, 1)));
    onClick(CloseButton, [this] { reject(); });
    // These windows run in exec(): pages started only at their showing
    // would make Qt rebuild the shown window, which then is no longer the
    // application's modal window.
    for (CExplorer* view : findChildren<CExplorer*>())
        view->startPageNow();
}

void AccountDialog::onClick(int id, std::function<void()> handler)
{
    connect(button(id), &QAbstractButton::clicked, this, [handler = std::move(handler)] { handler(); });
}

CMorlenBitmapButton* AccountDialog::button(int id) const
{
    return qobject_cast<CMorlenBitmapButton*>(control(id));
}

CExplorer* AccountDialog::browser(int id) const
{
    return qobject_cast<CExplorer*>(control(id));
}

void AccountDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xF5, 0xF8, 0xFA));
    QLinearGradient chrome(0, 0, 0, TitleHeight);
    chrome.setColorAt(0, QColor(0x2A, 0x39, 0x44));
    chrome.setColorAt(1, QColor(0x1E, 0x2A, 0x33));
    painter.fillRect(QRect(0, 0, width(), TitleHeight), chrome);
    QFont title = font();
    title.setPixelSize(14);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0xF0, 0xF0, 0xF0));
    painter.drawText(QRect(12, 0, width() - 48, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
    painter.setPen(QColor(0x1E, 0x2A, 0x33));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kembo::client
