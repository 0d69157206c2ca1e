#include "ui/DialogServices.h"

#include <QDesktopServices>
#include <QMessageBox>

namespace kembo::client {

DialogServices DialogServices::desktop()
{
    const QString caption = QStringLiteral("Kembo");
    return {
        [caption](QWidget* owner, const QString& question) {
            return QMessageBox::question(owner, caption, question) == QMessageBox::Yes;
        },
        [caption](QWidget* owner, const QString& message) { QMessageBox::information(owner, caption, message); },
        [](const QUrl& address) { QDesktopServices::openUrl(address); },
    };
}

} // namespace kembo::client
