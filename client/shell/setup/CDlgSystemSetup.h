#pragma once

#include "ui/DialogServices.h"
#include "shell/ShellContext.h"

#include <QDialog>
#include <QHash>

namespace kembo::client {

class CDlgSystemSetup1;
class CDlgSystemSetup2;
class CMorlenBitmapButton;
class GlobalHotKeys;

/// The setup dialog "系统设置": two pages behind the tabs "个人设置" (1070)
/// and "缓冲设置" (1045), OK (1), Cancel (2) and the close button (1009).
/// OK checks the numbers, then applies at once what applies at once (the
/// autostart entry, the two hot keys) and writes the whole settings record
/// through its one writer; Cancel and close change nothing. "删除所有本地视频"
/// on page 2 acts at once and is not undone by Cancel.
///
/// Runs modally, owned by the main window. `hotKeys` applies the hot keys;
/// null leaves them to the caller (the settings are still saved). When it
/// has no display the hot-key controls are off and say why.
/// User-interface thread only.
class CDlgSystemSetup : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BackgroundBitmap = 160;
    static constexpr int PersonalTab = 1070;
    static constexpr int BufferTab = 1045;
    static constexpr int DisplayHotKey = 1125;
    static constexpr int ModeHotKey = 1126;

    CDlgSystemSetup(ShellContext& context, GlobalHotKeys* hotKeys, QWidget* parent,
                    DialogServices services = DialogServices::desktop());

    void showPage(int tab);
    CDlgSystemSetup1* personalPage() const { return m_personal; }
    CDlgSystemSetup2* bufferPage() const { return m_buffer; }
    CMorlenBitmapButton* button(int id) const;

    void accept() override;

private:
    void applyAutostart(const ClientSettings& chosen);
    void applyHotKey(int id, bool on, std::uint16_t key, std::uint16_t flags, bool changed);

    ShellContext& m_context;
    GlobalHotKeys* m_hotKeys;
    QHash<int, QWidget*> m_controls;
    CDlgSystemSetup1* m_personal;
    CDlgSystemSetup2* m_buffer;
};

} // namespace kembo::client
