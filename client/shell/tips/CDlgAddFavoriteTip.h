#pragma once

#include "ui/BitmapDialog.h"

#include <functional>

namespace kembo::client {

/// Said after a video went into the favourites (the message is part of
/// picture 189). "收藏夹" lets the main window show the favourites first and
/// then closes the tip. Run modally; the result is not used.
class CDlgAddFavoriteTip : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 189;
    enum Control
    {
        OkButton = 1,
        CloseButton = 2,
        FavouritesButton = 1035
    };

    /// `showFavourites` runs the main window's favourites button and returns
    /// when it has been handled.
    CDlgAddFavoriteTip(QWidget* owner, std::function<void()> showFavourites);

private:
    std::function<void()> m_showFavourites;
};

} // namespace kembo::client
