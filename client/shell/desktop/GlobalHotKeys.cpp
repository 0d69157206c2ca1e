#include "shell/desktop/GlobalHotKeys.h"

#include "shell/desktop/HotKeyTable.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <array>

namespace kembo::client {

namespace {

// Num Lock is Mod2 on every common layout.
constexpr unsigned NumLockMask = Mod2Mask;
constexpr std::array<unsigned, 4> LockStates{0, LockMask, NumLockMask, LockMask | NumLockMask};

// Xlib reports a refused grab to a process-wide error handler, later, after
// a round trip; the handler is ours only for that round trip.
bool g_grabRefused = false;

int noteRefusal(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        g_grabRefused = true;
    return 0;
}

} // namespace

GlobalHotKeys::GlobalHotKeys(QObject* parent)
    : QObject(parent)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalHotKeys::readEvents);
}

GlobalHotKeys::~GlobalHotKeys()
{
    if (!m_display)
        return;
    delete m_notifier;
    // Closing the connection releases its grabs.
    XCloseDisplay(m_display);
}

std::optional<GlobalHotKeys::Grab> GlobalHotKeys::grabOf(std::uint16_t flags, std::uint16_t virtualKey) const
{
    if (!m_display || !HotKeyTable::isHotKey(flags, virtualKey))
        return std::nullopt;
    const KeyCode keyCode = XKeysymToKeycode(m_display, *HotKeyTable::keySymbol(virtualKey));
    if (keyCode == 0)
        return std::nullopt;
    return Grab{keyCode, HotKeyTable::x11Mask(flags)};
}

bool GlobalHotKeys::registerHotKey(int id, std::uint16_t flags, std::uint16_t virtualKey)
{
    unregisterHotKey(id);
    const auto grab = grabOf(flags, virtualKey);
    if (!grab || !grabAllLockStates(*grab))
        return false;
    m_grabs[id] = *grab;
    return true;
}

bool GlobalHotKeys::isHeldElsewhere(std::uint16_t flags, std::uint16_t virtualKey)
{
    const auto grab = grabOf(flags, virtualKey);
    if (!grab)
        return false;
    // Grabbing again what this connection holds succeeds, and letting it go
    // would lose it: a key of ours is never tried.
    for (const auto& [id, ours] : m_grabs)
    {
        if (ours.keyCode == grab->keyCode && ours.mask == grab->mask)
            return false;
    }
    if (!grabAllLockStates(*grab))
        return true;
    ungrabAllLockStates(*grab);
    return false;
}

void GlobalHotKeys::unregisterHotKey(int id)
{
    const auto found = m_grabs.find(id);
    if (found == m_grabs.end())
        return;
    ungrabAllLockStates(found->second);
    m_grabs.erase(found);
    XFlush(m_display);
}

bool GlobalHotKeys::grabAllLockStates(const Grab& grab)
{
    XSync(m_display, False);
    g_grabRefused = false;
    const auto previous = XSetErrorHandler(noteRefusal);
    const Window root = DefaultRootWindow(m_display);
    for (unsigned locks : LockStates)
        XGrabKey(m_display, static_cast<int>(grab.keyCode), grab.mask | locks, root, True, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    if (g_grabRefused)
        ungrabAllLockStates(grab);
    // Events that arrived during the round trips wait in Xlib's queue.
    QMetaObject::invokeMethod(this, &GlobalHotKeys::readEvents, Qt::QueuedConnection);
    return !g_grabRefused;
}

void GlobalHotKeys::ungrabAllLockStates(const Grab& grab)
{
    // Ungrabbing what another client holds changes nothing of theirs.
    const Window root = DefaultRootWindow(m_display);
    for (unsigned locks : LockStates)
        XUngrabKey(m_display, static_cast<int>(grab.keyCode), grab.mask | locks, root);
    XSync(m_display, False);
}

void GlobalHotKeys::readEvents()
{
    while (m_display && XPending(m_display) > 0)
    {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress)
            continue;
        const unsigned mask = event.xkey.state & ~(LockMask | NumLockMask);
        for (const auto& [id, grab] : m_grabs)
        {
            if (grab.keyCode == event.xkey.keycode && grab.mask == mask)
                emit activated(id);
        }
    }
}

} // namespace kembo::client
