#pragma once

#include "ui/BitmapDialog.h"

namespace kembo::client {

class CMorlenBitmapButton;

/// The confirmation after a recommendation went to the clipboard: picture
/// 247 carries the message, "确定" (1) ends with OK and "X" (2) with cancel;
/// the caller does not look at the result. Drags by its top 20 pixels.
/// User-interface thread only.
class CDlgRecommendToFriend : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 247;

    explicit CDlgRecommendToFriend(QWidget* parent = nullptr);

    CMorlenBitmapButton* okButton() const;
    CMorlenBitmapButton* closeButton() const;
};

} // namespace kembo::client
