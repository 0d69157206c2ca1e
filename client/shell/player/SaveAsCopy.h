#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <thread>

namespace kembo::client {

/// One save-as copy on a worker thread of its own (SaveAsPlan's copy: a
/// temporary name, renamed only when whole, never over an existing file).
/// Progress and the end come back to the user-interface thread as queued
/// signals.
///
/// Create, connect and `start` on the user-interface thread. `cancel` stops
/// the copy at the next chunk and leaves no file. The destructor cancels and
/// joins the worker, so nothing outlives the object and quitting never
/// leaves a half-written file under the chosen name.
class SaveAsCopy : public QObject
{
    Q_OBJECT
public:
    SaveAsCopy(std::string from, std::string to, QObject* parent = nullptr);
    ~SaveAsCopy() override;

    void start();
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    const std::string& target() const { return m_to; }

signals:
    void progressed(qint64 copied, qint64 total);
    /// `error` is the system's reason when `saved` is false.
    void finished(bool saved, const QString& error);

private:
    void run();

    std::string m_from;
    std::string m_to;
    std::atomic<bool> m_cancelled{false};
    std::thread m_worker;
};

} // namespace kembo::client
