#include "shell/setup/CDlgSystemSetup2.h"

#include "Idownload.h"
#include "service/DataFolder.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(291, 226);
constexpr std::uint64_t Megabyte = 1024 * 1024;

const ControlSpec BufferControls[] = {
    {CDlgSystemSetup2::DataFolderEdit, ControlSpec::Kind::Edit, {15, 36, 184, 15}},
    {CDlgSystemSetup2::ChooseFolderButton, ControlSpec::Kind::Caption, {211, 33, 72, 21}, {193, 290, 290, 291},
     "选择目录"},
    {CDlgSystemSetup2::SpeedEdit, ControlSpec::Kind::Edit, {91, 66, 49, 15}},
    {CDlgSystemSetup2::ConcurrentJobsEdit, ControlSpec::Kind::Edit, {91, 96, 49, 15}},
    {CDlgSystemSetup2::DiskLimitEdit, ControlSpec::Kind::Edit, {114, 126, 49, 15}},
    {CDlgSystemSetup2::KeepDaysEdit, ControlSpec::Kind::Edit, {68, 156, 49, 15}},
    {CDlgSystemSetup2::ViewVideosButton, ControlSpec::Kind::Caption, {20, 183, 120, 21}, {194, 292, 292, 293},
     "查看本地视频"},
    {CDlgSystemSetup2::DeleteVideosButton, ControlSpec::Kind::Caption, {158, 183, 120, 21}, {194, 292, 292, 293},
     "删除所有本地视频"},
};

/// The number edits: id, what the user calls it, range, the setting.
struct NumberField
{
    int id;
    const char* name;
    int minimum;
    int maximum;
    int ClientSettings::*setting;
};

const NumberField NumberFields[] = {
    {CDlgSystemSetup2::SpeedEdit, "最大速度", 0, 1000000, &ClientSettings::maxDownloadSpeed},
    {CDlgSystemSetup2::ConcurrentJobsEdit, "同时任务", 1, 16, &ClientSettings::maxConcurrentJob},
    {CDlgSystemSetup2::DiskLimitEdit, "磁盘空间上限", 0, 1048576, &ClientSettings::maxUsingDiskSpace},
    {CDlgSystemSetup2::KeepDaysEdit, "自动删除", 0, 3650, &ClientSettings::dayOfAuotDelete},
};

} // namespace

CDlgSystemSetup2::CDlgSystemSetup2(const ClientSettings& settings, shared::Idownload* engine, DialogServices services,
                                   QWidget* parent)
    : QWidget(parent)
    , m_controls(ControlTable::place(this, BufferControls))
    , m_storedDataFolder(settings.dataFolder)
    , m_engine(engine)
    , m_services(std::move(services))
{
    const auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0xF5, 0xF8, 0xFA));
    setFixedSize(frame->sizeOr(FallbackSize));
    const auto spec = std::span(BufferControls);
    for (const ControlSpec& item : spec)
    {
        if (auto* line = qobject_cast<QLineEdit*>(m_controls.value(item.id)))
        {
            line->setFrame(false);
            line->setFont(ControlTable::captionFont());
            line->setStyleSheet(QStringLiteral("color: #1C252C; background: transparent;"));
        }
    }
    edit(DataFolderEdit)->setText(QString::fromStdString(settings.dataFolder));
    edit(DataFolderEdit)->setCursorPosition(0); // the folder's start, not its tail
    for (const NumberField& field : NumberFields)
        edit(field.id)->setText(QString::number(settings.*field.setting));
    const auto onClick = [this](int id, void (CDlgSystemSetup2::*handler)()) {
        connect(static_cast<QAbstractButton*>(m_controls.value(id)), &QAbstractButton::clicked, this, handler);
    };
    onClick(ChooseFolderButton, &CDlgSystemSetup2::chooseFolder);
    onClick(ViewVideosButton, &CDlgSystemSetup2::viewVideos);
    onClick(DeleteVideosButton, &CDlgSystemSetup2::deleteVideos);
}

QLineEdit* CDlgSystemSetup2::edit(int id) const
{
    return qobject_cast<QLineEdit*>(m_controls.value(id));
}

bool CDlgSystemSetup2::confirmValues()
{
    for (const NumberField& field : NumberFields)
    {
        bool number = false;
        const int value = edit(field.id)->text().trimmed().toInt(&number);
        if (number && value >= field.minimum && value <= field.maximum)
            continue;
        m_services.tell(this, QStringLiteral("“%1”请填写 %2 到 %3 之间的整数。")
                                  .arg(QString::fromUtf8(field.name))
                                  .arg(field.minimum)
                                  .arg(field.maximum));
        edit(field.id)->setFocus();
        edit(field.id)->selectAll();
        return false;
    }
    // The next start clears every download once the folder holds more than
    // the limit.
    const std::uint64_t limit = edit(DiskLimitEdit)->text().trimmed().toULongLong() * Megabyte;
    const std::uint64_t held = DataFolder::size(edit(DataFolderEdit)->text().toStdString());
    if (limit == 0 || held > limit)
    {
        const QString question = QStringLiteral("本地视频已占用 %1 MB，新的磁盘上限是 %2 MB：下次启动时将删除所有本地视频。仍要保存吗？")
                                     .arg((held + Megabyte - 1) / Megabyte)
                                     .arg(limit / Megabyte);
        return m_services.ask(this, question);
    }
    return true;
}

void CDlgSystemSetup2::readInto(ClientSettings& settings) const
{
    settings.dataFolder = edit(DataFolderEdit)->text().toStdString();
    for (const NumberField& field : NumberFields)
        settings.*field.setting = edit(field.id)->text().trimmed().toInt();
}

void CDlgSystemSetup2::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString::fromUtf8(ChooseFolderTitle),
                                                             edit(DataFolderEdit)->text(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    edit(DataFolderEdit)->setText(folder);
    edit(DataFolderEdit)->setCursorPosition(0);
}

void CDlgSystemSetup2::viewVideos()
{
    // The stored folder, not what the box holds now.
    m_services.open(QUrl::fromLocalFile(QString::fromStdString(m_storedDataFolder)));
}

void CDlgSystemSetup2::deleteVideos()
{
    // What the engine would delete: its files in the stored folder, which is
    // the one it works on.
    const DataFolder::Contents held = DataFolder::contents(m_storedDataFolder);
    const QString question = QString::fromUtf8(DeleteQuestion).arg(held.videos).arg((held.bytes + Megabyte - 1) / Megabyte);
    if (!m_services.ask(this, question))
        return;
    if (m_engine)
        m_engine->ClearAll();
    m_services.tell(this, QString::fromUtf8(DeletedText));
}

} // namespace kembo::client
