#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace kembo::client {

/// What a dialog asks of the desktop: a yes/no question, a message, opening
/// an address in the system's program for it. The defaults are message boxes
/// and the desktop's opener; tests put recorders in their place.
struct DialogServices
{
    std::function<bool(QWidget* owner, const QString& question)> ask;
    std::function<void(QWidget* owner, const QString& message)> tell;
    std::function<void(const QUrl& address)> open;

    /// Message boxes captioned "Kembo" and QDesktopServices.
    static DialogServices desktop();

    /// The yes/no question box of the client, not yet shown: plain text, its
    /// buttons "是" and "否" (Qt's own say "Yes" and "No" in a window that
    /// speaks Chinese); "否" is the default.
    static std::unique_ptr<QMessageBox> questionBox(QWidget* owner, const QString& caption, const QString& question);

    /// A message box (OK only) over `parent`, modal; the text is shown as
    /// plain text, never as markup (portal answers come here).
    static void message(QWidget* parent, const QString& text, const QString& caption);
    /// The caption of message boxes that the texts give none.
    static QString applicationTitle();
};

} // namespace kembo::client
