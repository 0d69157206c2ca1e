#include "shell/mainwindow/CDlgVideoClassify.h"

#include "browse/CommandUrl.h"
#include "browse/ListDocuments.h"
#include "codec/Codec.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/SkinnedFrame.h"

namespace kembo::client {

namespace {

// Normal and hover pictures of headers 1101..1105.
constexpr int HeaderPictures[5][2] = {{250, 251}, {252, 253}, {254, 255}, {256, 257}, {258, 259}};
constexpr QSize HeaderFallback(CDlgVideoClassify::Width, 26);

} // namespace

CDlgVideoClassify::CDlgVideoClassify(std::string programFolder, QWidget* parent)
    : QWidget(parent)
    , m_programFolder(std::move(programFolder))
    , m_subjectBrowser(new CExplorer(this))
    , m_commandBrowser(new CExplorer(this))
{
    setObjectName(QStringLiteral("categoryPanel"));
    // No picture: the panel's ground is plain white.
    new SkinnedFrame(this, {}, Qt::white);
    setFixedSize(Width, Height);
    for (int i = 0; i < 5; ++i)
    {
        auto* header = new CMorlenBitmapButton(this);
        header->setFallbackSize(HeaderFallback);
        header->setBitmaps(HeaderPictures[i][0], 0, 0, HeaderPictures[i][1]);
        header->sizeToBitmap();
        header->setCursor(Qt::PointingHandCursor);
        const int id = FirstSubject + i;
        connect(header, &QAbstractButton::clicked, this, [this, id] { emit headerClicked(id); });
        m_headers[i] = header;
    }
    m_subjectBrowser->resize(Width, BrowserHeight);
    m_subjectBrowser->page()->setBackgroundColor(Qt::white);
    m_subjectBrowser->setCommandBrowser(m_commandBrowser);
    m_commandBrowser->setGeometry(0, 0, 1, 1);
    m_commandBrowser->hide();
    connect(m_commandBrowser, &CExplorer::beforeNavigate2, this, &CDlgVideoClassify::captureCommand);
}

void CDlgVideoClassify::navigateSubject(int id)
{
    m_subjectBrowser->navigate(
        QString::fromStdString(m_programFolder + "XML/VideoSubject_" + std::to_string(id - 1100) + ".htm"));
}

void CDlgVideoClassify::selectSubject(int id)
{
    const int open = id - 1100;
    for (int i = 1; i <= 5; ++i)
    {
        const int y = i <= open ? HeaderStep * (i - 1) : LowestHeaderY - HeaderStep * (5 - i);
        m_headers[i - 1]->move(0, y);
    }
    m_subjectBrowser->move(0, HeaderStep * open);
}

std::string CDlgVideoClassify::captionOf(const std::string& decodedCommandUrl)
{
    return ListDocuments::urlParameter(decodedCommandUrl, "caption");
}

void CDlgVideoClassify::captureCommand(const QByteArray& encodedUrl, bool* cancel)
{
    *cancel = true;
    const std::string decoded = CommandUrl::decode(encodedUrl.toStdString(), platform::Codec::ansi());
    emit categoryPicked(QString::fromStdString(captionOf(decoded)));
}

} // namespace kembo::client
