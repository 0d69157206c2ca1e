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
        NoAnswer    ///< something listens but did not answer in time
    };

    using Handler = std::function<void(const HandOver::Message&)>;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// "kembo-<uid>-<hash of the folder>": short enough for a socket path.
    static QString serverName(const QString& programFolder);

    /// Sends `message` to the instance listening on `name`, waiting at most
    /// `timeoutMs` for each of connecting and the answer.
    static SendResult send(const QString& name, const HandOver::Message& message, int timeoutMs);

    /// Starts listening; a socket file that nobody answers on is removed
    /// first. False when another live instance holds the name.
    bool listen(const QString& name, Handler handler);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    Handler m_handler;
};

} // namespace kembo::client
