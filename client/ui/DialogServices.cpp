#include "ui/DialogServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace kembo::client {

DialogServices DialogServices::desktop()
{
    const QString caption = QStringLiteral("Kembo");
    return {
        [caption](QWidget* owner, const QString& question) {
            return questionBox(owner, caption, question)->exec() == QMessageBox::Yes;
        },
        [caption](QWidget* owner, const QString& message) { QMessageBox::information(owner, caption, message); },
        [](const QUrl& address) { QDesktopServices::openUrl(address); },
    };
}

std::unique_ptr<QMessageBox> DialogServices::questionBox(QWidget* owner, const QString& caption,
                                                        const QString& question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, question,
                                             QMessageBox::Yes | QMessageBox::No, owner);
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
    box->button(QMessageBox::No)->setText(QStringLiteral("否"));
    box->setDefaultButton(QMessageBox::No);
    return box;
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
