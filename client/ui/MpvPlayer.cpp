#include "ui/MpvPlayer.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <clocale>

namespace kembo::client {

namespace {

// What the embedded core must and must not do: draw only through the render
// API, read no configuration, run no scripts or downloaders, bind no keys,
// and keep the last frame at the end. "load-scripts" only covers scripts
// from the configuration folder: the built-in ones (statistics overlay,
// console, automatic profiles) are switched off one by one, or each core
// runs a Lua interpreter per script on a thread of its own.
//
// The read-ahead is bounded: most plays come from the engine's stream server
// on this machine, which already holds the file, and the core's default
// (everything up to 150 MiB ahead and 50 MiB behind, per player) kept whole
// clips in memory.
const char* const CoreOptions[][2] = {
    {"vo", "libmpv"},
    {"config", "no"},
    {"terminal", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"cache-secs", "10"},
    {"demuxer-max-bytes", "16MiB"},
    {"demuxer-max-back-bytes", "4MiB"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"keep-open", "yes"},
    {"idle", "yes"},
    {"audio-fallback-to-null", "yes"},
    {"audio-display", "no"},
    {"hwdec", "no"},
    {"sw-fast", "yes"},
};

enum Observed : std::uint64_t
{
    TimePos = 1,
    Duration,
    Pause,
    EofReached,
    Mute
};

} // namespace

MpvPlayer::MpvPlayer(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // libmpv refuses to start under a locale whose numbers are not "C".
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv)
        return;
    for (const auto& option : CoreOptions)
        mpv_set_option_string(m_mpv, option[0], option[1]);
    if (mpv_initialize(m_mpv) < 0)
    {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_observe_property(m_mpv, TimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, Pause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, EofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, Mute, "mute", MPV_FORMAT_FLAG);
    // Why a file fails ("HTTP error 403 Forbidden", a warning of the HTTP
    // reader) is said only in the log.
    mpv_request_log_messages(m_mpv, "warn");
    char software[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, software}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_render, m_mpv, params) < 0)
        m_render = nullptr;
    else
        mpv_render_context_set_update_callback(m_render, &MpvPlayer::onRenderUpdate, this);
    mpv_set_wakeup_callback(m_mpv, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    if (m_fullScreenWindow)
        setFullScreen(false);
    if (!m_mpv)
        return;
    mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
    if (m_render)
    {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
    }
    mpv_terminate_destroy(m_mpv);
}

