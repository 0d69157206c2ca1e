#include "shell/tips/CDlgDownloadingTip.h"

#include "service/ApplicationProfile.h"

#include <QCheckBox>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec QuitControls[] = {
    {CDlgDownloadingTip::OkButton, Kind::Caption, {70, 128, 51, 21}, {171, 196, 196, 264}, "确定", ""},
    {CDlgDownloadingTip::CancelButton, Kind::Caption, {160, 128, 51, 21}, {171, 196, 196, 264}, "取消", ""},
    {CDlgDownloadingTip::CloseButton, Kind::Button, {248, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
};

// 67 x 10 dialog units of the 8-point dialog font.
const QRect DoNotAskPlace(63, 90, 100, 16);

} // namespace

CDlgDownloadingTip::CDlgDownloadingTip(QWidget* owner)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {269, 163}, QuitControls, 30)
{
    setWindowTitle(QStringLiteral("退出 Kembo"));
    auto* box = new QCheckBox(QStringLiteral("下次不提示"), this);
    box->setObjectName(QString::number(DoNotAskBox));
    box->setGeometry(DoNotAskPlace);
    drawOnPicture(box);
    onClick(OkButton, &CDlgDownloadingTip::confirm);
    onClick(CancelButton, &QDialog::reject);
    onClick(CloseButton, &QDialog::reject);
    centreOnScreen();
}

QCheckBox* CDlgDownloadingTip::doNotAskBox() const
{
    return findChild<QCheckBox*>(QString::number(DoNotAskBox));
}

void CDlgDownloadingTip::confirm()
{
    ApplicationProfile::setCloseAnyhow(doNotAskBox()->isChecked() ? 1 : 0);
    accept();
}

} // namespace kembo::client
