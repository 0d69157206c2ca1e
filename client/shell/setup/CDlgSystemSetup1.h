#pragma once

#include "service/ClientSettings.h"

#include <QHash>
#include <QWidget>

class QCheckBox;

namespace kembo::client {

class HotKeyEdit;

/// "个人设置", the first page of the setup dialog: start at logon, the two
/// tips and the two hot keys, each ticked or filled from the settings. The
/// hot-key boxes show the stored keys in their own flag form (Shift and Alt
/// swapped, HotKeyTable). Where no hot key can be grabbed (no X11 display)
/// the page says so and the hot-key controls are off.
/// User-interface thread only.
class CDlgSystemSetup1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 198;
    static constexpr int DisplayHotKeyEdit = 1028;
    static constexpr int ModeHotKeyEdit = 1029;
    static constexpr const char* NoHotKeysText = "此桌面没有 X11：全局热键不可用。";

    CDlgSystemSetup1(const ClientSettings& settings, bool hotKeysAvailable, QWidget* parent);

    /// The five switches and the two hot keys (in the settings' flag form).
    void readInto(ClientSettings& settings) const;

    QCheckBox* checkBox(int id) const;
    HotKeyEdit* hotKeyEdit(int id) const;

private:
    QHash<int, QWidget*> m_controls;
};

} // namespace kembo::client
