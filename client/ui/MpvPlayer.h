#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event_property;

namespace kembo::client {

/// The one media player behind the panel's three player wrappers: a libmpv
/// core whose picture is drawn by mpv's render API into this widget's own
/// image (the software target), so the same code draws on a desktop, under
/// Xvfb and off screen, `grab()` sees the picture, and skinned widgets can
/// lie on top of it.
///
/// A clip that ends keeps its last frame (keep-open) and reports `ended`.
/// No audio device is not an error: sound then goes nowhere and time still
/// runs. The core never reads configuration files, scripts or key bindings.
///
/// Threads: mpv calls back on its own threads only to queue a wake-up; every
/// member runs on the user-interface thread. Destroying the widget stops the
/// core and waits for it.
class MpvPlayer : public QWidget
{
    Q_OBJECT
public:
    static constexpr qsizetype KeptLogLines = 8;

    explicit MpvPlayer(QWidget* parent = nullptr);
    ~MpvPlayer() override;

    /// Whether the core could be created (false: every call does nothing).
    bool isReady() const { return m_mpv != nullptr; }

    /// Starts playing `address` (a URL or a file path) from its start.
    void load(const QString& address);
    /// Stops and unloads; the picture goes black.
    void stop();
    void setPaused(bool paused);
    void setSpeed(double speed);
    /// Seconds; a seek to an exact position.
    void seek(double seconds);

    bool isLoaded() const { return m_loaded; }
    bool isPaused() const;
    bool hasEnded() const { return m_ended; }
    double position() const;
    double duration() const;
    int volume() const;
    void setVolume(int volume);
    bool isMuted() const;
    void setMuted(bool muted);
    const QString& address() const { return m_address; }
    /// The core's last warnings and errors since the address was loaded
    /// ("HTTP error 403 Forbidden"), one a line, the newest KeptLogLines;
    /// empty while none came.
    const QString& errorText() const { return m_errorText; }

    /// Pictures drawn since construction (tests wait for the first one).
    int framesDrawn() const { return m_framesDrawn; }

    /// A property of the core in the core's own text form ("yes", "9.98"),
    /// null when the core has no such property now (e.g. "path" while
    /// nothing is loaded).
    QString coreProperty(const char* name) const;
    /// Whether a script called `name` runs inside the core (it should run
    /// none: each is an interpreter on a thread of its own).
    bool runsScript(const char* name) const;

    /// Shows the picture over the whole screen, or puts it back in place.
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const { return m_fullScreenWindow != nullptr; }

signals:
    /// The file opened and its first frame or sound is on its way.
    void started();
    void pausedChanged(bool paused);
    void durationChanged(double seconds);
    void positionChanged(double seconds);
    void mutedChanged(bool muted);
    /// Playback reached the end; the last frame stays.
    void ended();
    /// The address could not be opened or played.
    void failed();
    void stopped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    static void onWakeup(void* self);
    static void onRenderUpdate(void* self);
    void drainEvents();
    void renderFrame();
    void onPropertyChange(const mpv_event_property& property);
    double doubleProperty(const char* name) const;
    bool flagProperty(const char* name) const;
    void command(std::initializer_list<const char*> arguments);

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::atomic<bool> m_wakeupQueued{false};
    std::atomic<bool> m_renderQueued{false};
    QImage m_frame;
    int m_framesDrawn = 0;
    bool m_loaded = false;
    bool m_ended = false;
    QString m_address;
    QString m_errorText;
    QWidget* m_fullScreenWindow = nullptr;
    QPointer<QWidget> m_homeParent;
    QRect m_homeGeometry;
};

} // namespace kembo::client
