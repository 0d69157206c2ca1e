#include "shell/setup/HotKeyEdit.h"

#include "shell/desktop/HotKeyTable.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace kembo::client {

namespace {

Qt::KeyboardModifiers qtModifiers(std::uint16_t editFlags)
{
    Qt::KeyboardModifiers modifiers;
    if (editFlags & HotKeyTable::EditShift)
        modifiers |= Qt::ShiftModifier;
    if (editFlags & HotKeyTable::EditControl)
        modifiers |= Qt::ControlModifier;
    if (editFlags & HotKeyTable::EditAlt)
        modifiers |= Qt::AltModifier;
    if (editFlags & HotKeyTable::EditSuper)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

std::uint16_t editFlagsOf(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= HotKeyTable::EditShift;
    if (modifiers & Qt::ControlModifier)
        flags |= HotKeyTable::EditControl;
    if (modifiers & Qt::AltModifier)
        flags |= HotKeyTable::EditAlt;
    if (modifiers & Qt::MetaModifier)
        flags |= HotKeyTable::EditSuper;
    return flags;
}

} // namespace

HotKeyEdit::HotKeyEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void HotKeyEdit::setHotKey(std::uint16_t virtualKey, std::uint16_t editFlags)
{
    m_virtualKey = virtualKey;
    m_editFlags = editFlags;
    const auto qtKey = HotKeyTable::qtKeyOfVirtualKey(virtualKey);
    setText(qtKey ? QKeySequence(QKeyCombination(qtModifiers(editFlags), Qt::Key(*qtKey))).toString(QKeySequence::NativeText)
                  : QString());
}

void HotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (erase && modifiers == Qt::NoModifier)
    {
        setHotKey(0, 0);
        emit hotKeyEdited();
        return;
    }
    const auto virtualKey = HotKeyTable::virtualKeyOfQtKey(event->key());
    const std::uint16_t flags = editFlagsOf(modifiers);
    // A modifier alone, a key that cannot be a hot key, or one that would
    // take an ordinary key from every program.
    if (!virtualKey || !HotKeyTable::isHotKey(HotKeyTable::editToSettings(flags), *virtualKey))
        return;
    setHotKey(*virtualKey, flags);
    emit hotKeyEdited();
}

} // namespace kembo::client
