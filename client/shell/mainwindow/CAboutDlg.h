#pragma once

#include "ui/BitmapDialog.h"

namespace kembo::client {

/// "Kembo Version 1.0": background picture 192 of the resource file, the
/// program icon, an OK button and a close button; a press in the top 30
/// pixels drags it. User-interface thread only.
class CAboutDlg : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 192;
    static constexpr const char* VersionText = "Kembo Version 1.0";

    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace kembo::client
