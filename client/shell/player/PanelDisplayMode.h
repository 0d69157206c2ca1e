#pragma once

#include "browse/DisplayLayout.h"

#include <QHash>
#include <QObject>

class QWidget;

namespace kembo::client {

/// The player panel's two display modes and the main window's stay-on-top.
/// The complete mode shows the whole main window; the compact mode moves the
/// panel's controls to their compact places and cuts the main window down to
/// the panel's rounded compact picture. The mode button's pictures, caption
/// and tip show the mode; the mode itself is kept here.
///
/// `controls` is the panel's control table (ids of CDlgRightPart), read when
/// a mode is applied; it and `mainWindow` (may be null in tests) outlive this
/// object. User-interface thread only.
class PanelDisplayMode : public QObject
{
    Q_OBJECT
public:
    using Mode = DisplayLayout::Mode;

    static constexpr const char* CompleteCaption = "口";
    static constexpr const char* CompactCaption = "_";

    PanelDisplayMode(const QHash<int, QWidget*>& controls, QWidget* mainWindow, QObject* parent);

    Mode mode() const { return m_mode; }
    bool isTopmost() const { return m_topmost; }

    /// Complete to compact and back: the controls, the mode button and the
    /// main window's region.
    void switchMode();
    /// Puts the main window above the others, or back among them.
    void toggleTopmost();
    /// The Flash movie at its place in this mode, or folded to nothing.
    void placeFlash(bool visible);

signals:
    void modeChanged(DisplayLayout::Mode mode);
    void topmostChanged(bool topmost);

private:
    QWidget* control(int id) const { return m_controls.value(id); }
    void showModeButton();
    void applyLayout();
    void applyRegion();

    const QHash<int, QWidget*>& m_controls;
    QWidget* m_mainWindow;
    Mode m_mode = Mode::Complete;
    bool m_topmost = false;
};

} // namespace kembo::client
