#include "shell/setup/CDlgSystemSetup1.h"

#include "shell/setup/HotKeyEdit.h"
#include "shell/desktop/HotKeyTable.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QCheckBox>
#include <QLabel>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(291, 226);

/// The check boxes: id, caption, place, the switch of the settings.
struct Switch
{
    int id;
    const char* caption;
    QPoint at;
    int ClientSettings::*setting;
};

const Switch Switches[] = {
    {1053, "系统运行自动启动", {12, 17}, &ClientSettings::autoRunByRegedit},
    {1055, "是否弹出今日热点", {12, 47}, &ClientSettings::tipTodayFocus},
    {1057, "下载完成提醒", {12, 77}, &ClientSettings::tipUserAfterDownload},
    {1061, "隐藏/显示界面", {12, 107}, &ClientSettings::useHotKeyDisplay},
    {1062, "精简/完整模式切换", {12, 137}, &ClientSettings::useHotKeyMode},
};

/// The hot-key boxes: id, place, the switch that turns the key on, the key
/// and flags of the settings.
struct HotKeyBox
{
    int id;
    QRect rect;
    int switchId;
    int ClientSettings::*use;
    std::uint16_t ClientSettings::*key;
    std::uint16_t ClientSettings::*flags;
};

const HotKeyBox HotKeyBoxes[] = {
    {CDlgSystemSetup1::DisplayHotKeyEdit, {140, 105, 100, 17}, 1061, &ClientSettings::useHotKeyDisplay,
     &ClientSettings::displayHotKeyVirtual,
     &ClientSettings::displayHotKeyModifier},
    {CDlgSystemSetup1::ModeHotKeyEdit, {140, 135, 100, 17}, 1062, &ClientSettings::useHotKeyMode,
     &ClientSettings::modeHotKeyVirtual,
     &ClientSettings::modeHotKeyModifier},
};

// Under the boxes, where the no-X11 note would be (the two never show together).
constexpr QRect NotePlace(12, 162, 267, 48);

QLabel* redNote(QWidget* page)
{
    auto* note = new QLabel(page);
    note->setTextFormat(Qt::PlainText);
    note->setFont(ControlTable::captionFont());
    note->setStyleSheet(QStringLiteral("color: #D64545; background: transparent;"));
    note->setGeometry(NotePlace);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return note;
}

} // namespace

CDlgSystemSetup1::CDlgSystemSetup1(const ClientSettings& settings, bool hotKeysAvailable,
                                   HeldElsewhere heldElsewhere, QWidget* parent)
    : QWidget(parent)
    , m_heldElsewhere(std::move(heldElsewhere))
    , m_keyNote(nullptr)
{
    const auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0xF5, 0xF8, 0xFA));
    setFixedSize(frame->sizeOr(FallbackSize));
    // The style draws the boxes; only the text takes the skin's colour (a
    // style sheet here would drop the boxes' frames).
    QPalette text = palette();
    text.setColor(QPalette::WindowText, QColor(0x1C, 0x25, 0x2C));
    for (const Switch& item : Switches)
    {
        auto* box = new QCheckBox(QString::fromUtf8(item.caption), this);
        box->setFont(ControlTable::captionFont());
        box->setPalette(text);
        box->move(item.at);
        box->adjustSize();
        box->setChecked(settings.*item.setting != 0);
        m_controls.insert(item.id, box);
    }
    for (const HotKeyBox& item : HotKeyBoxes)
    {
        auto* edit = new HotKeyEdit(this);
        edit->setFont(ControlTable::captionFont());
        edit->setGeometry(item.rect);
        edit->setHotKey(settings.*item.key, HotKeyTable::settingsToEdit(settings.*item.flags));
        edit->setEnabled(hotKeysAvailable);
        m_controls.insert(item.id, edit);
    }
    if (!hotKeysAvailable)
    {
        checkBox(1061)->setEnabled(false);
        checkBox(1062)->setEnabled(false);
        redNote(this)->setText(QString::fromUtf8(NoHotKeysText));
        return;
    }
    m_keyNote = redNote(this);
    for (const HotKeyBox& item : HotKeyBoxes)
    {
        QCheckBox* on = checkBox(item.switchId);
        HotKeyEdit* edit = hotKeyEdit(item.id);
        connect(edit, &HotKeyEdit::hotKeyEdited, this, [this, on, edit] {
            if (edit->isEmpty())
                on->setChecked(false);
            refreshKeyNote();
        });
        connect(on, &QCheckBox::toggled, this, &CDlgSystemSetup1::refreshKeyNote);
    }
    refreshKeyNote();
}

void CDlgSystemSetup1::refreshKeyNote()
{
    QStringList lines;
    for (const HotKeyBox& item : HotKeyBoxes)
    {
        const HotKeyEdit* edit = hotKeyEdit(item.id);
        if (!checkBox(item.switchId)->isChecked() || edit->isEmpty())
            continue;
        const std::uint16_t flags = HotKeyTable::editToSettings(edit->editFlags());
        if (!HotKeyTable::isHotKey(flags, edit->virtualKey()))
            lines.append(QString::fromUtf8(NotAHotKeyText).arg(edit->text()));
        else if (m_heldElsewhere && m_heldElsewhere(flags, edit->virtualKey()))
            lines.append(QString::fromUtf8(HeldElsewhereText).arg(edit->text()));
    }
    m_keyNote->setText(lines.join(QLatin1Char('\n')));
}

QString CDlgSystemSetup1::keyNote() const
{
    return m_keyNote ? m_keyNote->text() : QString();
}

void CDlgSystemSetup1::readInto(ClientSettings& settings) const
{
    for (const Switch& item : Switches)
        settings.*item.setting = checkBox(item.id)->isChecked() ? 1 : 0;
    for (const HotKeyBox& item : HotKeyBoxes)
    {
        const HotKeyEdit* edit = hotKeyEdit(item.id);
        settings.*item.key = edit->virtualKey();
        settings.*item.flags = HotKeyTable::editToSettings(edit->editFlags());
        // An emptied box is no hot key at all.
        if (edit->isEmpty())
            settings.*item.use = 0;
    }
}

QCheckBox* CDlgSystemSetup1::checkBox(int id) const
{
    return qobject_cast<QCheckBox*>(m_controls.value(id));
}

HotKeyEdit* CDlgSystemSetup1::hotKeyEdit(int id) const
{
    return qobject_cast<HotKeyEdit*>(m_controls.value(id));
}

} // namespace kembo::client
