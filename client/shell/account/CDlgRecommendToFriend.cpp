#include "shell/account/CDlgRecommendToFriend.h"

#include "ui/CMorlenBitmapButton.h"

#include <QGuiApplication>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(236, 143);
constexpr int DragHeight = 20;
constexpr int OkButton = 1;
constexpr int CloseButton = 2;

const ControlSpec RecommendControls[] = {
    {OkButton, ControlSpec::Kind::Caption, {151, 112, 51, 21}, {171, 196, 196, 264}, "确定", ""},
    {CloseButton, ControlSpec::Kind::Button, {215, 7, 14, 14}, {136, 136, 136, 217}, "X", ""},
};

} // namespace

CDlgRecommendToFriend::CDlgRecommendToFriend(QWidget* parent)
    : BitmapDialog(parent, Qt::Dialog, BackgroundBitmap, FallbackSize, RecommendControls, DragHeight)
{
    setWindowTitle(QStringLiteral("推荐给好友"));
    onClick(OkButton, &QDialog::accept);
    onClick(CloseButton, &QDialog::reject);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CMorlenBitmapButton* CDlgRecommendToFriend::okButton() const
{
    return qobject_cast<CMorlenBitmapButton*>(control(OkButton));
}

CMorlenBitmapButton* CDlgRecommendToFriend::closeButton() const
{
    return qobject_cast<CMorlenBitmapButton*>(control(CloseButton));
}

} // namespace kembo::client
