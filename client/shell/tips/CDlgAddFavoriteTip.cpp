#include "shell/tips/CDlgAddFavoriteTip.h"

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec FavouriteTipControls[] = {
    {CDlgAddFavoriteTip::OkButton, Kind::Caption, {115, 85, 51, 21}, {171, 196, 196, 264}, "确定", ""},
    {CDlgAddFavoriteTip::CloseButton, Kind::Button, {176, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgAddFavoriteTip::FavouritesButton, Kind::Caption, {40, 85, 51, 21}, {171, 196, 196, 264}, "收藏夹", ""},
};

} // namespace

CDlgAddFavoriteTip::CDlgAddFavoriteTip(QWidget* owner, std::function<void()> showFavourites)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {197, 123}, FavouriteTipControls, 0)
    , m_showFavourites(std::move(showFavourites))
{
    setWindowTitle(QStringLiteral("收藏"));
    onClick(OkButton, &QDialog::accept);
    onClick(CloseButton, &QDialog::reject);
    onClick(FavouritesButton, [this] {
        if (m_showFavourites)
            m_showFavourites();
        reject();
    });
    centreOnScreen();
}

} // namespace kembo::client
