#include "shell/tips/MainWindowDialogs.h"

#include "shell/tips/CDlgAddFavoriteTip.h"
#include "shell/tips/CDlgAddToPlayListTip.h"
#include "shell/tips/CDlgBufferingList.h"
#include "shell/tips/CDlgDownloadFinished.h"
#include "shell/tips/CDlgDownloadingTip.h"
#include "shell/tips/CDlgOpenUrl.h"
#include "shell/mainwindow/CKemboDlg.h"
#include "browse/ListDocuments.h"
#include "service/AtomicFile.h"
#include "service/BrokenFileNotice.h"
#include "ui/CMorlenBitmapButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

namespace kembo::client {

MainWindowDialogs::MainWindowDialogs(CKemboDlg& window, ShellContext& context)
    : m_window(window)
    , m_context(context)
    , m_finishedTip(new CDlgDownloadFinished(&window, context))
{
    connect(m_finishedTip, &CDlgDownloadFinished::playRequested, &m_window, &CKemboDlg::playRequested);
    m_window.setQuitConfirmation([this] { return confirmQuit(); });
    connect(&m_window, &CKemboDlg::bufferingListRequested, this, &MainWindowDialogs::showBufferingList);
    BrokenFileNotice::setListener([this](const std::string& path, const std::string& keptAs) {
        const QString broken = QString::fromStdString(path);
        const QString kept = QString::fromStdString(keptAs);
        QMetaObject::invokeMethod(this, [this, broken, kept] { tellBrokenFile(broken, kept); }, Qt::QueuedConnection);
    });
}

MainWindowDialogs::~MainWindowDialogs()
{
    BrokenFileNotice::setListener({});
    m_window.setQuitConfirmation({});
    delete m_finishedTip;
}

CDlgDownloadFinished* MainWindowDialogs::downloadFinishedTip() const
{
    return m_finishedTip;
}

void MainWindowDialogs::favouriteAdded()
{
    // The main window's own favourites button, handled before the tip closes.
    CDlgAddFavoriteTip tip(&m_window, [this] { m_window.button(CKemboDlg::FavouritesButton)->click(); });
    tip.exec();
}

bool MainWindowDialogs::downloadListAdded()
{
    CDlgAddToPlayListTip tip(&m_window);
    return tip.exec() == QDialog::Accepted;
}

void MainWindowDialogs::downloadFinished(const std::string& title, const std::string& videoId,
                                         const std::string& dataPath)
{
    if (!m_finishedTip)
        return;
    m_finishedTip->setVideo(QString::fromStdString(title), QString::fromStdString(videoId),
                            QString::fromStdString(dataPath));
    m_finishedTip->showTip();
}

std::optional<std::string> MainWindowDialogs::askAddress()
{
    CDlgOpenUrl dialog(&m_window);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.address().toStdString();
}

void MainWindowDialogs::tellBrokenFile(const QString& path, const QString& keptAs)
{
    // Not modal: it may come from a worker's list at any moment.
    auto* box = new QMessageBox(QMessageBox::Warning, QCoreApplication::applicationName(),
                                QStringLiteral("文件“%1”已损坏，无法读取。\n原文件已保存为“%2”，程序已新建了这个文件。")
                                    .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(keptAs)),
                                QMessageBox::Ok, &m_window);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("brokenFileNotice"));
    box->show();
    emit brokenFileTold(path);
}

bool MainWindowDialogs::confirmQuit()
{
    CDlgDownloadingTip tip(&m_window);
    return tip.exec() == QDialog::Accepted;
}

void MainWindowDialogs::showBufferingList()
{
    RecentText fromFile;
    if (!m_recent)
    {
        std::string text;
        if (AtomicFile::read(m_context.programFolder + ListDocuments::RecentList, text))
            fromFile.replace(text);
    }
    CDlgBufferingList window(&m_window, m_context, m_recent ? *m_recent : fromFile);
    window.exec();
}

} // namespace kembo::client
