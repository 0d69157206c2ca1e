#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace kembo::client {

/// System-wide hot keys by X11 key grabs on the root window, on a display
/// connection of their own (so they work whatever Qt's platform plug-in is).
/// Keys come in the settings' form (virtual-key code and registration flags,
/// HotKeyTable); only what HotKeyTable::isHotKey allows is ever grabbed. A
/// grab that another client already holds is refused: the registration then
/// returns false, and `isHeldElsewhere` tells the setup page so. Each key is
/// grabbed with and without Caps Lock and Num Lock, so those locks do not
/// hide it. Without an X11 display (a Wayland session without X11) nothing
/// can be grabbed and `isAvailable` says so.
///
/// User-interface thread only. The grabs end with the object.
class GlobalHotKeys : public QObject
{
    Q_OBJECT
public:
    explicit GlobalHotKeys(QObject* parent = nullptr);
    ~GlobalHotKeys() override;

    bool isAvailable() const { return m_display != nullptr; }

    /// Grabs `virtualKey` with `flags` for `id`, replacing the id's earlier
    /// grab; false when it is no hot key (HotKeyTable::isHotKey), refused or
    /// there is no display.
    bool registerHotKey(int id, std::uint16_t flags, std::uint16_t virtualKey);
    /// True when another program holds the key now (tried with a grab that
    /// is let go at once); false for keys of ours, free keys, no hot key and
    /// without a display.
    bool isHeldElsewhere(std::uint16_t flags, std::uint16_t virtualKey);
    void unregisterHotKey(int id);
    bool isRegistered(int id) const { return m_grabs.count(id) != 0; }

signals:
    /// The hot key `id` was pressed.
    void activated(int id);

private:
    struct Grab
    {
        unsigned keyCode;
        unsigned mask;
    };

    std::optional<Grab> grabOf(std::uint16_t flags, std::uint16_t virtualKey) const;
    bool grabAllLockStates(const Grab& grab);
    void ungrabAllLockStates(const Grab& grab);
    void readEvents();

    Display* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::map<int, Grab> m_grabs;
};

} // namespace kembo::client
