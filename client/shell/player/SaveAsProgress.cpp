#include "shell/player/SaveAsProgress.h"

#include "ui/ControlTable.h"

#include <QLabel>
#include <QLocale>

namespace kembo::client {

namespace {

constexpr int Steps = 1000;

constexpr const char* ProgressStyle = R"(
QProgressDialog { background: #F5F8FA; }
QLabel { color: #1C252C; }
QProgressBar { border: 1px solid #CBDBE1; border-radius: 4px; background: #FFFFFF; height: 12px;
  color: #5B6B75; text-align: center; }
QProgressBar::chunk { background: #FF0099; border-radius: 3px; }
QPushButton { color: #1C252C; background: #FFFFFF; border: 1px solid #CBDBE1; border-radius: 4px;
  padding: 3px 14px; }
QPushButton:hover { background: #FFE0F2; }
QPushButton:pressed { background: #CBDBE1; }
)";

} // namespace

SaveAsProgress::SaveAsProgress(const QString& fileName, QWidget* parent)
    : QProgressDialog(parent), m_fileName(fileName)
{
    auto* label = new QLabel(this);
    // Plain text: the name is the portal's title.
    label->setTextFormat(Qt::PlainText);
    setLabel(label);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("另存为"));
    setFont(ControlTable::captionFont());
    setStyleSheet(QString::fromUtf8(ProgressStyle));
    setCancelButtonText(QStringLiteral("取消"));
    setRange(0, Steps);
    setMinimumWidth(360);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(ShowAfterMs);
    setBytes(0, 0);
}

void SaveAsProgress::setBytes(qint64 copied, qint64 total)
{
    const QLocale locale;
    setLabelText(QStringLiteral("正在保存“%1”\n%2 / %3")
                     .arg(m_fileName, locale.formattedDataSize(copied, 1, QLocale::DataSizeTraditionalFormat),
                          locale.formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat)));
    setValue(total > 0 ? int(copied * Steps / total) : 0);
}

} // namespace kembo::client
