#pragma once

#include "ui/BitmapDialog.h"

class QCheckBox;

namespace kembo::client {

/// The quit confirmation the main window's Close command asks (the question
/// is part of picture 263). "确定" stores whether "下次不提示" is ticked as
/// "CloseAnyhow" of section "Tip" in the application profile and accepts;
/// "取消" and "X" store nothing. Run modally.
class CDlgDownloadingTip : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 263;
    enum Control
    {
        OkButton = 1,
        CancelButton = 2,
        CloseButton = 1009,
        DoNotAskBox = 1078
    };

    explicit CDlgDownloadingTip(QWidget* owner);

    QCheckBox* doNotAskBox() const;

private:
    void confirm();
};

} // namespace kembo::client
