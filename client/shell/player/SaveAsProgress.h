#pragma once

#include <QProgressDialog>

namespace kembo::client {

/// The window that shows a save-as copy under way: the file's name, the
/// bytes copied of the whole, a bar and "取消". It shows itself only when
/// the copy lasts longer than a moment. Deletes itself when closed.
/// User-interface thread only.
class SaveAsProgress : public QProgressDialog
{
    Q_OBJECT
public:
    static constexpr int ShowAfterMs = 400;

    SaveAsProgress(const QString& fileName, QWidget* parent);

    void setBytes(qint64 copied, qint64 total);

private:
    QString m_fileName;
};

} // namespace kembo::client
