#pragma once

#include <QLineEdit>

#include <cstdint>

namespace kembo::client {

/// The hot-key edit of the setup dialog: a borderless box that takes the next
/// key pressed with its modifiers and shows it ("Ctrl+Alt+Z"). It speaks the
/// classic hot-key control's form: a virtual-key code and the flags Shift 1,
/// Control 2, Alt 4, Super 8 (HotKeyTable converts them to the settings'
/// form). Backspace or Delete alone empties the box: no hot key (key 0).
/// A key without Control, Alt or Super, and keys the table does not know,
/// leave the box as it was (HotKeyTable::isHotKey).
/// User-interface thread only.
class HotKeyEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HotKeyEdit(QWidget* parent = nullptr);

    void setHotKey(std::uint16_t virtualKey, std::uint16_t editFlags);
    std::uint16_t virtualKey() const { return m_virtualKey; }
    std::uint16_t editFlags() const { return m_editFlags; }
    bool isEmpty() const { return m_virtualKey == 0; }

signals:
    /// The person chose another key, or emptied the box.
    void hotKeyEdited();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::uint16_t m_virtualKey = 0;
    std::uint16_t m_editFlags = 0;
};

} // namespace kembo::client
