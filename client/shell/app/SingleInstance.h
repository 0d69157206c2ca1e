#pragma once

#include "shell/app/HandOver.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace kembo::client {

/// One running client per program folder and user. The first instance
/// listens on a local socket named after both, so that two program folders
/// (two tests at once) never hand over to each other; a later start connects,
/// sends its `HandOver::Message` and waits until the first has handled it.
/// The socket lives in the user's own runtime folder, never in the shared
/// temporary folder, where another user could take the name first and
/// receive every link the person opens.
///
/// A quitting instance keeps listening until its engine has stopped and
/// answers `HandOver::Quitting`, so a start in those seconds neither hands
/// over to a program that is going away nor runs a second engine beside it.
///
/// The listening side lives on the user-interface thread and calls its
/// handler there, once per message, before it answers; the sending side is a
/// blocking call with a bound. Nothing throws.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class SendResult
    {
        NoInstance, ///< nothing listens (or a socket left by a killed instance)
        Delivered,  ///< the running instance handled the message
        NoAnswer,   ///< something listens but did not answer in time
        Quitting    ///< the running instance is shutting down
    };

    /// How long a start waits, at most, for a quitting instance to go.
    static constexpr int QuittingWaitMs = 4000;

    using Handler = std::function<void(const HandOver::Message&)>;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// "<runtime folder>/kembo-<uid>-<hash of the folder>": short enough
    /// for a socket path.
    static QString serverName(const QString& programFolder);

    /// $XDG_RUNTIME_DIR when it is set; otherwise a folder of the user's own
    /// ("kembo-run" in the user's cache folder), made with mode 0700.
    static QString runtimeFolder();

    /// Sends `message` to the instance listening on `name` once, waiting at
    /// most `timeoutMs` for each of connecting and the answer. A connection
    /// closed without an answer is an instance on its way out: Quitting.
    static SendResult send(const QString& name, const HandOver::Message& message, int timeoutMs);

    /// A start's hand-over: `send`, and while the instance is quitting, again
    /// until it has gone (NoInstance) or `quittingWaitMs` have passed; then
    /// NoInstance too, so that the start runs itself. Blocks the caller.
    static SendResult handOver(const QString& name, const HandOver::Message& message, int timeoutMs,
                               int quittingWaitMs = QuittingWaitMs);

    /// Starts listening; a socket file that nobody answers on is removed
    /// first. False when another live instance holds the name.
    bool listen(const QString& name, Handler handler);

    /// From now on every start is told Quitting and the handler is no more
    /// called (what it refers to may go first).
    void setQuitting();

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    Handler m_handler;
    bool m_quitting = false;
};

} // namespace kembo::client
