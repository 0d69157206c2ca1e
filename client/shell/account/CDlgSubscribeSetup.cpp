#include "shell/account/CDlgSubscribeSetup.h"

#include "browse/ListDocuments.h"
#include "service/SubscribeKeywords.h"
#include "ui/CommandCatcher.h"
#include "ui/CExplorer.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/ControlTable.h"
#include "ui/DialogServices.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(271, 436);

} // namespace

CDlgSubscribeSetup::CDlgSubscribeSetup(ShellContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_context(context), m_edit(new QLineEdit(this)),
      m_add(new CMorlenBitmapButton(this)), m_close(new CMorlenBitmapButton(this)), m_browser(new CExplorer(this))
{
    setWindowTitle(QStringLiteral("定制设置"));
    m_edit->setObjectName(QString::number(KeywordEdit));
    m_edit->setGeometry(31, 91, 144, 21);
    m_edit->setFont(ControlTable::captionFont());
    // The well around the edit is part of the background picture.
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { color: #1C252C; background: transparent; padding: 0 4px; }"));
    m_edit->installEventFilter(this);
    m_close->setObjectName(QString::number(CloseButton));
    m_close->setText(QStringLiteral("X"));
    m_close->setFallbackSize({14, 14});
    m_close->setBitmaps(136, 136, 136, 217);
    m_close->attach(250, 7);
    m_add->setObjectName(QString::number(AddButton));
    m_add->setText(QStringLiteral("添加"));
    m_add->setFallbackSize({40, 21});
    m_add->setBitmaps(195, 288, 288, 289);
    m_add->setTextStyle(Qt::black, Qt::black, Qt::black, std::nullopt, 0, 0, true);
    m_add->setFont(ControlTable::captionFont());
    m_add->attach(188, 91);
    connect(m_add, &QAbstractButton::clicked, this, &CDlgSubscribeSetup::addCommand);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0xF5, 0xF8, 0xFA));
    frame->setDragHeight(20);
    setFixedSize(frame->sizeOr(FallbackSize));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_browser->setObjectName(QString::number(KeywordBrowser));
    m_browser->setGeometry(20, 180, 229, 240);
    m_browser->page()->setBackgroundColor(QColor(0xF5, 0xF8, 0xFA));
    CommandCatcher::attachNewWindows(this, m_browser, [this](const std::string& url) { pageCommand(url); });
    redraw();
}

void CDlgSubscribeSetup::redraw()
{
    m_browser->navigate(QString::fromStdString(m_context.programFolder + KeywordPage));
}

void CDlgSubscribeSetup::addCommand()
{
    const SubscribeKeywords::AddOutcome outcome =
        SubscribeKeywords(m_context.programFolder).addCommand(m_edit->text().toStdString());
    switch (outcome) {
    case SubscribeKeywords::AddOutcome::Ignored:
        return;
    case SubscribeKeywords::AddOutcome::Blank:
    case SubscribeKeywords::AddOutcome::TooMany:
        DialogServices::message(this, QString::fromUtf8(SubscribeKeywords::messageOf(outcome)),
                                DialogServices::applicationTitle());
        return;
    case SubscribeKeywords::AddOutcome::Added:
        m_edit->clear();
        // Reloading a page that never loaded would show nothing, and the bare
        // keyword document is no page for a person: draw the page either way.
        if (m_browser->locationUrl().isEmpty())
            redraw();
        else
            m_browser->reload();
        return;
    }
}

void CDlgSubscribeSetup::pageCommand(const std::string& url)
{
    const SubscribeKeywords keywords(m_context.programFolder);
    if (keywords.pageCommand(ListDocuments::urlParameter(url, "action"),
                             ListDocuments::urlParameter(url, "keyword")))
        redraw();
}

bool CDlgSubscribeSetup::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the edit adds; the dialog never sees it (it would close).
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            addCommand();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kembo::client
