#pragma once

#include "ui/BitmapDialog.h"

namespace kembo::client {

/// Said after a video went into the download list (the message is part of
/// picture 161). Run modally: Accepted only when left by "查看列表", after
/// which the caller shows the download list; "确定" and "X" just close it.
class CDlgAddToPlayListTip : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 161;
    enum Control
    {
        OkButton = 1,
        CloseButton = 2,
        ViewListButton = 1044
    };

    explicit CDlgAddToPlayListTip(QWidget* owner);
};

} // namespace kembo::client
