#pragma once

#include <QString>
#include <QUrl>

#include <functional>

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
};

} // namespace kembo::client
