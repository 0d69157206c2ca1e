#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace kembo::client {

/// SIGTERM and SIGHUP (the session ending, `kill`) as a Qt signal on the
/// user-interface thread, so the program quits as "退出" does instead of
/// dying with its lists half written and the portal never told. The handler
/// only writes a byte to a pipe; the notifier reads it in the event loop.
///
/// One object at a time; made and destroyed on the user-interface thread,
/// which restores the default handlers. Nothing throws.
class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    /// The process was asked to end.
    void received();

private:
    void drain();

    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace kembo::client
