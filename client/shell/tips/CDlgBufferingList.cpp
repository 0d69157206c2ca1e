#include "shell/tips/CDlgBufferingList.h"

#include "Idownload.h"
#include "browse/CommandUrl.h"
#include "codec/Codec.h"
#include "com/Bstr.h"
#include "ui/CExplorer.h"

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec BufferingControls[] = {
    {CDlgBufferingList::StopButton, Kind::Caption, {32, 45, 72, 21}, {193, 290, 290, 291}, "停止缓冲", ""},
    {CDlgBufferingList::StopAllButton, Kind::Caption, {110, 45, 72, 21}, {193, 290, 290, 291}, "全部停止", ""},
    {CDlgBufferingList::RemoveButton, Kind::Caption, {188, 45, 40, 21}, {195, 288, 288, 289}, "删除", ""},
    {CDlgBufferingList::RemoveAllButton, Kind::Caption, {233, 45, 72, 21}, {193, 290, 290, 291}, "全部删除", ""},
    {CDlgBufferingList::CloseButton, Kind::Button, {377, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgBufferingList::ListBrowser, Kind::Browser, {30, 108, 338, 350}, {}, "", ""},
    {CDlgBufferingList::CommandBrowser, Kind::Browser, {0, 0, 1, 1}, {}, "", ""},
};

} // namespace

CDlgBufferingList::CDlgBufferingList(QWidget* owner, ShellContext& context, RecentText& recent)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {398, 480}, BufferingControls, 20)
    , m_context(context)
    , m_documents(context.programFolder, recent)
    , m_jobs(context.engine, m_documents)
{
    setWindowTitle(QStringLiteral("缓冲列表"));
    m_jobs.rebuild();
    auto* commandBrowser = static_cast<CExplorer*>(control(CommandBrowser));
    commandBrowser->hide();
    listBrowser()->setCommandBrowser(commandBrowser);
    listBrowser()->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    connect(commandBrowser, &CExplorer::beforeNavigate2, this, &CDlgBufferingList::captureCommand);
    onClick(StopButton, &CDlgBufferingList::stopSelected);
    onClick(StopAllButton, [this] {
        if (m_context.engine)
            m_context.engine->StopAll();
    });
    onClick(RemoveButton, &CDlgBufferingList::removeSelected);
    onClick(RemoveAllButton, &CDlgBufferingList::removeAll);
    onClick(CloseButton, &QDialog::reject);
    navigateList();
    centreOnScreen();
    m_refreshTimer.setInterval(RefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CDlgBufferingList::refresh);
    m_refreshTimer.start();
}

CExplorer* CDlgBufferingList::listBrowser() const
{
    return static_cast<CExplorer*>(control(ListBrowser));
}

void CDlgBufferingList::navigateList()
{
    listBrowser()->navigate(QString::fromStdString(m_context.programFolder + Page));
}

void CDlgBufferingList::redrawLater()
{
    // Tied to this window: the redraw is dropped once the window is gone.
    QTimer::singleShot(RedrawDelayMs, this, &CDlgBufferingList::navigateList);
}

void CDlgBufferingList::refresh()
{
    for (const BufferingList::Job& job : m_jobs.jobs())
        listBrowser()->callScriptLater(
            QStringLiteral("setTitleWithPercent"),
            {QString::fromStdString(job.videoid), QString::number(job.percent), QString::number(job.speed),
             QString::fromStdString(job.statusLabel)});
}

std::string CDlgBufferingList::selectedUrl() const
{
    return listBrowser()->callScript(QStringLiteral("GetSelVideoURL")).toStdString();
}

void CDlgBufferingList::stopSelected()
{
    if (m_context.engine)
        m_context.engine->Stop(com::Bstr::fromUtf8(selectedUrl()).get());
}

void CDlgBufferingList::removeSelected()
{
    remove(selectedUrl());
}

void CDlgBufferingList::remove(const std::string& mediaUrl)
{
    if (m_context.engine)
        m_context.engine->Remove(com::Bstr::fromUtf8(mediaUrl).get());
    m_jobs.rebuild();
    redrawLater();
}

void CDlgBufferingList::removeAll()
{
    if (m_context.engine)
        m_context.engine->ClearAll();
    m_jobs.rebuild();
    redrawLater();
}

void CDlgBufferingList::runPageCommand(const std::string& decodedUrl)
{
    const std::string action = ListDocuments::urlParameter(decodedUrl, "action");
    const std::string mediaUrl = ListDocuments::urlParameter(decodedUrl, "VedioID");
    if (mediaUrl.empty())
        return;
    const com::Bstr url = com::Bstr::fromUtf8(mediaUrl);
    if (action == "开始" && m_context.engine)
        m_context.engine->Start(url.get()); // a refusal leaves the window as it was
    else if (action == "停止" && m_context.engine)
        m_context.engine->Stop(url.get());
    else if (action == "删除缓冲列表")
        remove(mediaUrl);
    else if (action == "全部删除缓冲列表")
        removeAll();
}

void CDlgBufferingList::captureCommand(const QByteArray& encodedUrl, bool* cancel)
{
    *cancel = true;
    const std::string decoded = CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi());
    // Outside the browser's event: a removal rebuilds and reloads the page.
    QMetaObject::invokeMethod(this, [this, decoded] { runPageCommand(decoded); }, Qt::QueuedConnection);
}

} // namespace kembo::client
