#include "shell/tips/CDlgPlayLink.h"

#include <QPlainTextEdit>

namespace kembo::client {

namespace {

using Kind = ControlSpec::Kind;

const ControlSpec PlayLinkControls[] = {
    {CDlgPlayLink::PlayButton, Kind::Caption, {70, 128, 51, 21}, {171, 196, 196, 264}, "播放", ""},
    {CDlgPlayLink::CancelButton, Kind::Caption, {160, 128, 51, 21}, {171, 196, 196, 264}, "取消", ""},
    {CDlgPlayLink::CloseButton, Kind::Button, {248, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
};

// Beside the picture's question mark, above the buttons: four lines.
const QRect QuestionPlace(48, 40, 210, 80);

} // namespace

CDlgPlayLink::CDlgPlayLink(QWidget* owner, const QString& question)
    : BitmapDialog(owner, Qt::Dialog, BackgroundBitmap, {269, 163}, PlayLinkControls, 30)
    , m_question(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("播放链接"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    m_question->setPlainText(question);
    m_question->setGeometry(QuestionPlace);
    m_question->setReadOnly(true);
    m_question->setFocusPolicy(Qt::NoFocus);
    m_question->setTextInteractionFlags(Qt::NoTextInteraction);
    m_question->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_question->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_question->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_question->setFrameShape(QFrame::NoFrame);
    m_question->viewport()->setAutoFillBackground(false);
    m_question->document()->setDocumentMargin(2);
    drawOnPicture(m_question);
    m_question->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #1C252C; }"));
    onClick(PlayButton, &QDialog::accept);
    onClick(CancelButton, &QDialog::reject);
    onClick(CloseButton, &QDialog::reject);
    button(PlayButton)->setFocus();
    centreOnScreen();
}

QString CDlgPlayLink::question() const
{
    return m_question->toPlainText();
}

} // namespace kembo::client
