#pragma once

#include "service/ClientSettings.h"
#include "ui/DialogServices.h"

#include <QHash>
#include <QWidget>

class QLineEdit;

namespace kembo::shared {
class Idownload;
}

namespace kembo::client {

/// "缓冲设置", the second page of the setup dialog: the data folder (with a
/// folder picker) and the four download numbers, and two actions on the
/// local videos that happen at once: "查看本地视频" opens the stored data
/// folder, "删除所有本地视频" says how many videos and megabytes of the
/// stored data folder it will remove and, once the user agrees, asks the
/// engine to clear its downloads (the engine deletes only its own files).
///
/// The numbers are checked before anything is saved: each must be a whole
/// number in its range, and a disk limit under what the data folder already
/// holds (or 0) would make the next start delete every download, so that is
/// asked first. User-interface thread only.
class CDlgSystemSetup2 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 199;
    static constexpr int DataFolderEdit = 1067;
    static constexpr int ChooseFolderButton = 1069;
    static constexpr int SpeedEdit = 1039;
    static constexpr int ConcurrentJobsEdit = 1040;
    static constexpr int DiskLimitEdit = 1041;
    static constexpr int KeepDaysEdit = 1068;
    static constexpr int ViewVideosButton = 1065;
    static constexpr int DeleteVideosButton = 1044;
    static constexpr const char* ChooseFolderTitle = "请选择视频文件缓冲的默认路径";
    static constexpr const char* DeletedText = "删除成功";
    /// The question before deleting: the number of videos, then megabytes.
    static constexpr const char* DeleteQuestion = "将删除 %1 个本地视频，共 %2 MB，且无法恢复。确定删除吗？";

    /// `engine` may be null (nothing to clear then).
    CDlgSystemSetup2(const ClientSettings& settings, shared::Idownload* engine, DialogServices services,
                     QWidget* parent);

    /// Checks the numbers (telling the user what is wrong) and the disk
    /// limit (asking); true when they may be saved.
    bool confirmValues();

    /// The folder and the four numbers; call after confirmValues().
    void readInto(ClientSettings& settings) const;

    QLineEdit* edit(int id) const;
    QWidget* control(int id) const { return m_controls.value(id); }

private:
    void chooseFolder();
    void viewVideos();
    void deleteVideos();

    QHash<int, QWidget*> m_controls;
    std::string m_storedDataFolder;
    shared::Idownload* m_engine;
    DialogServices m_services;
};

} // namespace kembo::client
