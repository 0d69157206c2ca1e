#include "shell/tips/CDlgOpenUrl.h"

#include <QLineEdit>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec OpenUrlControls[] = {
    {CDlgOpenUrl::AddressEdit, Kind::Edit, {78, 65, 216, 21}, {}, "", ""},
    {CDlgOpenUrl::OkButton, Kind::Caption, {141, 110, 40, 21}, {195, 288, 288, 289}, "确定", ""},
    {CDlgOpenUrl::CancelButton, Kind::Caption, {228, 110, 40, 21}, {195, 288, 288, 289}, "取消", ""},
};

} // namespace

CDlgOpenUrl::CDlgOpenUrl(QWidget* owner)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {310, 145}, OpenUrlControls, 20)
{
    setWindowTitle(QStringLiteral("打开网址"));
    QLineEdit* edit = addressEdit();
    // The picture draws the edit's well; the text sits in it.
    edit->setFrame(false);
    edit->setFont(ControlTable::captionFont());
    edit->setStyleSheet(QStringLiteral("color: #1C252C; background: transparent; padding: 0 4px;"));
    connect(edit, &QLineEdit::returnPressed, this, &CDlgOpenUrl::confirm);
    onClick(OkButton, &CDlgOpenUrl::confirm);
    onClick(CancelButton, &QDialog::reject);
    edit->setFocus();
    centreOnScreen();
}

QLineEdit* CDlgOpenUrl::addressEdit() const
{
    return qobject_cast<QLineEdit*>(control(AddressEdit));
}

void CDlgOpenUrl::confirm()
{
    m_address = addressEdit()->text();
    accept();
}

} // namespace kembo::client
