#include "ui/DialogServices.h"

#include <QCoreApplication>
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

void DialogServices::message(QWidget* parent, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString DialogServices::applicationTitle()
{
    return QCoreApplication::applicationName();
}

} // namespace kembo::client
