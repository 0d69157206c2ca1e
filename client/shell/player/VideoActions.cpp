#include "shell/player/VideoActions.h"

#include "browse/RecommendText.h"
#include "browse/SaveAsPlan.h"
#include "shell/player/PanelDialogs.h"
#include "shell/player/SaveAsCopy.h"
#include "shell/player/SaveAsProgress.h"
#include "shell/ShellContext.h"
#include "ui/CExplorer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStandardPaths>

namespace kembo::client {

namespace {

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

VideoActions::VideoActions(ShellContext& context, QWidget* dialogParent)
    : QObject(dialogParent)
    , m_context(context)
    , m_dialogParent(dialogParent)
    , m_lists(context.programFolder, m_recent)
    , m_tracker(EngineCalls(context.engine), m_lists)
    , m_videoLists(m_lists, EngineCalls(context.engine), m_tracker)
{
    m_progressTimer.setInterval(ProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &VideoActions::reportProgress);
    m_progressTimer.start();
    m_videoLists.refillRecent();
}

void VideoActions::setListView(CExplorer* listView)
{
    m_listView = listView;
}

EngineCalls VideoActions::engine() const
{
    return EngineCalls(m_context.engine);
}

PlayerPanelActions::Video VideoActions::currentVideo() const
{
    return {m_current.mediaUrl, m_current.title, m_current.videoid, m_current.type};
}

bool VideoActions::added(VideoLists::Outcome outcome, const char* failedText)
{
    if (outcome == VideoLists::Outcome::Failed)
        showMessage(QString::fromUtf8(failedText));
    return outcome == VideoLists::Outcome::Added;
}

void VideoActions::addToFavourites(const Video& video)
{
    if (added(m_videoLists.addToFavourites({video.mediaUrl, video.caption, video.id, video.type}),
              VideoLists::FavouritesFailedText)
        && m_dialogs)
        m_dialogs->favouriteAdded();
}

void VideoActions::addToDownloadList(const Video& video)
{
    if (!added(m_videoLists.addToDownloadList({video.mediaUrl, video.caption, video.id, video.type}),
               VideoLists::DownloadListFailedText))
        return;
    if (m_dialogs && m_dialogs->downloadListAdded())
        emit downloadListRequested();
}

void VideoActions::stopDownload(const std::string& mediaUrl)
{
    engine().stop(mediaUrl);
}

void VideoActions::recommend(const Video& video)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
    {
        QMessageBox::information(m_dialogParent, QString::fromUtf8(RecommendText::ClipboardBusyCaption),
                                 QString::fromUtf8(RecommendText::ClipboardBusyText));
        return;
    }
    clipboard->setText(qText(RecommendText::build(m_context.endpoints, video.caption, video.id)));
    emit recommendRequested(qText(video.mediaUrl), qText(video.caption), qText(video.id));
}

void VideoActions::saveAs(const Video& video)
{
    m_current.mediaUrl = video.mediaUrl;
    m_current.title = video.caption;
    runSaveAs();
}

void VideoActions::showMessage(const QString& text)
{
    if (m_showMessage)
        m_showMessage(text);
    else
        QMessageBox::information(m_dialogParent, QCoreApplication::applicationName(), text);
}

void VideoActions::runSaveAs()
{
    const SaveAsPlan plan(engine(), m_current.mediaUrl);
    if (plan.verdict() == SaveAsPlan::Verdict::NoExtension)
        return;
    if (plan.verdict() == SaveAsPlan::Verdict::NotFinished)
    {
        showMessage(QString::fromUtf8(SaveAsPlan::NotFinishedText));
        return;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = qText(plan.proposedName(documents.toStdString(), m_current.title));
    // The dialog asks before an existing file is chosen; the copy then still
    // leaves that file as it is.
    const QString chosen = m_chooseSavePath ? m_chooseSavePath(proposed)
                                            : QFileDialog::getSaveFileName(m_dialogParent, QString(), proposed,
                                                                           QStringLiteral("*.*"));
    if (!chosen.isEmpty())
        startCopy(plan.dataPath(), chosen);
}

void VideoActions::startCopy(const std::string& from, const QString& to)
{
    // Owned by this object: its end cancels and joins a copy under way.
    auto* copy = new SaveAsCopy(from, to.toStdString(), this);
    QPointer<SaveAsProgress> progress = new SaveAsProgress(QFileInfo(to).fileName(), m_dialogParent);
    connect(copy, &SaveAsCopy::progressed, progress, &SaveAsProgress::setBytes);
    connect(progress, &QProgressDialog::canceled, copy, &SaveAsCopy::cancel);
    connect(copy, &SaveAsCopy::finished, this, [this, copy, progress, to](bool saved, const QString& error) {
        // Asked first: closing the progress window counts as "取消".
        const bool cancelled = copy->cancelled();
        if (progress)
            progress->close();
        if (!saved && !cancelled)
            showMessage(QStringLiteral("保存失败：%1\n%2").arg(QDir::toNativeSeparators(to), error));
        copy->deleteLater();
        emit saveAsFinished(saved);
    });
    copy->start();
}

void VideoActions::forgetCompletion(const std::string& mediaUrl)
{
    m_tracker.forget(mediaUrl);
}

void VideoActions::forgetAllCompletions()
{
    m_tracker.forgetAll();
}

void VideoActions::reportProgress()
{
    const DownloadTracker::Step step = m_tracker.step(m_context.settings.tipUserAfterDownload != 0);
    for (const DownloadTracker::Progress& progress : step.progress)
    {
        const QString videoid = qText(progress.videoid);
        if (m_listView)
            m_listView->callScriptLater(QStringLiteral("setTitleWithPercent"),
                                        {videoid, QString::number(progress.percent)});
        emit progressReported(videoid, progress.percent);
    }
    for (const DownloadTracker::Finished& finished : step.finished)
    {
        if (m_dialogs)
            m_dialogs->downloadFinished(finished.title, finished.videoid, finished.dataPath);
        emit downloadAnnounced(qText(finished.title), qText(finished.videoid), qText(finished.dataPath));
    }
}

} // namespace kembo::client
