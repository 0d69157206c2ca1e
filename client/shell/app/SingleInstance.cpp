#include "shell/app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

namespace kembo::client {

namespace {

constexpr const char* BufferProperty = "kemboBuffer";
/// Between two tries of a start that waits for a quitting instance.
constexpr int QuittingPollMs = 100;

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& programFolder)
{
    const QByteArray digest = QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtimeFolder() + QStringLiteral("/kembo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(digest));
}

QString SingleInstance::runtimeFolder()
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir::cleanPath(runtime);
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/kembo-run");
    QDir().mkpath(own);
    ::chmod(QFile::encodeName(own).constData(), S_IRWXU);
    return own;
}

SingleInstance::SendResult SingleInstance::send(const QString& name, const HandOver::Message& message, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return SendResult::NoInstance;
    const std::string wire = HandOver::serialise(message);
    socket.write(wire.data(), static_cast<qint64>(wire.size()));
    socket.waitForBytesWritten(timeoutMs);
    while (socket.bytesAvailable() < 1)
    {
        if (socket.waitForReadyRead(timeoutMs))
            continue;
        if (socket.bytesAvailable() > 0)
            break;
        return socket.state() == QLocalSocket::UnconnectedState ? SendResult::Quitting : SendResult::NoAnswer;
    }
    char answer = HandOver::Handled;
    socket.read(&answer, 1);
    return answer == HandOver::Quitting ? SendResult::Quitting : SendResult::Delivered;
}

SingleInstance::SendResult SingleInstance::handOver(const QString& name, const HandOver::Message& message,
                                                    int timeoutMs, int quittingWaitMs)
{
    const QDeadlineTimer quittingDeadline(quittingWaitMs);
    for (;;)
    {
        const SendResult result = send(name, message, timeoutMs);
        if (result != SendResult::Quitting)
            return result;
        if (quittingDeadline.hasExpired())
            return SendResult::NoInstance;
        QThread::msleep(QuittingPollMs);
    }
}

bool SingleInstance::listen(const QString& name, Handler handler)
{
    m_handler = std::move(handler);
    m_server = std::make_unique<QLocalServer>();
    // No access options: the folder is the user's alone, and with options Qt
    // makes the socket aside and renames it over the name, taking it from a
    // live instance instead of failing.
    if (!m_server->listen(name))
    {
        // A live instance answers a connection at once; a socket file left by
        // a killed one refuses it and may be removed.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(500))
            return false;
        QLocalServer::removeServer(name);
        if (!m_server->listen(name))
            return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::setQuitting()
{
    m_quitting = true;
    m_handler = nullptr;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
    {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    std::string buffer = socket->property(BufferProperty).toByteArray().toStdString();
    const QByteArray incoming = socket->readAll();
    buffer.append(incoming.constData(), static_cast<std::size_t>(incoming.size()));
    bool oversized = false;
    const std::optional<HandOver::Message> message = HandOver::take(buffer, oversized);
    if (oversized)
    {
        socket->abort();
        return;
    }
    socket->setProperty(BufferProperty, QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size())));
    if (!message)
        return;
    if (m_quitting && message->form == HandOver::Form::Classic)
    {
        // An older start knows no "quitting"; unanswered, it says that the
        // running program does not respond, which is true.
        socket->abort();
        return;
    }
    if (m_handler)
        m_handler(*message);
    const char answer = m_quitting ? HandOver::Quitting : HandOver::Handled;
    socket->write(&answer, 1);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace kembo::client
