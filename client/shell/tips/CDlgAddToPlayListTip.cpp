#include "shell/tips/CDlgAddToPlayListTip.h"

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec PlayListTipControls[] = {
    {CDlgAddToPlayListTip::CloseButton, Kind::Button, {176, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgAddToPlayListTip::ViewListButton, Kind::Caption, {30, 85, 72, 21}, {193, 290, 290, 291}, "查看列表", ""},
    {CDlgAddToPlayListTip::OkButton, Kind::Caption, {120, 85, 51, 21}, {171, 196, 196, 264}, "确定", ""},
};

} // namespace

CDlgAddToPlayListTip::CDlgAddToPlayListTip(QWidget* owner)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {197, 123}, PlayListTipControls, 30)
{
    setWindowTitle(QStringLiteral("下载列表"));
    onClick(ViewListButton, &QDialog::accept);
    onClick(OkButton, &QDialog::reject);
    onClick(CloseButton, &QDialog::reject);
    centreOnScreen();
}

} // namespace kembo::client