// Called on mpv's threads: only queue one wake-up at a time; queued calls to
// a widget that is gone are dropped by Qt.
void MpvPlayer::onWakeup(void* self)
{
    auto* player = static_cast<MpvPlayer*>(self);
    if (!player->m_wakeupQueued.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::onRenderUpdate(void* self)
{
    auto* player = static_cast<MpvPlayer*>(self);
    if (!player->m_renderQueued.exchange(true))
        QMetaObject::invokeMethod(player, &MpvPlayer::renderFrame, Qt::QueuedConnection);
}

void MpvPlayer::command(std::initializer_list<const char*> arguments)
{
    if (!m_mpv)
        return;
    std::vector<const char*> list(arguments);
    list.push_back(nullptr);
    mpv_command_async(m_mpv, 0, list.data());
}

void MpvPlayer::load(const QString& address)
{
    m_address = address;
    m_errorText.clear();
    m_loaded = false;
    m_ended = false;
    if (!m_mpv)
        return;
    int no = 0;
    mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &no);
    setSpeed(1.0);
    const QByteArray bytes = address.toUtf8();
    command({"loadfile", bytes.constData(), "replace"});
}

void MpvPlayer::stop()
{
    const bool wasLoaded = m_loaded;
    m_loaded = false;
    m_ended = false;
    m_address.clear();
    command({"stop"});
    m_frame.fill(Qt::black);
    update();
    if (wasLoaded)
        emit stopped();
}

void MpvPlayer::setPaused(bool paused)
{
    if (!m_mpv)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setSpeed(double speed)
{
    if (m_mpv)
        mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvPlayer::seek(double seconds)
{
    const QByteArray position = QByteArray::number(std::max(0.0, seconds), 'f', 3);
    m_ended = false;
    command({"seek", position.constData(), "absolute+exact"});
}

double MpvPlayer::doubleProperty(const char* name) const
{
    double value = 0;
    if (!m_mpv || mpv_get_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value) < 0)
        return 0;
    return value;
}

bool MpvPlayer::flagProperty(const char* name) const
{
    int value = 0;
    if (!m_mpv || mpv_get_property(m_mpv, name, MPV_FORMAT_FLAG, &value) < 0)
        return false;
    return value != 0;
}

QString MpvPlayer::coreProperty(const char* name) const
{
    char* text = m_mpv ? mpv_get_property_string(m_mpv, name) : nullptr;
    if (!text)
        return {};
    const QString value = QString::fromUtf8(text);
    mpv_free(text);
    return value;
}

bool MpvPlayer::runsScript(const char* name) const
{
    // A message to a client that does not exist fails.
    const char* message[] = {"script-message-to", name, "kembo-probe", nullptr};
    return m_mpv && mpv_command(m_mpv, message) >= 0;
}

bool MpvPlayer::isPaused() const
{
    return flagProperty("pause");
}

double MpvPlayer::position() const
{
    return m_loaded ? doubleProperty("time-pos") : 0;
}

double MpvPlayer::duration() const
{
    return m_loaded ? doubleProperty("duration") : 0;
}

int MpvPlayer::volume() const
{
    return static_cast<int>(doubleProperty("volume") + 0.5);
}

void MpvPlayer::setVolume(int volume)
{
    double value = std::clamp(volume, 0, 100);
    if (m_mpv)
        mpv_set_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &value);
}

bool MpvPlayer::isMuted() const
{
    return flagProperty("mute");
}

void MpvPlayer::setMuted(bool muted)
{
    int flag = muted ? 1 : 0;
    if (m_mpv)
        mpv_set_property(m_mpv, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::drainEvents()
{
    m_wakeupQueued = false;
    while (m_mpv)
    {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id)
        {
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            m_ended = false;
            emit started();
            break;
        case MPV_EVENT_END_FILE:
        {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR)
            {
                m_loaded = false;
                if (m_errorText.isEmpty())
                    m_errorText = QString::fromUtf8(mpv_error_string(end->error));
                emit failed();
            }
            break;
        }
        case MPV_EVENT_LOG_MESSAGE:
        {
            // Kept since the last load, the newest few lines.
            const auto* message = static_cast<const mpv_event_log_message*>(event->data);
            QStringList lines = m_errorText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            lines.append(QString::fromUtf8(message->text).trimmed());
            m_errorText = lines.mid(std::max<qsizetype>(0, lines.size() - KeptLogLines)).join(QLatin1Char('\n'));
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE:
            onPropertyChange(*static_cast<const mpv_event_property*>(event->data));
            break;
        default:
            break;
        }
    }
}

void MpvPlayer::onPropertyChange(const mpv_event_property& property)
{
    const bool isDouble = property.format == MPV_FORMAT_DOUBLE;
    const bool isFlag = property.format == MPV_FORMAT_FLAG;
    const double number = isDouble ? *static_cast<const double*>(property.data) : 0;
    const bool flag = isFlag && *static_cast<const int*>(property.data) != 0;
    const std::string name = property.name;
    if (name == "time-pos" && isDouble)
        emit positionChanged(number);
    else if (name == "duration" && isDouble)
        emit durationChanged(number);
    else if (name == "pause" && isFlag)
        emit pausedChanged(flag);
    else if (name == "mute" && isFlag)
        emit mutedChanged(flag);
    else if (name == "eof-reached" && isFlag && flag && m_loaded && !m_ended)
    {
        m_ended = true;
        emit ended();
    }
}

void MpvPlayer::renderFrame()
{
    m_renderQueued = false;
    if (!m_render)
        return;
    if (!(mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    const QSize size = (isVisible() ? this->size() : m_frame.size()).expandedTo(QSize(16, 16));
    if (m_frame.size() != size)
        m_frame = QImage(size, QImage::Format_RGBX8888);
    int surface[2] = {m_frame.width(), m_frame.height()};
    char format[] = "rgb0";
    size_t stride = static_cast<size_t>(m_frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, surface},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) >= 0 && m_loaded)
        ++m_framesDrawn;
    update();
}

void MpvPlayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_frame.isNull() || !m_loaded)
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), m_frame);
}

void MpvPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The core draws the same frame again at the new size.
    if (m_render)
    {
        m_frame = QImage();
        onRenderUpdate(this);
    }
}

void MpvPlayer::setFullScreen(bool fullScreen)
{
    if (fullScreen == isFullScreen())
        return;
    if (fullScreen)
    {
        m_homeParent = parentWidget();
        m_homeGeometry = geometry();
        m_fullScreenWindow = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        m_fullScreenWindow->setStyleSheet(QStringLiteral("background: black;"));
        auto* layout = new QVBoxLayout(m_fullScreenWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(this);
        m_fullScreenWindow->showFullScreen();
        setFocus();
        return;
    }
    QWidget* window = m_fullScreenWindow;
    m_fullScreenWindow = nullptr;
    setParent(m_homeParent);
    setGeometry(m_homeGeometry);
    show();
    window->deleteLater();
}

void MpvPlayer::keyPressEvent(QKeyEvent* event)
{
    if (isFullScreen() && event->key() == Qt::Key_Escape)
    {
        setFullScreen(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MpvPlayer::mouseDoubleClickEvent(QMouseEvent*)
{
    if (isFullScreen())
        setFullScreen(false);
}

} // namespace kembo::client
