#pragma once

#include "service/ClientSettings.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace kembo::client {

class HotKeyEdit;

/// "个人设置", the first page of the setup dialog: start at logon, the two
/// tips and the two hot keys, each ticked or filled from the settings. The
/// hot-key boxes show the stored keys in their own flag form (Shift and Alt
/// swapped, HotKeyTable). An emptied box (Backspace or Delete) unticks its
/// switch and is saved as key 0, switched off. A ticked key
/// that another program holds, or that cannot be a hot key, is named under
/// the boxes as soon as the page opens or the key changes. Where no hot key
/// can be grabbed (no X11 display) the page says so and the hot-key controls
/// are off.
/// User-interface thread only.
class CDlgSystemSetup1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 198;
    static constexpr int DisplayHotKeyEdit = 1028;
    static constexpr int ModeHotKeyEdit = 1029;
    static constexpr const char* NoHotKeysText = "此桌面没有 X11：全局热键不可用。";
    static constexpr const char* HeldElsewhereText = "%1 已被其他程序占用，请换一个。";
    static constexpr const char* NotAHotKeyText = "%1 不能作为热键：请加上 Ctrl、Alt 或 Super。";

    /// Whether another program holds a key (registration flags, key code).
    using HeldElsewhere = std::function<bool(std::uint16_t flags, std::uint16_t virtualKey)>;

    CDlgSystemSetup1(const ClientSettings& settings, bool hotKeysAvailable, HeldElsewhere heldElsewhere,
                     QWidget* parent);

    /// The five switches and the two hot keys (in the settings' flag form).
    void readInto(ClientSettings& settings) const;

    QCheckBox* checkBox(int id) const;
    HotKeyEdit* hotKeyEdit(int id) const;
    /// What the page says about the chosen keys (empty when all is well).
    QString keyNote() const;

private:
    void refreshKeyNote();

    QHash<int, QWidget*> m_controls;
    HeldElsewhere m_heldElsewhere;
    QLabel* m_keyNote;
};

} // namespace kembo::client
