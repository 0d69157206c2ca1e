#pragma once

#include <QString>
#include <QWidget>

#include <string>

namespace kembo::client {

class MovieControlBar;
class MpvPlayer;

/// The Flash video movie: plays the address that "XML/history.ini" names,
/// with its own control bar under the picture. The file is read on a worker
/// thread, so a slow disk never holds the window. Only http and https
/// addresses and files on this machine are played; anything else in the file
/// is refused and shown as such. User-interface thread only.
class FlvMovie : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* RefusedText = "无法播放此地址";

    explicit FlvMovie(QWidget* parent = nullptr);

    /// Reads the history file of `programFolder` and plays what it names.
    void open(const std::string& programFolder);
    /// Stops; a read still under way is forgotten.
    void stop();

    MpvPlayer* player() const { return m_player; }
    MovieControlBar* controlBar() const { return m_bar; }
    /// The address last refused (empty when none).
    const QString& refused() const { return m_refused; }

signals:
    /// The history file was read and its address given to the player.
    void addressTaken(const QString& address);
    void addressRefused(const QString& address);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onHistoryRead(unsigned generation, bool found, const std::string& address);

    MpvPlayer* m_player;
    MovieControlBar* m_bar;
    unsigned m_generation = 0;
    QString m_refused;
};

} // namespace kembo::client
