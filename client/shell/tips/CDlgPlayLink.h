#pragma once

#include "ui/BitmapDialog.h"

#include <QString>

class QPlainTextEdit;

namespace kembo::client {

/// The question before a web page's link to another host plays: picture 545
/// with the question "播放来自 <host> 的视频？" written over it as plain text
/// (a host is never markup), wrapped anywhere so that a long host is never
/// cut. "播放" accepts; "取消" and "X" reject. Opened window-modal over its
/// owner without blocking (`open`), deleted when closed.
/// User-interface thread only.
class CDlgPlayLink : public BitmapDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 545;
    enum Control
    {
        PlayButton = 1,
        CancelButton = 2,
        CloseButton = 1009
    };

    CDlgPlayLink(QWidget* owner, const QString& question);

    /// The question as shown.
    QString question() const;

private:
    QPlainTextEdit* m_question;
};

} // namespace kembo::client
