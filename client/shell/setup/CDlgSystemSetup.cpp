#include "shell/setup/CDlgSystemSetup.h"

#include "service/AutostartEntry.h"
#include "shell/setup/CDlgSystemSetup1.h"
#include "shell/setup/CDlgSystemSetup2.h"
#include "shell/desktop/GlobalHotKeys.h"
#include "ui/CMorlenBitmapButton.h"
#include "ui/ControlTable.h"
#include "ui/SkinLibrary.h"
#include "ui/SkinnedFrame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace kembo::client {

namespace {

constexpr QSize FallbackSize(337, 338);
constexpr QPoint PagePlace(23, 69);
constexpr int SelectedTab = 179;
constexpr int OtherTab = 200;

const ControlSpec SetupControls[] = {
    {1, ControlSpec::Kind::Caption, {196, 305, 51, 21}, {171, 196, 196, 264}, "确定"},
    {2, ControlSpec::Kind::Caption, {258, 305, 51, 21}, {171, 196, 196, 264}, "取消"},
    {1009, ControlSpec::Kind::Button, {316, 7, 14, 14}, {136, 136, 136, 217}, "X", "关闭"},
    {CDlgSystemSetup::PersonalTab, ControlSpec::Kind::Caption, {23, 44, 80, 25}, {SelectedTab}, "个人设置"},
    {CDlgSystemSetup::BufferTab, ControlSpec::Kind::Caption, {106, 44, 80, 25}, {OtherTab}, "缓冲设置"},
};

} // namespace

CDlgSystemSetup::CDlgSystemSetup(ShellContext& context, GlobalHotKeys* hotKeys, QWidget* parent,
                                 DialogServices services)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , m_context(context)
    , m_hotKeys(hotKeys)
    , m_controls(ControlTable::place(this, SetupControls))
    , m_personal(new CDlgSystemSetup1(
          context.settings, !hotKeys || hotKeys->isAvailable(),
          [hotKeys](std::uint16_t flags, std::uint16_t key) { return hotKeys && hotKeys->isHeldElsewhere(flags, key); },
          this))
    , m_buffer(new CDlgSystemSetup2(context.settings, context.engine, std::move(services), this))
{
    setWindowTitle(QStringLiteral("系统设置"));
    auto* frame = new SkinnedFrame(this, SkinLibrary::bitmap(BackgroundBitmap), QColor(0x1E, 0x2A, 0x33));
    frame->setDragHeight(30);
    setFixedSize(frame->sizeOr(FallbackSize));
    m_personal->move(PagePlace);
    m_buffer->move(PagePlace);
    connect(button(1), &QAbstractButton::clicked, this, &CDlgSystemSetup::accept);
    connect(button(2), &QAbstractButton::clicked, this, &QDialog::reject);
    connect(button(1009), &QAbstractButton::clicked, this, &QDialog::reject);
    for (int tab : {PersonalTab, BufferTab})
        connect(button(tab), &QAbstractButton::clicked, this, [this, tab] { showPage(tab); });
    showPage(PersonalTab);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CMorlenBitmapButton* CDlgSystemSetup::button(int id) const
{
    return qobject_cast<CMorlenBitmapButton*>(m_controls.value(id));
}

void CDlgSystemSetup::showPage(int tab)
{
    const bool personal = tab == PersonalTab;
    button(PersonalTab)->setBitmaps(personal ? SelectedTab : OtherTab);
    button(BufferTab)->setBitmaps(personal ? OtherTab : SelectedTab);
    m_personal->setVisible(personal);
    m_buffer->setVisible(!personal);
}

void CDlgSystemSetup::accept()
{
    if (!m_buffer->confirmValues())
    {
        showPage(BufferTab);
        return;
    }
    ClientSettings chosen = m_context.settings;
    m_personal->readInto(chosen);
    applyAutostart(chosen);
    const ClientSettings& stored = m_context.settings;
    applyHotKey(DisplayHotKey, chosen.useHotKeyDisplay != 0, chosen.displayHotKeyVirtual, chosen.displayHotKeyModifier,
                chosen.displayHotKeyVirtual != stored.displayHotKeyVirtual ||
                    chosen.displayHotKeyModifier != stored.displayHotKeyModifier);
    applyHotKey(ModeHotKey, chosen.useHotKeyMode != 0, chosen.modeHotKeyVirtual, chosen.modeHotKeyModifier,
                chosen.modeHotKeyVirtual != stored.modeHotKeyVirtual ||
                    chosen.modeHotKeyModifier != stored.modeHotKeyModifier);
    m_buffer->readInto(chosen);
    m_context.settings = chosen;
    m_context.settings.save(m_context.programFolder);
    QDialog::accept();
}

void CDlgSystemSetup::applyAutostart(const ClientSettings& chosen)
{
    // Failures are not reported: the next confirmation tries again.
    if (chosen.autoRunByRegedit)
        AutostartEntry::write(QCoreApplication::applicationFilePath().toStdString());
    else
        AutostartEntry::remove();
}

void CDlgSystemSetup::applyHotKey(int id, bool on, std::uint16_t key, std::uint16_t flags, bool changed)
{
    if (!m_hotKeys)
        return;
    if (changed || !on)
        m_hotKeys->unregisterHotKey(id);
    // A key another program holds was named on the personal page already.
    if (on)
        m_hotKeys->registerHotKey(id, flags, key);
}

} // namespace kembo::client
