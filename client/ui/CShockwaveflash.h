#pragma once

#include <QString>
#include <QWidget>

namespace kembo::client {

class FlvMovie;

/// The Flash control of the player panel (control 1081): `Movie` and the
/// background colour. The movies it knows are the Flash video movie
/// "flvplayer.swf" (FlvMovie: it reads "XML/history.ini" beside itself) and
/// the empty movie "test.swf", which stops whatever played. Other Flash
/// movies cannot be played here; the control then says so.
/// User-interface thread only.
class CShockwaveflash : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* VideoMovieName = "flvplayer.swf";
    static constexpr const char* EmptyMovieName = "test.swf";
    static constexpr const char* UnsupportedText = "Flash 动画无法在此播放";

    explicit CShockwaveflash(QWidget* parent = nullptr);

    void setMovie(const QString& movie);
    QString movie() const { return m_movie; }
    /// A colour as 0x00BBGGRR.
    void setBackgroundColor(quint32 colour);

    FlvMovie* videoMovie() const { return m_video; }
    /// True while a movie other than the two known ones is set.
    bool showsUnsupported() const { return m_unsupported; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FlvMovie* m_video;
    QString m_movie;
    QColor m_background = Qt::black;
    bool m_unsupported = false;
};

} // namespace kembo::client
