#pragma once

#include "browse/PlayBuffering.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>
#include <string>

class QAbstractButton;
class QWidget;

namespace kembo::client {

class CommentPanel;
class PanelDialogs;
class PanelDisplayMode;
class PanelTransport;
class VideoActions;
struct ShellContext;

/// What the player panel plays: the video's introduction and title, the wait
/// for the engine's first bytes (checked from a timer, so the window never
/// waits), the choice of the player for the address and the format, and the
/// comments once the player has its address. Also the file and address
/// commands and the introduction page's play commands.
///
/// A video that cannot be fetched says why in the status line, in a person's
/// words from the engine's error and the player's (PlayFailure), and a
/// "重试" link after it plays the same link again.
///
/// `panel` is the parent and the open dialog's parent; `controls` is its
/// control table (ids of CDlgRightPart). Everything given outlives this
/// object. User-interface thread only.
class PanelPlayback : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        VideoActions& actions;
        PanelTransport& transport;
        PanelDisplayMode& displayMode;
        CommentPanel& comments;
    };

    PanelPlayback(ShellContext& context, const QHash<int, QWidget*>& controls, Parts parts, QWidget* panel);
    ~PanelPlayback() override;

    void setDialogs(PanelDialogs* dialogs) { m_dialogs = dialogs; }

    /// A play link or a file path or an address; `direct` skips the engine.
    void playVideo(const QString& link, bool direct);
    /// The file dialog, then the chosen file plays directly.
    void openFile();
    /// The open-address dialog, then the address plays through the engine.
    void openAddress();

    /// The player that plays (PlayerChoice kind; 0 before the first).
    int playerKind() const { return m_playerKind; }
    bool isBuffering() const { return m_bufferingTimer.isActive(); }
    /// The link that plays the last video again; shown after a failure.
    QAbstractButton* retryLink() const { return m_retry; }

signals:
    /// The address given to a player, and which (1, 2, 3).
    void playerStarted(const QString& urlToPlay, int kind);

private:
    QWidget* control(int id) const { return m_controls.value(id); }
    void onBufferingCheck();
    void finishBuffering(PlayBuffering::Step step);
    void startPlayer(const std::string& urlToPlay);
    void stopAllPlayers();
    void onIntroCommand(const QByteArray& encodedUrl, bool* cancel);
    void showFailure(const QString& playerError);

    ShellContext& m_context;
    const QHash<int, QWidget*>& m_controls;
    Parts m_parts;
    QWidget* m_panel;
    PanelDialogs* m_dialogs = nullptr;
    int m_playerKind = 0;
    QString m_lastLink;
    bool m_lastDirect = true;
    std::string m_engineError; ///< of the last buffering that ended in a failed job
    QAbstractButton* m_retry;
    std::unique_ptr<PlayBuffering> m_buffering;
    QElapsedTimer m_bufferingClock;
    QTimer m_bufferingTimer;
};

} // namespace kembo::client
