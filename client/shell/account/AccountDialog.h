#pragma once

#include "ui/ControlTable.h"
#include "ui/DialogServices.h"

#include <QDialog>
#include <QHash>

#include <span>

namespace kembo::client {

class CExplorer;
class CMorlenBitmapButton;

/// The frame the account windows share (login, user details, friends,
/// messages, sending): a caption-less dialog with a chrome title strip
/// carrying its title and the close button "X" (1009), a flat light body
/// and the skin's inputs. The top `dragHeight` pixels act as the caption.
/// Controls come from a table; the subclass holds the behaviour.
/// User-interface thread only.
class AccountDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CloseButton = 1009;
    static constexpr int TitleHeight = 28;

    QWidget* control(int id) const { return m_controls.value(id); }
    CMorlenBitmapButton* button(int id) const;
    CExplorer* browser(int id) const;

protected:
    // The account windows' short names for the message box they all show.
    static void message(QWidget* parent, const QString& text, const QString& caption)
    {
        DialogServices::message(parent, text, caption);
    }
    static QString applicationTitle() { return DialogServices::applicationTitle(); }

    AccountDialog(const QString& title, QSize size, int dragHeight, QWidget* parent);

    /// Creates the table's controls; "X" closes with cancel.
    void placeControls(std::span<const ControlSpec> table);
    void onClick(int id, std::function<void()> handler);

    void paintEvent(QPaintEvent* event) override;

private:
    QHash<int, QWidget*> m_controls;
};

} // namespace kembo::client
